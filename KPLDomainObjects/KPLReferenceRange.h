// KPLReferenceRange: the ages and heights of the population an author's
// equations were fitted on. Each bound is optional and inclusive; a patient
// outside any bound gets values that are extrapolated.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

struct KPLReferenceRange {
  std::optional<std::int32_t> ageLower;  // whole years
  std::optional<std::int32_t> ageUpper;
  std::optional<double> heightLower;  // [cm]
  std::optional<double> heightUpper;

  [[nodiscard]] bool Empty() const { return !ageLower && !ageUpper && !heightLower && !heightUpper; }

  // The whole years of the age are compared, as the age groups compare them:
  // a range up to 80 holds a patient of 80.9.
  [[nodiscard]] bool Contains(double age, double heightCm) const {
    const double years = std::floor(age);
    if (ageLower && years < *ageLower) return false;
    if (ageUpper && years > *ageUpper) return false;
    if (heightLower && heightCm < *heightLower) return false;
    if (heightUpper && heightCm > *heightUpper) return false;
    return true;
  }

  friend bool operator==(const KPLReferenceRange&, const KPLReferenceRange&) = default;
};
