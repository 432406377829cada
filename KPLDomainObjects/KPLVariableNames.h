// KPLVariableNames: the variables of one catalogue by their short names
// ("FVC", "FEV1/FVC", "DLCO") and by number, without regard to case, for the
// shells that read visits and cohorts written by people. A name several
// variables share ("TLC": nitrogen washout, single-breath N2, body box, and
// the single-breath DLCO test's "TLC (single breath)") finds none of them:
// the lookup lists the choices. Each variable is also found by its test's
// name in front ("Pleth - TLC", "Pleth TLC", "N2 TLC"). Built once per
// catalogue; a lookup allocates nothing unless it fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KPLVariablesCollection;

class KPLVariableNames {
 public:
  struct Variable {
    std::int32_t variableNumber = -1;
    std::string name;  // as the catalogue gives it
    std::int32_t testType = 0;
    std::string unit;
    std::optional<std::array<double, 2>> plausibleRange;  // [low, high] of a measured value
  };

  enum class Match { kFound, kUnknown, kAmbiguous };
  struct Lookup {
    Match match = Match::kUnknown;
    const Variable* variable = nullptr;    // kFound
    std::vector<const Variable*> choices;  // kAmbiguous: every variable the name stands for
    [[nodiscard]] bool ok() const { return match == Match::kFound; }
  };

  KPLVariableNames() = default;
  // In the catalogue's order; a number given twice keeps its first entry.
  explicit KPLVariableNames(std::vector<Variable> variables);
  // The names, test types and units (text2) of loaded variable records.
  [[nodiscard]] static KPLVariableNames Of(const KPLVariablesCollection& collection);

  // A name, a name with its test's in front, or a number. With a test type
  // (not 0), only that test's variables are looked at: "TLC" in a
  // body-box effort is the body box's.
  [[nodiscard]] Lookup Find(std::string_view nameOrNumber, std::int32_t testType = 0) const;
  [[nodiscard]] const Variable* ByNumber(std::int32_t variableNumber) const;
  [[nodiscard]] std::span<const Variable> Variables() const { return variables_; }

  // The shortest name that finds only this variable: its own, else with its
  // test's in front ("Pleth - TLC"), else its number.
  [[nodiscard]] std::string UniqueName(const Variable& variable) const;
  // The variable `text` most likely misspells, as "FVC (or 2)"; empty when
  // none is near.
  [[nodiscard]] std::string Suggestion(std::string_view text) const;
  // Why `text` found no variable, and what to give instead: the choices of
  // a shared name, the nearest name of an unknown one ("\"FCV\" is not a
  // variable name or number; did you mean FVC (or 2)?").
  [[nodiscard]] std::string Refusal(std::string_view text, const Lookup& lookup) const;

 private:
  std::vector<Variable> variables_;
  // Every name a variable is found by, folded (lower case, single spaces),
  // sorted, with the variable's index.
  std::vector<std::pair<std::string, std::size_t>> keys_;
};
