// CreateStore: a new store file with its content, built beside the target
// and moved over it, so an existing store is never half replaced.
#pragma once

#include <string>
#include <vector>

#include "KPLSqliteStore/StoreContent.h"

namespace kplstore {

// Writes `files` into a new store at `path`. An existing file is replaced
// only when `replace` is set. False with the reason in `error`; the target
// is then as it was.
[[nodiscard]] bool CreateStore(const std::string& path, const std::vector<ContentFile>& files, bool replace,
                               std::string& error);

}  // namespace kplstore
