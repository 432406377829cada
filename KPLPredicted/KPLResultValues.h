// KPLResultValues: what a report shows for one variable of a visit, from its
// stored predicted value and SD and the measured value. A number is there
// only when it is right: no SD, LLN, ULN or z without an SD or an LMS model;
// nothing derived from a predicted value that did not come; never a
// non-finite number. An empty predicted value carries the reason.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "KPLDomainObjects/KPLPredictedDetail.h"
#include "KPLPredicted/KPLCalculationNotes.h"

class KPLPFEffort;
class KPLVariable;
class KPLVisit;

struct KPLResultValues {
  // The limits of normal: the 5th and 95th percentiles.
  static constexpr double kLlnZ = 1.645;

  std::optional<double> predicted;
  std::optional<double> sd;
  std::optional<double> lln;
  std::optional<double> uln;
  std::optional<double> measured;
  std::optional<double> percentPredicted;
  std::optional<double> zScore;
  // How z, LLN and ULN were computed: "LMS" from the author's L and S with
  // the predicted value as M, "SD" symmetrically from the SD; "" without.
  std::string method;
  bool extrapolated = false;  // a value computed outside its author's reference range
  std::string reason;         // why `predicted` is empty; "" when it is there

  // hasEquation: the set names an author for the variable, so a value was
  // asked for. A stored predicted value of 0, the no-value marker or a
  // non-finite one is then no value. An SD of 0 means there is no SD
  // equation. `detail` (may be null) brings L and S and the extrapolation
  // mark: with a usable L and S (S above 0, a predicted value above 0), z,
  // LLN and ULN are those of the LMS model, each left out where the model
  // has none (a measured value of 0 or below; a limit past the model's
  // bound); otherwise from the SD: LLN and ULN = predicted ∓ 1.645 SD,
  // z = (measured − predicted) / SD. `why`, when the calculation gave one,
  // is the reason of an empty value. `positiveOnly`: the variable cannot be
  // 0 or below (a volume, a flow), so a predicted value below 0 is no value.
  [[nodiscard]] static KPLResultValues Of(bool hasEquation, double predicted, double sd,
                                          std::optional<double> measured,
                                          const KPLPredictedDetail* detail = nullptr, std::string_view why = {},
                                          bool positiveOnly = false);
  // Whether Of(hasEquation, predicted, sd, …) answers values Listed() holds,
  // whatever the measured value, detail, reason and positiveOnly; without
  // making them.
  [[nodiscard]] static bool Lists(bool hasEquation, double predicted, double sd);
  // The predicted, SD and first reporting efforts of a visit's tests, found
  // once for the rows of all its variables. The visit must outlive it and
  // keep its efforts meanwhile.
  class VisitEfforts {
   public:
    explicit VisitEfforts(KPLVisit& visit) : visit_(visit) {}
    struct Test {
      bool found = false;
      bool present = false;  // the visit has efforts of the test, and the test a grid
      const KPLPFEffort* pred = nullptr;
      const KPLPFEffort* sd = nullptr;
      const KPLPFEffort* reporting = nullptr;
    };
    [[nodiscard]] const Test& Of(std::int32_t testType) {
      if (testType >= 0 && testType < static_cast<std::int32_t>(tests_.size())) {
        const Test& test = tests_[static_cast<std::size_t>(testType)];
        if (test.found) return test;
      }
      return Find(testType);
    }
    [[nodiscard]] KPLVisit& Visit() const { return visit_; }

   private:
    const Test& Find(std::int32_t testType);
    KPLVisit& visit_;
    std::array<Test, 32> tests_{};  // by test type; the types of the grid are below 32
    std::map<std::int32_t, Test> otherTests_;
  };

  // What a report shows for PF variable `variable` of a computed visit: its
  // predicted and SD efforts, the first reporting effort's measured value (0
  // is not measured), the calculator's L, S, mark and reason. `asked`: the set
  // names an author for it; `positiveOnly` as for Of. None for a test
  // without a grid or efforts.
  [[nodiscard]] static std::optional<KPLResultValues> OfPfVariable(VisitEfforts& efforts, const KPLVariable& variable,
                                                                   bool asked, const KPLCalculationNotes& notes,
                                                                   bool positiveOnly = false);
  // As OfPfVariable, and none also for a variable whose values Listed() would
  // not hold: the rows of a batch, most of which stay empty.
  [[nodiscard]] static std::optional<KPLResultValues> ListedOfPfVariable(VisitEfforts& efforts,
                                                                         const KPLVariable& variable, bool asked,
                                                                         const KPLCalculationNotes& notes,
                                                                         bool positiveOnly = false);
  // What a report shows for GX quantity k: no value where the set gives no
  // equation or the calculation failed (with the reason), or a non-finite one.
  [[nodiscard]] static KPLResultValues OfGxQuantity(const KPLVisit& visit, std::int32_t k,
                                                    const KPLCalculationNotes& notes);
  // Whether a report lists the variable without being asked for all: a value
  // came, or one was asked for and did not.
  [[nodiscard]] bool Listed() const { return predicted.has_value() || !reason.empty(); }
};
