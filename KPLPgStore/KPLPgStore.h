// KPLPgStore: the persistence store in a PostgreSQL database, shared by the
// workstations of a lab. The loads, their cache and read snapshots are
// KPLContentStore's; PgDatabase holds the tables.
#pragma once

#include <string>

#include "KPLPgStore/PgDatabase.h"
#include "KPLSqliteStore/KPLContentStore.h"

class KPLPgStore final : public KPLContentStore {
 public:
  using KPLContentStore::Open;
  // Connects with `conninfo` (postgresql://..., host=... dbname=..., or
  // service=NAME) to an existing store; false with Error() set (the server
  // cannot be reached, refuses the login, holds no store).
  [[nodiscard]] bool Open(const std::string& conninfo, kplpg::PgTimeouts timeouts = {});
};
