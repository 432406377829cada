// KPLInterpretation: the reading of a visit's z-scores in the words of the
// ERS/ATS 2022 interpretive standard: the limits of each value, the severity
// of an impaired one, the ventilatory pattern, lung volumes above their upper
// limit, the transfer factor with VA and KCO, and the bronchodilator response.
// Sits beside the calculation; it reads its results and changes none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class KPLInterpretation {
 public:
  // The z-score of the limits of normal (5th and 95th percentiles).
  static constexpr double kLimitZ = 1.645;

  // One measured value of the visit with what the calculation gave it.
  struct Input {
    std::int32_t variable = 0;
    std::string name;
    std::optional<double> measured;
    std::optional<double> predicted;
    std::optional<double> zScore;  // empty: no LMS or SD model
  };

  // The largest FEV1 and FVC after a bronchodilator, against the values
  // before it (the inputs) and their predicted values.
  struct AfterBronchodilator {
    std::optional<double> fev1;
    std::optional<double> fvc;
  };

  struct Value {
    std::int32_t variable = 0;
    std::string name;
    double zScore = 0.0;
    std::string limit;     // "below the LLN", "within normal limits", "above the ULN"
    std::string severity;  // "mild", "moderate", "severe"; "" unless below the LLN
  };

  struct NotInterpreted {
    std::int32_t variable = 0;
    std::string name;
    std::string reason;
  };

  struct Response {
    std::int32_t variable = 0;
    std::string name;
    double before = 0.0;
    double after = 0.0;
    double percentOfPredicted = 0.0;  // (after - before) / predicted x 100
  };

  struct Bronchodilator {
    std::vector<Response> changes;  // FEV1 and FVC where both values and a prediction are there
    bool significant = false;       // more than 10 % of predicted in FEV1 or FVC
  };

  // "normal", "obstruction", "restriction", "mixed", "non-specific",
  // "preserved ratio impaired spirometry"; "" when the values cannot say.
  std::string pattern;
  std::string severity;  // of the pattern's grading value; "" when none is impaired
  std::optional<bool> hyperinflation;  // TLC above the ULN; empty without a TLC z-score
  std::optional<bool> airTrapping;     // RV/TLC above the ULN; empty without its z-score
  std::string gasTransfer;             // "reduced", "within normal limits"; "" without a DLCO z-score
  std::vector<Value> values;           // every value with a z-score, in the order given
  std::vector<NotInterpreted> notInterpreted;
  std::optional<Bronchodilator> bronchodilator;
  std::vector<std::string> sentences;  // the whole reading, one finding a sentence

  // A z-score's severity: "" at or above -1.645, "mild" down to -2.5,
  // "moderate" down to -4, "severe" below.
  [[nodiscard]] static std::string SeverityOf(double z);

  // Reads the values measured in a visit (each variable once; values without
  // a measured value are skipped). `after`, when the visit has efforts after
  // a bronchodilator, gives the response.
  [[nodiscard]] static KPLInterpretation Of(std::span<const Input> values,
                                            const std::optional<AfterBronchodilator>& after = std::nullopt);
};
