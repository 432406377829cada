// KPLEquationTrial: one equation text of a predicted set evaluated for one
// sample patient exactly as a calculator writes it into its grid (names
// replaced by the patient's numbers, spline tokens by sample spline values,
// a PF text wrapped with its race and unit factors), so that content which
// would fail in a calculation is found before it is stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct KPLSplineTableDescription;

class KPLEquationTrial {
 public:
  struct Patient {
    double age = 45;
    std::int32_t sex = 1;   // 1 male, 2 female
    std::int32_t race = 1;  // as the calculator takes it
    double heightCm = 176;
    double weightKg = 75;
  };

  // A typical patient of a sex and race for an age range in whole years
  // ([-1, -1]: none, an adult is taken): the middle of the range, at least 3
  // and at most 90 years, with a height and weight usual for that age. An
  // obese patient has a BMI of 35 (the GX obesity rules).
  [[nodiscard]] static Patient Sample(std::int32_t sex, std::int32_t race, std::int32_t lowerAge,
                                      std::int32_t upperAge, bool obese = false);

  // "" when the PF equation gives a number for the patient; otherwise why
  // not. `raceFactor` is the set's factor for the row (1 for an SD row).
  // The tokens of `tables` (empty: the PF calculator's default tables) and
  // their race terms take sample values.
  [[nodiscard]] static std::string TryPf(std::string_view equation, std::int32_t variableNumber, const Patient& p,
                                         double raceFactor, bool authorSI,
                                         std::span<const KPLSplineTableDescription* const> tables = {});
  // The same for a GX equation; earlier results it may name take sample
  // values. `pediatricLower` is the lower bound of the set's first age group.
  [[nodiscard]] static std::string TryGx(std::string_view equation, const Patient& p, std::int32_t pediatricLower);

  // "age 45.0, 176 cm, 75 kg": the patient in a message.
  [[nodiscard]] static std::string Describe(const Patient& p);
};
