#include "tools/kplpredicted/MeasuredRanges.h"

#include "KPLDomainObjects/KPLVariablesCollection.h"

namespace kplcli {

KPLDataStore::DS_LOAD_RETURN LoadMeasuredRanges(const KPLSqliteStore& store,
                                                std::vector<KPLPlausibility::VariableRange>& ranges) {
  kplstore::VariableCatalogue catalogue;
  const auto loaded = store.LoadCatalogue(KPLVariablesCollection::kPFVariables, &catalogue);
  if (loaded != KPLDataStore::DS_LOAD_OK) return loaded;
  ranges.clear();
  for (const auto& v : catalogue.variables)
    if (v.plausibleRange)
      ranges.push_back({v.variableNumber, v.name, v.unit, (*v.plausibleRange)[0], (*v.plausibleRange)[1]});
  return KPLDataStore::DS_LOAD_OK;
}

}  // namespace kplcli
