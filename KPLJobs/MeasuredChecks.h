// The plausible ranges of measured PF values, from the store's variable
// catalogue, for the commands that check a visit before computing it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "KPLPredicted/KPLPlausibility.h"
#include "KPLSqliteStore/KPLContentStore.h"

namespace kpljobs {

// The ranges the PF catalogue gives; DS_LOAD_OK or why it could not be read.
[[nodiscard]] KPLDataStore::DS_LOAD_RETURN LoadMeasuredRanges(const KPLContentStore& store,
                                                              std::vector<KPLPlausibility::VariableRange>& ranges);

// The checks of a visit's measured values, the same for every command that
// reads visits: each value within its variable's range, where a value out of
// range would fit it in mL for L or in L/min for L/s, the message says so; a
// ratio in percent ("FEV1/FVC", "%") given as a fraction is refused.
class MeasuredChecks {
 public:
  [[nodiscard]] KPLDataStore::DS_LOAD_RETURN Load(const KPLContentStore& store);
  // One message per value refused, naming its field; empty when all pass.
  [[nodiscard]] std::vector<std::string> Check(std::span<const KPLPlausibility::Measured> values) const;
  // The ranges as the catalogue gives them.
  [[nodiscard]] std::span<const KPLPlausibility::VariableRange> Ranges() const { return list_; }

 private:
  std::vector<KPLPlausibility::VariableRange> list_;
  std::map<std::int32_t, KPLPlausibility::VariableRange> ranges_;
};

}  // namespace kpljobs
