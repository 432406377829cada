#include "KPLSqliteStore/VariableNames.h"

#include <utility>
#include <vector>

namespace kplstore {

KPLVariableNames NamesOf(const VariableCatalogue& catalogue) {
  std::vector<KPLVariableNames::Variable> variables;
  variables.reserve(catalogue.variables.size());
  for (const CatalogueVariable& v : catalogue.variables)
    variables.push_back({v.variableNumber, v.name, v.testType, v.unit, v.plausibleRange});
  return KPLVariableNames(std::move(variables));
}

KPLDataStore::DS_LOAD_RETURN LoadVariableNames(const KPLContentStore& store, std::int32_t variableSet,
                                               KPLVariableNames& names) {
  VariableCatalogue catalogue;
  const auto loaded = store.LoadCatalogue(variableSet, &catalogue);
  if (loaded == KPLDataStore::DS_LOAD_OK) names = NamesOf(catalogue);
  return loaded;
}

}  // namespace kplstore
