#include "KPLPredicted/KPLPlausibility.h"

#include <cmath>
#include <cstdio>

#include "KPLDomainObjects/KPLPatient.h"
#include "KPLDomainObjects/KPLVisit.h"

namespace {

// One decimal at most: "226", "120.5".
std::string Number(double v) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  std::string text = buffer;
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

// As many digits as it takes: "0.05", "1e+308".
std::string Shortest(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

bool Inside(const KPLPlausibility::Range& r, double v) {
  if (!std::isfinite(v)) return false;
  if (r.zeroIsNone && v == 0.0) return true;
  return (r.lowIncluded ? v >= r.low : v > r.low) && v <= r.high;
}

std::string Refusal(const KPLPlausibility::Range& r, double v, const char* what = nullptr) {
  std::string text = std::string(what ? what : r.field) + " " + Number(v) + " " + r.unit;
  if (r.lowIncluded) {
    text += " is outside " + Number(r.low) + " to " + Number(r.high) + " " + r.unit;
  } else {
    text += " is not above " + Number(r.low) + " and at most " + Number(r.high) + " " + r.unit;
  }
  if (r.zeroIsNone) text += " (or 0: not measured)";
  return text;
}

}  // namespace

std::vector<std::string> KPLPlausibility::Check(const KPLVisit& visit) {
  std::vector<std::string> problems;
  const bool fromBirthDate = visit.patient != nullptr && visit.patient->birthDate.ok() && visit.visitDate.ok();
  const double age = visit.AgeAtVisit();
  for (const Range& r : kLimits) {
    const std::string field = r.field;
    if (field == "age") {
      if (fromBirthDate && age < 0.0) {
        problems.push_back("the birth date is after the visit date");
      } else if (!Inside(r, age)) {
        problems.push_back(Refusal(r, age, fromBirthDate ? "the age at the visit (from the birth date)" : "age"));
      }
      continue;
    }
    const double value = field == "height"   ? visit.height
                         : field == "weight" ? visit.weight
                         : field == "armSpan" ? visit.armSpan
                                              : visit.barometricPressure;
    // No height: the arm span stands for it.
    if (field == "height" && value == 0.0 && visit.armSpan > 0.0f) continue;
    if (!Inside(r, value)) {
      std::string text = Refusal(r, value);
      // A value that fits when read in another common unit says which.
      if ((field == "height" || field == "armSpan") && value > 0.0 && Inside(r, value * 100.0)) {
        text += ": looks like metres: give cm";
      } else if (field == "weight" && Inside(r, value / 1000.0)) {
        text += ": looks like grams: give kg";
      }
      problems.push_back(std::move(text));
    } else if (field == "height" && Inside(kLimits[0], age)) {
      const HeightBand* band = &kHeightByAge[0];
      for (const HeightBand& b : kHeightByAge)
        if (age >= b.fromAge) band = &b;
      if (value < band->low || value > band->high) {
        problems.push_back("height " + Number(value) + " cm is outside " + Number(band->low) + " to " +
                           Number(band->high) + " cm at the age of " + Number(age) + " years");
      }
    }
  }
  if (visit.patient != nullptr && (visit.patient->race < kLowestRace || visit.patient->race > kHighestRace)) {
    problems.push_back("race " + std::to_string(visit.patient->race) +
                       " is not a race code: 1 Caucasian, 2 Black, 3 Hispanic, 4 Asian, 5 unspecified, 6 NE Asian, "
                       "7 SE Asian");
  }
  return problems;
}

bool KPLPlausibility::PositiveOnly(std::span<const VariableRange> ranges, std::int32_t variableNumber) {
  for (const VariableRange& r : ranges)
    if (r.variableNumber == variableNumber) return r.low >= 0.0;
  return false;
}

std::vector<std::string> KPLPlausibility::CheckMeasured(std::span<const Measured> values,
                                                        std::span<const VariableRange> ranges) {
  std::vector<std::string> problems;
  for (const Measured& m : values) {
    const VariableRange* range = nullptr;
    for (const VariableRange& r : ranges)
      if (r.variableNumber == m.variableNumber) range = &r;
    if (!std::isfinite(m.value)) {
      problems.push_back(m.field + ": " + Shortest(m.value) + " is not a finite number");
    } else if (range != nullptr && !(m.value >= range->low && m.value <= range->high)) {
      const std::string unit = range->unit.empty() ? "" : " " + range->unit;
      problems.push_back(m.field + ": " + range->name + " " + Shortest(m.value) + unit + " is outside " +
                         Shortest(range->low) + " to " + Shortest(range->high) + unit);
    }
  }
  return problems;
}
