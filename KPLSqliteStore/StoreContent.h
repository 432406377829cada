// The content of the persistence store as plain values: predicted sets with
// their authors, and variable catalogues, exactly as the JSON files carry them
// (docs/predicted-set-format.md).
//
// Files are read into these values and checked before anything is stored;
// the database holds them table by table; loads turn them into the domain
// records. Equation texts are kept in the records' declared order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "KPLDomainObjects/KPLSplineTableDescription.h"

namespace kplstore {

// The longest set name, in bytes of UTF-8: the settings record keeps the
// name of a default set in 50 bytes with a terminating zero.
inline constexpr std::size_t kSetNameLimit = 49;
// The longest author name, in bytes of UTF-8.
inline constexpr std::size_t kAuthorNameLimit = 100;

// Three inclusive [lower, upper] year ranges; [-1, -1] marks an unused one.
using AgeRanges = std::array<std::array<std::int32_t, 2>, 3>;
inline constexpr AgeRanges kUnusedAgeRanges = {{{-1, -1}, {-1, -1}, {-1, -1}}};

struct PfAuthorChoice {
  std::int32_t variableNumber = 0;
  std::array<std::string, 6> authorNames;  // (male, 0..2), (female, 0..2)
  std::array<std::string, 6> authorGuids;
  std::string source;
  friend bool operator==(const PfAuthorChoice&, const PfAuthorChoice&) = default;
};

struct RaceCorrection {
  std::int32_t variableNumber = 0;
  std::array<double, 4> factors = {1.0, 1.0, 1.0, 1.0};
  std::string source;
  friend bool operator==(const RaceCorrection&, const RaceCorrection&) = default;
};

// The age (whole years) and height (cm) of an author's reference population;
// each bound is optional and inclusive.
struct ReferenceRange {
  std::optional<std::int32_t> ageLower, ageUpper;
  std::optional<double> heightLower, heightUpper;
  [[nodiscard]] bool Empty() const { return !ageLower && !ageUpper && !heightLower && !heightUpper; }
  friend bool operator==(const ReferenceRange&, const ReferenceRange&) = default;
};

struct PfEquationRecord {
  std::int32_t variableNumber = 0;
  // 0 predicted value, 1 standard deviation, 2 and 3 the L and S of an LMS model
  std::int32_t kind = 0;
  std::string guid;
  std::array<std::string, 24> equations;  // index 6*raceGroup + 3*(sex-1) + ageGroup
  std::string source;
  friend bool operator==(const PfEquationRecord&, const PfEquationRecord&) = default;
};

struct PfAuthor {
  std::string name;
  std::string guid;
  bool singleEquation = true;
  bool siUnits = true;
  bool flag3 = false;
  std::string source;
  ReferenceRange referenceRange;
  std::vector<PfEquationRecord> equations;
  friend bool operator==(const PfAuthor&, const PfAuthor&) = default;
};

struct PfSet {
  std::string name;
  std::string guid;
  bool flag = false;
  std::string source;
  std::string ageGroupsGuid;
  bool vcUsesFvcEquation = true;
  AgeRanges ageRanges = kUnusedAgeRanges;
  std::vector<PfAuthorChoice> authorChoices;
  std::vector<RaceCorrection> raceCorrections;
  // The spline tables its equations read beyond the two built-in ones.
  std::vector<KPLSplineTableDescription> splineTables;
  friend bool operator==(const PfSet&, const PfSet&) = default;
};

struct GxAuthorChoice {
  std::int32_t variableNumber = 0;
  std::array<std::string, 8> authorNames;  // (male, 0..3), (female, 0..3)
  std::array<std::string, 8> authorGuids;
  std::string source;
  friend bool operator==(const GxAuthorChoice&, const GxAuthorChoice&) = default;
};

struct GxEquationRecord {
  std::int32_t variableNumber = 0;
  std::string guid;
  // Declared order: (male, 0), (male, 2), (male, 1), (male, 3), then female alike.
  std::array<std::string, 8> equations;
  std::string source;
  friend bool operator==(const GxEquationRecord&, const GxEquationRecord&) = default;
};

struct GxAuthor {
  std::string name;
  std::string guid;
  bool flag = false;
  std::string source;
  ReferenceRange referenceRange;
  std::vector<GxEquationRecord> equations;
  friend bool operator==(const GxAuthor&, const GxAuthor&) = default;
};

struct GxOptions {
  std::string guid;
  // vco2, trueGas, perKilogram, mets, oxygenPulse, veVo2, veVco2, obesityRuleOff
  std::array<bool, 8> flags = {true, true, true, true, true, true, true, true};
  AgeRanges ageRanges = kUnusedAgeRanges;
  std::int32_t mvvMethod = 0;
  // vco2Factor, maleBmiLimit, femaleBmiLimit, gasFactor, fev1Factor
  std::array<double, 5> factors = {0, 0, 0, 0, 0};
  friend bool operator==(const GxOptions&, const GxOptions&) = default;
};

struct GxSet {
  std::string name;
  std::string guid;
  bool flag = false;
  std::string source;
  GxOptions options;
  std::vector<GxAuthorChoice> authorChoices;
  friend bool operator==(const GxSet&, const GxSet&) = default;
};

struct PfSetFile {
  PfSet set;
  std::vector<PfAuthor> authors;
  friend bool operator==(const PfSetFile&, const PfSetFile&) = default;
};

struct GxSetFile {
  GxSet set;
  std::vector<GxAuthor> authors;
  friend bool operator==(const GxSetFile&, const GxSetFile&) = default;
};

struct CatalogueVariable {
  std::int32_t variableNumber = -1;
  std::string name;
  std::int32_t testType = 0;
  std::int32_t decimals = 0;
  std::string unit;              // text 2
  std::string conventionalUnit;  // text 4
  std::string source;
  std::string text5, text6;
  double value1 = 0;
  bool flag1 = false;
  std::array<double, 9> values{};
  std::array<bool, 3> flags{};
  // [low, high] a measured value must lie in, in the unit above; none: any finite value.
  std::optional<std::array<double, 2>> plausibleRange;
  friend bool operator==(const CatalogueVariable&, const CatalogueVariable&) = default;
};

struct VariableCatalogue {
  std::int32_t variableSet = 0;  // KPLVariablesCollection::kPFVariables or kGXVariables
  std::vector<CatalogueVariable> variables;
  friend bool operator==(const VariableCatalogue&, const VariableCatalogue&) = default;
};

using ContentFile = std::variant<PfSetFile, GxSetFile, VariableCatalogue>;

// One problem of a file, at a JSON path ("authors[0].equations[3].guid").
struct Problem {
  std::string where;
  std::string what;
  friend bool operator==(const Problem&, const Problem&) = default;
};

// Answers "" when an equation text, its names already replaced by numbers,
// parses; otherwise why not. Without a checker only names are checked.
using FormulaChecker = std::function<std::string(std::string_view formula)>;

// Reads and checks one content file. Nothing is returned when there is any
// problem; `problems` then lists every one found.
[[nodiscard]] std::optional<ContentFile> ReadContent(const nlohmann::json& document, const FormulaChecker& checker,
                                                     std::vector<Problem>& problems);
// Parses the text first; a syntax error is one problem at "".
[[nodiscard]] std::optional<ContentFile> ReadContentText(std::string_view text, const FormulaChecker& checker,
                                                         std::vector<Problem>& problems);

// Writes a file with every field, in the format's field order.
[[nodiscard]] nlohmann::ordered_json WriteContent(const ContentFile& content);

// Checks one equation text of a PF (`gx` false) or GX author: its names are
// replaced by 1 and the checker is asked. "" when it is fine. The tokens of
// `splineTables` are names beside the built-in tables' ones.
[[nodiscard]] std::string CheckEquation(std::string_view text, bool gx, const FormulaChecker& checker,
                                        const std::vector<KPLSplineTableDescription>& splineTables = {});

// The built-in spline tables, then a set's own: the list its calculator reads.
[[nodiscard]] std::vector<const KPLSplineTableDescription*> SplineTableList(
    const std::vector<KPLSplineTableDescription>& setTables);

// A set's spline tables as the format writes them ("splineTables"), and read
// back with the format's checks, problems at paths under `path`.
[[nodiscard]] nlohmann::ordered_json WriteSplineTables(const std::vector<KPLSplineTableDescription>& tables);
[[nodiscard]] std::optional<std::vector<KPLSplineTableDescription>> ReadSplineTables(
    const nlohmann::json& value, const std::string& path, std::vector<Problem>& problems);

// Maps a GX file's age-group index to the record's declared text index.
[[nodiscard]] constexpr int GxDeclaredIndex(int sex, int ageGroup) {
  constexpr int kOrder[4] = {0, 2, 1, 3};
  return 4 * (sex - 1) + kOrder[ageGroup];
}

}  // namespace kplstore
