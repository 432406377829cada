// KPLPredictedDetail: what the PF calculator finds for a variable beside its
// predicted value and SD: the L and S of an LMS model when the author gives
// them, and whether the patient lies outside the author's reference range.
#pragma once

#include <optional>

struct KPLPredictedDetail {
  std::optional<double> lmsL;  // both or neither
  std::optional<double> lmsS;
  bool extrapolated = false;  // the author's reference range does not hold the patient

  friend bool operator==(const KPLPredictedDetail&, const KPLPredictedDetail&) = default;
};
