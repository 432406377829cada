// The name table of a stored variable catalogue (PF or GX), with the units
// and plausible ranges the domain records do not carry.
#pragma once

#include <cstdint>

#include "KPLDomainObjects/KPLVariableNames.h"
#include "KPLSqliteStore/KPLContentStore.h"

namespace kplstore {

[[nodiscard]] KPLVariableNames NamesOf(const VariableCatalogue& catalogue);

// The names of the store's catalogue `variableSet`; DS_LOAD_OK or why they
// could not be read.
[[nodiscard]] KPLDataStore::DS_LOAD_RETURN LoadVariableNames(const KPLContentStore& store, std::int32_t variableSet,
                                                             KPLVariableNames& names);

}  // namespace kplstore
