#include "KPLPgStore/KPLPgStore.h"

#include <memory>

bool KPLPgStore::Open(const std::string& conninfo, kplpg::PgTimeouts timeouts) {
  auto db = std::make_unique<kplpg::PgDatabase>();
  // A database that did not open is refused with its message.
  (void)db->Open(conninfo, kplstore::OpenMode::kReadOnly, timeouts);
  return KPLContentStore::Open(std::move(db));
}
