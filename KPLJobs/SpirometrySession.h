// FVC efforts taken as one session: each effort computed with what it does
// not give and why, the best values and curve, the reproducibility of all of
// them as one stage, and the ATS/ERS 2019 quality grades.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLDomainObjects/KPLFVCEffort.h"
#include "KPLDomainObjects/KPLSpirometryQuality.h"
#include "KPLJobs/SpirometryInput.h"
#include "KPLJobs/VisitCalculation.h"
#include "KPLReport/SpirometryPlot.h"

namespace kpljobs {

struct EffortResult {
  std::string file;
  EffortInput input;
  KPLFVCEffort effort;
  std::string notComputed;  // why the effort gives no values and checks; empty when it does
  std::vector<std::pair<std::int32_t, std::string>> missing;  // values absent with their reason
  std::vector<std::string> reports;
};

// True when the effort gives no value of `number` (its reason in `missing`).
[[nodiscard]] bool IsMissing(const EffortResult& r, std::int32_t number);

// A best value, absent when no effort of the pool has it, and the efforts it comes from.
struct BestValue {
  std::int32_t number;
  const char* name;
  const char* unit;
  int decimals;
  std::optional<double> value;
  std::vector<std::size_t> from;
};

// The best values and curve: of the acceptable efforts, or of all computed
// ones when none is acceptable.
struct Best {
  bool acceptable = false;
  std::vector<std::size_t> pool;  // result indices
  std::size_t curve = 0;          // largest FVC + FEV1
  std::vector<BestValue> values;
};

inline constexpr const char* kNoBestPef = "peak flow in the first two samples of each effort";

struct SpirometrySession {
  std::optional<double> age;  // without one the adult limits apply
  std::vector<EffortResult> results;
  std::vector<std::size_t> placed;  // the computed efforts' result indices
  std::string reproducibility;      // the stage's codes; empty when reproducible
  std::string compositeCodes;
  std::optional<Best> best;         // none when no effort is computed
  KPLSessionQuality quality;
  KPLQualityGrades grades;
  // An effort not computed or reporting a problem.
  bool incomplete = false;
};

// Reads and computes the efforts of `files` (curve blobs or CSV). False, each
// failure said, when a file cannot be read.
[[nodiscard]] bool ComputeSpirometry(const std::vector<std::string>& files, std::optional<double> age, const Say& say,
                                     SpirometrySession& s);

// The unit of a criterion's value and limit; null for the end of
// expiration, which is met by one of three ways, each with its own.
[[nodiscard]] const char* CriterionUnit(const KPLCriterionResult& r);

// What keeps an effort's FEV1 or FVC from being acceptable, in a few words.
[[nodiscard]] std::string Shortfalls(const KPLEffortQuality& e);

// The session as text: each effort with its values and codes, the best
// values, the reproducibility and the quality grades.
[[nodiscard]] std::string SpirometryText(const SpirometrySession& s);

// The session in the output schema (docs/output.schema.json).
[[nodiscard]] nlohmann::ordered_json SpirometryJson(const SpirometrySession& s);

// The computed efforts' curves, for kplreport::SpirometryPlotSvg; they point into `s`.
[[nodiscard]] std::vector<kplreport::PlotCurve> PlotCurves(const SpirometrySession& s);

}  // namespace kpljobs
