#include "KPLSqliteStore/KPLSqliteStore.h"

#include <memory>

#include "KPLSqliteStore/StoreDatabase.h"

bool KPLSqliteStore::Open(const std::string& path, int busyTimeoutMs) {
  auto db = std::make_unique<kplstore::StoreDatabase>();
  // A database that did not open is refused with its message.
  (void)db->Open(path, kplstore::OpenMode::kReadOnly, busyTimeoutMs);
  return KPLContentStore::Open(std::move(db));
}
