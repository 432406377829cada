// KPLSessionQuality: what KPLSpirometryQuality finds in a session of FVC
// efforts: per effort the result of each acceptability criterion and whether
// its FEV1 and FVC are acceptable, usable or not, and the session grade of
// FEV1 and of FVC with the value each reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A criterion the data cannot decide is not assessable: never a pass.
enum class KPLCheck : std::uint8_t { kPass, kFail, kNotAssessable };

enum class KPLAcceptability : std::uint8_t { kAcceptable, kUsable, kNotAcceptable };

struct KPLCriterionResult {
  std::string key;  // bev, cough, endOfForcedExpiration, fivcMinusFvc, hesitation; plateau, fet15s, priorFvc
  KPLCheck result = KPLCheck::kNotAssessable;
  std::optional<double> value;   // what was measured [L] or [s]; absent when not assessable
  std::optional<double> limit;   // the largest value that passes (the smallest for fet15s and priorFvc)
  std::string note;              // why not assessable, or how the result came about
};

struct KPLEffortQuality {
  bool computed = false;  // false: the effort gave no values, nothing is assessable
  // The FEV1 and FVC graded [L]: the effort's own, or, when its curve holds
  // the maximal inspiration before the blow, measured from there (the
  // effort's values start at its first sample).
  double fev1Value = 0.0;
  double fvcValue = 0.0;
  bool fromMaximalInspiration = false;
  KPLAcceptability fev1 = KPLAcceptability::kNotAcceptable;
  KPLAcceptability fvc = KPLAcceptability::kNotAcceptable;
  // bev, cough, endOfForcedExpiration, fivcMinusFvc, hesitation, in this order.
  std::vector<KPLCriterionResult> criteria;
  // The three ways of ending the forced expiration: plateau, fet15s, priorFvc.
  std::vector<KPLCriterionResult> endOfExpiration;
};

// The session grade of one value (FEV1 or FVC).
struct KPLSessionGrade {
  char grade = 'F';                     // 'A' … 'F' or 'U'
  std::vector<std::size_t> acceptable;  // indices of the efforts whose value is acceptable
  std::vector<std::size_t> usable;      // … usable, not acceptable
  std::optional<double> difference;     // between the two largest acceptable values [L]
  std::optional<double> tolerance;      // the repeatability limit the grade was reached at [L]
  std::optional<double> reported;       // the largest acceptable value, else the largest usable [L]
  std::optional<std::size_t> reportedFrom;  // index of the effort it comes from
  bool reportedFromUsable = false;      // no effort was acceptable for this value
  std::string note;
};

struct KPLSessionQuality {
  bool ageGiven = false;
  bool preschool = false;  // age <= 6 years: the preschool limits apply
  std::vector<KPLEffortQuality> efforts;  // in the order given
  KPLSessionGrade fev1;
  KPLSessionGrade fvc;
};
