#include "KPLPredicted/KPLResultValues.h"

#include <cmath>
#include <limits>

#include "KPLDomainObjects/KPLVisit.h"
#include "KPLPredicted/KPLGXPredDlg.h"
#include "KPLPredicted/KPLPredDlg.h"

namespace {

bool Usable(double v) { return std::isfinite(v) && std::fabs(v) != std::numeric_limits<double>::max(); }

std::optional<double> Finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

// The value at z of an LMS model: M (1 + L S z)^(1/L), M e^(S z) at L = 0.
// None where 1 + L S z is not above 0 (past the model's bound).
std::optional<double> LmsQuantile(double m, double l, double s, double z) {
  if (l == 0.0) return Finite(m * std::exp(s * z));
  const double x = l * s * z;
  if (!(x > -1.0)) return std::nullopt;
  // log1p keeps the power exact as L nears 0.
  return Finite(m * std::exp(std::log1p(x) / l));
}

// ((measured / M)^L - 1) / (L S), ln(measured / M) / S at L = 0.
std::optional<double> LmsZ(double measured, double m, double l, double s) {
  if (!(measured > 0.0)) return std::nullopt;
  const double logRatio = std::log(measured / m);
  if (l == 0.0) return Finite(logRatio / s);
  // expm1 keeps the difference exact as L nears 0.
  return Finite(std::expm1(l * logRatio) / (l * s));
}

}  // namespace

KPLResultValues KPLResultValues::Of(bool hasEquation, double predicted, double sd, std::optional<double> measured,
                                    const KPLPredictedDetail* detail, std::string_view why, bool positiveOnly) {
  KPLResultValues r;
  if (measured && Usable(*measured)) r.measured = measured;
  if (!Usable(predicted) || (predicted == 0.0 && hasEquation)) {
    if (hasEquation)
      r.reason = why.empty() ? "no value: the equation failed or the patient is outside its tables"
                             : "no value: " + std::string(why);
    return r;
  }
  if (positiveOnly && predicted < 0.0) {
    r.reason = "no value: the predicted value is below 0, which this variable cannot be";
    return r;
  }
  if (predicted == 0.0 && (!Usable(sd) || sd == 0.0)) return r;  // nothing asked, nothing came
  r.predicted = predicted;
  r.extrapolated = detail != nullptr && detail->extrapolated;
  if (Usable(sd) && sd > 0.0) r.sd = sd;
  if (r.measured && predicted != 0.0) r.percentPredicted = Finite(*r.measured / predicted * 100.0);

  const bool lms = detail != nullptr && detail->lmsL && detail->lmsS && Usable(*detail->lmsL) &&
                   Usable(*detail->lmsS) && *detail->lmsS > 0.0 && predicted > 0.0;
  if (lms) {
    const double l = *detail->lmsL;
    const double s = *detail->lmsS;
    r.method = "LMS";
    r.lln = LmsQuantile(predicted, l, s, -kLlnZ);
    r.uln = LmsQuantile(predicted, l, s, kLlnZ);
    if (r.measured) r.zScore = LmsZ(*r.measured, predicted, l, s);
  } else if (r.sd) {
    r.method = "SD";
    r.lln = Finite(predicted - kLlnZ * *r.sd);
    r.uln = Finite(predicted + kLlnZ * *r.sd);
    if (r.measured) r.zScore = Finite((*r.measured - predicted) / *r.sd);
  }
  return r;
}

namespace {
// Of answers an empty row only without an equation, for a value that is no
// value, or 0 with no SD.
inline bool ListsValues(bool hasEquation, double predicted, double sd) {
  return hasEquation || (Usable(predicted) && (predicted != 0.0 || (Usable(sd) && sd != 0.0)));
}
}  // namespace

bool KPLResultValues::Lists(bool hasEquation, double predicted, double sd) {
  return ListsValues(hasEquation, predicted, sd);
}

