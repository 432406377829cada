// KPLPlausibility: the limits of what a visit may hold before anything is
// computed from it. A value outside them is a typing or unit error, never a
// patient: the equations would give a number without meaning. The limits are
// data (kLimits); Check names each value refused, with its range.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class KPLVisit;

class KPLPlausibility {
 public:
  struct Range {
    const char* field;  // as a visit file names it
    const char* unit;
    double low;
    double high;
    bool lowIncluded;  // age: 0 itself is no age
    bool zeroIsNone;   // 0 means "not measured" and is accepted
  };

  // age: a living person, above 0 and at most 120 years (also when it comes
  // from the birth date). height: the shortest newborns to the tallest
  // adults recorded; 0 when the arm span stands for it. weight: a premature
  // newborn to the heaviest adults weighed in clinics. armSpan: as height,
  // a little wider; 0 when not measured. barometricPressure: the summit of
  // the highest mountains (about 250 mmHg is beyond any laboratory; 400 is
  // 4,800 m) to a hyperbaric chamber at 1,100; 0 means the standard one.
  static constexpr Range kLimits[] = {
      {"age", "years", 0.0, 120.0, false, false},
      {"height", "cm", 30.0, 250.0, true, false},
      {"weight", "kg", 1.0, 400.0, true, false},
      {"armSpan", "cm", 30.0, 260.0, true, true},
      {"barometricPressure", "mmHg", 400.0, 1100.0, true, true},
  };

  // The heights a person of an age has been measured at, widened so that
  // only impossible pairs are refused; each band holds from its age up to the
  // next band's. Below: the shortest adults measured (54.6 and 57 cm) stand
  // for 50 cm from 18 years. Above: the tallest child measured was 163 cm at
  // 5, 183 at 8, 200 at 11 and 226 at 14 years; each band's top is his height
  // at its end plus 12 cm or more. From 14 years the overall limit holds.
  struct HeightBand {
    double fromAge;  // years
    double low;      // cm
    double high;     // cm
  };
  static constexpr HeightBand kHeightByAge[] = {
      {0.0, 30.0, 175.0}, {5.0, 30.0, 195.0}, {8.0, 30.0, 215.0}, {11.0, 30.0, 240.0},
      {14.0, 30.0, 250.0}, {18.0, 50.0, 250.0},
  };

  // The race codes: 1 Caucasian, 2 Black, 3 Hispanic, 4 Asian, 5 unspecified,
  // 6 NE Asian, 7 SE Asian.
  static constexpr std::int32_t kLowestRace = 1;
  static constexpr std::int32_t kHighestRace = 7;

  // One message per value outside its range ("height 300 cm is outside 30
  // to 250 cm"), a height outside its age's band, a race code not in the
  // list; empty when the visit may be computed.
  [[nodiscard]] static std::vector<std::string> Check(const KPLVisit& visit);
  [[nodiscard]] static std::span<const Range> Limits() { return kLimits; }

  // A measured value as the visit file gave it ("efforts[0].values.2").
  struct Measured {
    std::string field;
    std::int32_t variableNumber = 0;
    double value = 0;
  };
  // The range of a variable's measured values, from the variable catalogue.
  struct VariableRange {
    std::int32_t variableNumber = 0;
    std::string name;
    std::string unit;
    double low = 0;
    double high = 0;
  };
  // One message per value that is not finite or lies outside its variable's
  // range ("efforts[0].values.2: FVC 15 L is outside 0.05 to 12 L"); values
  // of variables without a range need only be finite.
  [[nodiscard]] static std::vector<std::string> CheckMeasured(std::span<const Measured> values,
                                                              std::span<const VariableRange> ranges);
  // Whether a predicted value of the variable must lie above 0: its
  // measured range starts at 0 or above (volumes, flows, DLCO, times,
  // percentages). Variables without a range, or with one reaching below 0
  // (differences such as TGV - FRC), may take any value.
  [[nodiscard]] static bool PositiveOnly(std::span<const VariableRange> ranges, std::int32_t variableNumber);
};
