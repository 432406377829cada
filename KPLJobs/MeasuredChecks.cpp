/*
 * Checks measured values against the plausible ranges in the PF variable catalogue. Load must run
 * before Check. It fills list_ in catalogue order for Ranges, and ranges_, keyed by variable
 * number, for lookup. Check passes each value alone to KPLPlausibility::CheckMeasured and adds a
 * unit hint to a refusal. For values that pass, it looks for percent ratios given as fractions,
 * using the other values of the same effort.
 */
#include "KPLJobs/MeasuredChecks.h"

#include <cmath>
#include <cstdio>

#include "KPLDomainObjects/KPLVariablesCollection.h"

namespace kpljobs {
namespace {

std::string Shortest(double v) {
  char buffer[64];
  // %.6g keeps six significant digits and drops trailing zeros, so 0.8 prints as "0.8".
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

// The effort a value's field belongs to: "efforts[0]" of "efforts[0].values.9".
std::string EffortOf(const std::string& field) {
  const auto values = field.rfind(".values.");
  // A field without ".values." is its own effort.
  return values == std::string::npos ? field : field.substr(0, values);
}

std::string OneDecimal(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

}  // namespace

KPLDataStore::DS_LOAD_RETURN LoadMeasuredRanges(const KPLContentStore& store,
                                                std::vector<KPLPlausibility::VariableRange>& ranges) {
  kplstore::VariableCatalogue catalogue;
  const auto loaded = store.LoadCatalogue(KPLVariablesCollection::kPFVariables, &catalogue);
  // On failure, ranges is left as it was; it is cleared only after the catalogue has loaded.
  if (loaded != KPLDataStore::DS_LOAD_OK) return loaded;
  ranges.clear();
  for (const auto& v : catalogue.variables)
    if (v.plausibleRange)
      ranges.push_back({v.variableNumber, v.name, v.unit, (*v.plausibleRange)[0], (*v.plausibleRange)[1]});
  return KPLDataStore::DS_LOAD_OK;
}

KPLDataStore::DS_LOAD_RETURN MeasuredChecks::Load(const KPLContentStore& store) {
  const auto loaded = LoadMeasuredRanges(store, list_);
  if (loaded != KPLDataStore::DS_LOAD_OK) return loaded;
  ranges_.clear();
  // With duplicate variable numbers, emplace keeps the first range, while list_ keeps them all.
  for (const auto& r : list_) ranges_.emplace(r.variableNumber, r);
  return KPLDataStore::DS_LOAD_OK;
}

std::vector<std::string> MeasuredChecks::Check(std::span<const KPLPlausibility::Measured> values) const {
  std::vector<std::string> problems;
  for (const KPLPlausibility::Measured& m : values) {
    const auto found = ranges_.find(m.variableNumber);
    const KPLPlausibility::VariableRange* range = found == ranges_.end() ? nullptr : &found->second;
    // A variable with no catalogue range gets an empty range list. Only the first message of a
    // refusal is kept.
    auto refused = KPLPlausibility::CheckMeasured(std::span(&m, 1), range ? std::span(range, 1)
                                                                          : std::span<const KPLPlausibility::VariableRange>());
    if (!refused.empty()) {
      // Too large by the factor of a common unit: say which unit it looks like.
      const auto fits = [&](double factor) {
        // Only a value above the high limit that lands inside the range after division counts. For
        // example, with a 0–10 L range, 3500 divided by 1000 gives 3.5, so the mL hint is added.
        return m.value > range->high && m.value / factor >= range->low && m.value / factor <= range->high;
      };
      if (range != nullptr && range->unit == "L" && fits(1000)) {
        refused[0] += ": looks like mL: give litres";
      } else if (range != nullptr && range->unit == "L/s" && fits(60)) {
        refused[0] += ": looks like L/min: give L/s";
      }
      problems.push_back(std::move(refused[0]));
      continue;
    }
    // A ratio in percent of at most 1, or below 1.5 where its parts given
    // with it make a hundred times as much, is a fraction.
    const auto slash = range ? range->name.find('/') : std::string::npos;
    // Only a '%' variable with a '/' in its name, such as FEV1/FVC, and a value strictly between 0
    // and 1.5 goes on. Refused values never reach this point.
    if (slash == std::string::npos || range->unit != "%" || !(m.value > 0 && m.value < 1.5)) continue;
    const std::string top = range->name.substr(0, slash), bottom = range->name.substr(slash + 1);
    const std::string effort = EffortOf(m.field);
    double a = 0, b = 0;
    for (const KPLPlausibility::Measured& other : values) {
      const auto part = ranges_.find(other.variableNumber);
      // Parts are searched only among values of the same effort; when a part appears more than
      // once, the last one wins.
      if (part == ranges_.end() || EffortOf(other.field) != effort) continue;
      if (part->second.name == top) a = other.value;
      if (part->second.name == bottom) b = other.value;
    }
    const double fromParts = a > 0 && b > 0 ? a / b * 100 : 0;
    // Example: FEV1 3.2 and FVC 4.0 give 80. A value of 0.8 times 100 is also 80, within 1, so the
    // parts agree.
    const bool partsAgree = fromParts > 0 && std::fabs(m.value * 100 - fromParts) <= 1;
    // A value of at most 1 is always reported. A value between 1 and 1.5 is reported only when the
    // parts confirm it, since 1.2 % could be genuine.
    if (m.value > 1 && !partsAgree) continue;
    std::string text = m.field + ": " + range->name + " " + Shortest(m.value) + " % reads as a fraction: give " +
                       range->name + " in percent";
    if (partsAgree) text += " (" + top + " and " + bottom + " given with it make " + OneDecimal(fromParts) + " %)";
    problems.push_back(std::move(text));
  }
  return problems;
}

}  // namespace kpljobs
