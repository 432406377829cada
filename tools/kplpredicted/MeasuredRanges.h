// The plausible ranges of measured PF values, from the store's variable
// catalogue, for the commands that check a visit before computing it.
#pragma once

#include <vector>

#include "KPLPredicted/KPLPlausibility.h"
#include "KPLSqliteStore/KPLSqliteStore.h"

namespace kplcli {

// The ranges the PF catalogue gives; DS_LOAD_OK or why it could not be read.
[[nodiscard]] KPLDataStore::DS_LOAD_RETURN LoadMeasuredRanges(const KPLSqliteStore& store,
                                                              std::vector<KPLPlausibility::VariableRange>& ranges);

}  // namespace kplcli
