// KPLSplineTableDescription: what a spline reference table file holds and
// which equation tokens it replaces: its file, token prefix and ages, the
// variables it serves with their tokens and columns, and its race terms. A
// spline table works from one description; a new table family needs a file
// and a description, no code.
//
// A token mask (KPLSplineTable::TokensIn) gives variable i's M, S and L
// tokens bits 3i to 3i + 2 and the race terms the bits after the last
// variable's, so a description has at most KPLSplineTable::kMaxTokens tokens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KPLSplineTableDescription {
  // One variable the table serves.
  struct Variable {
    bool enabled = true;  // a disabled variable keeps its place in the mask, has no tokens and reads nothing
    std::string mToken;   // "GLI_M_SPLINE_FEV1"
    std::string sToken;
    std::string lToken;   // empty: the equations use no L spline of the table
    // The L, M and S columns of a data line (the age is column 1), for a
    // male (index 0) and a female; an L column of 0: the table has none.
    std::array<std::array<std::int32_t, 3>, 2> columns{};
    friend bool operator==(const Variable&, const Variable&) = default;
  };
  // A race term of the equations: 1 when the patient's race code is one of
  // `races` (with `otherwise`: is none of them), 0 otherwise.
  struct RaceTerm {
    std::string token;
    std::vector<std::int32_t> races;
    bool otherwise = false;
    friend bool operator==(const RaceTerm&, const RaceTerm&) = default;
  };

  std::string name;         // in messages: "the GLI 2012 table cannot be read"
  std::string fileName;     // under the configuration folder
  std::string tokenPrefix;  // equations without it after the first character are left alone
  double minimumAge = 0;    // an age outside [minimumAge, maximumAge] empties the equation
  double maximumAge = 0;
  std::int32_t columnLimit = 0;  // one more than the columns read: a column at or past it is not
  std::vector<Variable> variables;
  std::vector<RaceTerm> raceTerms;  // empty: the table replaces no race term
  bool raceAsEntered = false;       // the race as chosen, an unspecified one not read as Caucasian
  friend bool operator==(const KPLSplineTableDescription&, const KPLSplineTableDescription&) = default;

  // The tables of the predicted sets, with their tokens, columns and races.
  [[nodiscard]] static const KPLSplineTableDescription& Gli2012();
  [[nodiscard]] static const KPLSplineTableDescription& Stanojevic();

  [[nodiscard]] std::size_t TokenCount() const { return 3 * variables.size() + raceTerms.size(); }
  // The token of a mask bit: empty for a disabled variable's, an absent L
  // token's and a bit past TokenCount.
  [[nodiscard]] std::string_view TokenText(std::size_t bit) const;
  // Whether race term `term` is 1 for `race`.
  [[nodiscard]] bool RaceTermValue(std::size_t term, std::int32_t race) const;
};
