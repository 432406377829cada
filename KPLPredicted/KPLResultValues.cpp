#include "KPLPredicted/KPLResultValues.h"

#include <cmath>
#include <limits>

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
                                    const KPLPredictedDetail* detail, std::string_view why) {
  KPLResultValues r;
  if (measured && Usable(*measured)) r.measured = measured;
  if (!Usable(predicted) || (predicted == 0.0 && hasEquation)) {
    if (hasEquation)
      r.reason = why.empty() ? "no value: the equation failed or the patient is outside its tables"
                             : "no value: " + std::string(why);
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