const KPLResultValues::VisitEfforts::Test& KPLResultValues::VisitEfforts::Find(std::int32_t testType) {
  Test& test = testType >= 0 && testType < static_cast<std::int32_t>(tests_.size())
                   ? tests_[static_cast<std::size_t>(testType)]
                   : otherTests_[testType];
  if (test.found) return test;
  test.found = true;
  // A test without a grid row has no predicted values to show.
  if (CKPLPredDlg::TestLabel(testType) == nullptr) return test;
  KPLPFEffortsCollection* efforts = visit_.EffortsCollection(testType);
  if (efforts == nullptr) return test;
  test.present = true;
  test.pred = efforts->FindPredEffort();
  test.sd = efforts->FindSDEffort();
  test.reporting = efforts->FindFirstReportingEffort();
  return test;
}

namespace {

std::optional<KPLResultValues> PfVariableValues(KPLResultValues::VisitEfforts& efforts, const KPLVariable& variable,
                                                bool asked, const KPLCalculationNotes& notes, bool positiveOnly,
                                                bool listedOnly) {
  const std::int32_t number = variable.variableNumber;
  const KPLResultValues::VisitEfforts::Test& test = efforts.Of(variable.testType);
  if (!test.present) return std::nullopt;
  // Asked for and not given: the set names an author for the variable and
  // the calculator says why its value did not come.
  const auto why = asked ? notes.pfFailed.find(number) : notes.pfFailed.end();
  const bool failed = why != notes.pfFailed.end();
  const double predicted = test.pred ? test.pred->GetVariable(number) : 0.0;
  const double sd = test.sd ? test.sd->GetVariable(number) : 0.0;
  const bool listed = ListsValues(failed, predicted, sd);
  if (listedOnly && !listed) return std::nullopt;
  std::optional<double> measured;
  if (test.reporting != nullptr) {
    if (const double m = test.reporting->GetVariable(number); m != 0.0) measured = m;
  }
  // Of reads the detail only for a listed row: most variables of a set have
  // no value, and their rows skip the lookup.
  const KPLPredictedDetail* detail = nullptr;
  if (listed) {
    const KPLVisit& visit = efforts.Visit();
    if (const auto found = visit.pfPredictedDetails.find(number); found != visit.pfPredictedDetails.end())
      detail = &found->second;
  }
  return KPLResultValues::Of(failed, predicted, sd, measured, detail,
                             failed ? std::string_view(why->second) : std::string_view(), positiveOnly);
}

}  // namespace

std::optional<KPLResultValues> KPLResultValues::OfPfVariable(VisitEfforts& efforts, const KPLVariable& variable,
                                                             bool asked, const KPLCalculationNotes& notes,
                                                             bool positiveOnly) {
  return PfVariableValues(efforts, variable, asked, notes, positiveOnly, false);
}

std::optional<KPLResultValues> KPLResultValues::ListedOfPfVariable(VisitEfforts& efforts, const KPLVariable& variable,
                                                                   bool asked, const KPLCalculationNotes& notes,
                                                                   bool positiveOnly) {
  return PfVariableValues(efforts, variable, asked, notes, positiveOnly, true);
}

KPLResultValues KPLResultValues::OfGxQuantity(const KPLVisit& visit, std::int32_t k, const KPLCalculationNotes& notes) {
  KPLResultValues r;
  if (const auto failed = notes.gxFailed.find(k); failed != notes.gxFailed.end()) {
    r.reason = "no value: " + failed->second;
  } else if (const auto none = notes.gxWithoutEquation.find(k); none != notes.gxWithoutEquation.end()) {
    r.reason = none->second.empty() ? "no equation" : "no equation: " + none->second;
  } else if (const double value = visit.gxPredicteds.*CKPLGXPredDlg::RecordMember(k); std::isfinite(value)) {
    r.predicted = value;
    r.extrapolated = visit.gxExtrapolated.count(k) != 0;
  }
  return r;
}
