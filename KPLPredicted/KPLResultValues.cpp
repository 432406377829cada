#include "KPLPredicted/KPLResultValues.h"

#include <cmath>
#include <limits>

namespace {

bool Usable(double v) { return std::isfinite(v) && std::fabs(v) != std::numeric_limits<double>::max(); }

std::optional<double> Finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

}  // namespace

KPLResultValues KPLResultValues::Of(bool hasEquation, double predicted, double sd, std::optional<double> measured) {
  KPLResultValues r;
  if (measured && Usable(*measured)) r.measured = measured;
  if (!Usable(predicted) || (predicted == 0.0 && hasEquation)) {
    if (hasEquation) r.reason = "no value: the equation failed or the patient is outside its tables";
    return r;
  }
  if (predicted == 0.0 && (!Usable(sd) || sd == 0.0)) return r;  // nothing asked, nothing came
  r.predicted = predicted;
  if (Usable(sd) && sd > 0.0) {
    r.sd = sd;
    r.lln = Finite(predicted - kLlnZ * sd);
    r.uln = Finite(predicted + kLlnZ * sd);
  }
  if (r.measured) {
    if (predicted != 0.0) r.percentPredicted = Finite(*r.measured / predicted * 100.0);
    if (r.sd) r.zScore = Finite((*r.measured - predicted) / *r.sd);
  }
  return r;
}
