// KPLResultValues: what a report shows for one variable of a visit, from its
// stored predicted value and SD and the measured value. A number is there
// only when it is right: no SD, LLN or z without an SD; nothing derived from
// a predicted value that did not come; never a non-finite number. An empty
// predicted value carries the reason.
#pragma once

#include <optional>
#include <string>

struct KPLResultValues {
  // The lower limit of normal: the 5th percentile of a normal distribution
  // with the predicted value as mean and the SD.
  static constexpr double kLlnZ = 1.645;

  std::optional<double> predicted;
  std::optional<double> sd;
  std::optional<double> lln;
  std::optional<double> uln;
  std::optional<double> measured;
  std::optional<double> percentPredicted;
  std::optional<double> zScore;
  std::string reason;  // why `predicted` is empty; "" when it is there

  // hasEquation: the set names an author for the variable, so a value was
  // asked for. A stored predicted value of 0, the no-value marker or a
  // non-finite one is then no value. An SD of 0 means there is no SD equation.
  [[nodiscard]] static KPLResultValues Of(bool hasEquation, double predicted, double sd,
                                          std::optional<double> measured);
  // Whether a report lists the variable without being asked for all: a value
  // came, or one was asked for and did not.
  [[nodiscard]] bool Listed() const { return predicted.has_value() || !reason.empty(); }
};
