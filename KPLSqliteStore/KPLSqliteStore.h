// KPLSqliteStore: the persistence store on one SQLite file, read-only.
// The loads, their cache and read snapshots are KPLContentStore's.
#pragma once

#include <string>

#include "KPLSqliteStore/KPLContentStore.h"

class KPLSqliteStore final : public KPLContentStore {
 public:
  using KPLContentStore::Open;
  // Opens an existing store, read-only; false with Error() set (not a store,
  // a newer schema, missing, locked).
  [[nodiscard]] bool Open(const std::string& path, int busyTimeoutMs = 5000);
};
