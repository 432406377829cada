// Reading and checking content files: every problem is found, with its place.
#include "KPLSqliteStore/StoreContent.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KPLPredicted/KplFormula.h"

namespace {

using nlohmann::json;
using kplstore::Problem;

// Formulas that evaluate pass. So do formulas that fail only by division by zero or a domain
// error, because these are value problems rather than text problems ("1/0" below passes for this
// reason). Any other error is described.
kplstore::FormulaChecker Checker() {
  return [](std::string_view formula) -> std::string {
    auto r = EvaluateFormula(formula);
    if (r.ok() || r.error == KplFormulaError::kDivisionByZero || r.error == KplFormulaError::kDomain) return {};
    return DescribeFormulaError(r, formula);
  };
}

// A braced GUID in upper case, the only form the reader accepts; the lower-case case below relies
// on this.
constexpr const char* kAuthor = "{11111111-2222-3333-4444-555555555555}";

// A small valid PF file: one author with a predicted and an SD record for FVC.
json ValidPf() {
  // Only the first age group of race group 0 has texts. The female text starts with "=", and the
  // read test shows that sign is kept as written.
  json texts = {{"male", {"0.0443*HEIGHTCM-0.026*AGE-2.89", "", ""}}, {"female", {"=0.0395*HEIGHTCM-0.025*AGE-2.6", "", ""}}};
  // Race groups without equations still need all six texts, all empty.
  json empty = {{"male", {"", "", ""}}, {"female", {"", "", ""}}};
  json groups = {{"raceGroup0", texts}, {"raceGroup1", empty}, {"raceGroup2", empty}, {"raceGroup3", empty}};
  return {{"format", "kplpredicted-predset"},
          {"version", 1},
          {"kind", "pf"},
          {"predSet",
           {{"name", "Test"},
            {"guid", "{AAAAAAAA-0000-0000-0000-000000000001}"},
            {"ageGroups",
             {{"guid", "{AAAAAAAA-0000-0000-0000-000000000002}"},
              {"vcUsesFvcEquation", true},
              {"ageRanges", {{18, 120}, {-1, -1}, {-1, -1}}}}},
            {"authorChoices",
             {{{"variableNumber", 2},
               {"authorNames", {{"male", {"A", "", ""}}, {"female", {"A", "", ""}}}},
               {"authorGuids", {{"male", {kAuthor, "", ""}}, {"female", {kAuthor, "", ""}}}}}}},
            {"raceCorrections", {{{"variableNumber", 2}, {"factors", {1.0, 0.88, 1.0, 0.94}}}}}}},
          {"authors",
           {{{"name", "A"},
             {"guid", kAuthor},
             {"equations",
              {{{"variableNumber", 2}, {"kind", 0}, {"guid", "{AAAAAAAA-0000-0000-0000-000000000003}"}, {"equations", groups}},
               {{"variableNumber", 2}, {"kind", 1}, {"guid", "{AAAAAAAA-0000-0000-0000-000000000004}"},
                {"equations", {{"raceGroup0", {{"male", {"0.61", "", ""}}, {"female", {"0.52", "", ""}}}},
                               {"raceGroup1", empty}, {"raceGroup2", empty}, {"raceGroup3", empty}}}}}}}}}};
}

TEST(StoreContent, ReadsAValidFileIntoRecordOrder) {
  std::vector<Problem> problems;
  auto content = kplstore::ReadContent(ValidPf(), Checker(), problems);
  ASSERT_TRUE(content) << (problems.empty() ? "" : problems[0].where + ": " + problems[0].what);
  const auto& file = std::get<kplstore::PfSetFile>(*content);
  EXPECT_EQ(file.set.ageRanges[0], (std::array<std::int32_t, 2>{18, 120}));
  // Author choices are flattened as male 0..2 then female 3..5. So female age group 0 is index 3.
  EXPECT_EQ(file.set.authorChoices[0].authorGuids[3], kAuthor) << "female age group 0 is combination 3";
  EXPECT_EQ(file.set.raceCorrections[0].factors[1], 0.88);
  const auto& author = file.authors[0];
  // The file gives no singleEquation, yet the field reads true.
  EXPECT_TRUE(author.singleEquation) << "defaults apply to optional fields";
  // Texts are flattened by race group g, sex s (1 male, 2 female) and age group a. Female in race
  // group 0, age group 0 gives 6·0 + 3·1 + 0 = 3.
  EXPECT_EQ(author.equations[0].equations[3], "=0.0395*HEIGHTCM-0.025*AGE-2.6") << "text 6g + 3(s-1) + a";
  EXPECT_EQ(author.equations[1].kind, 1);
}

// Two records of kinds 2 and 3 are added together, since an L record needs its S record. A
// reference range is added that gives only ageLower and heightUpper.
TEST(StoreContent, ReadsAndWritesLmsRecordsAndReferenceRanges) {
  json doc = ValidPf();
  doc["authors"][0]["referenceRange"] = {{"ageLower", 8}, {"heightUpper", 195.5}};
  // The kind-1 record is copied twice. Each copy gets a new kind and its own GUID, so no record
  // repeats a variable and kind.
  json l = doc["authors"][0]["equations"][1];
  l["kind"] = 2;
  l["guid"] = "{AAAAAAAA-0000-0000-0000-000000000005}";
  json s = l;
  s["kind"] = 3;
  s["guid"] = "{AAAAAAAA-0000-0000-0000-000000000006}";
  doc["authors"][0]["equations"].push_back(l);
  doc["authors"][0]["equations"].push_back(s);
  std::vector<Problem> problems;
  auto content = kplstore::ReadContent(doc, Checker(), problems);
  ASSERT_TRUE(content) << (problems.empty() ? "" : problems[0].where + ": " + problems[0].what);
  const auto& author = std::get<kplstore::PfSetFile>(*content).authors[0];
  EXPECT_EQ(author.referenceRange.ageLower, 8);
  // Bounds the file leaves out read as empty optionals, not as zero.
  EXPECT_FALSE(author.referenceRange.ageUpper);
  EXPECT_FALSE(author.referenceRange.heightLower);
  EXPECT_EQ(author.referenceRange.heightUpper, 195.5);
  ASSERT_EQ(author.equations.size(), 4u);
  EXPECT_EQ(author.equations[2].kind, 2);
  EXPECT_EQ(author.equations[3].kind, 3);

  // Written back: the range holds only the bounds given; without one, no field.
  const auto written = kplstore::WriteContent(*content);
  // Only the two given bounds are written, in this exact compact form.
  EXPECT_EQ(written["authors"][0]["referenceRange"].dump(), R"({"ageLower":8,"heightUpper":195.5})");
  std::vector<Problem> again;
  // Writing, dumping and parsing again must give a file equal to the first read.
  auto reread = kplstore::ReadContent(json::parse(written.dump()), Checker(), again);
  ASSERT_TRUE(reread);
  EXPECT_EQ(std::get<kplstore::PfSetFile>(*reread), std::get<kplstore::PfSetFile>(*content));
  // A file read without a range writes no referenceRange key at all.
  auto plain = kplstore::ReadContent(ValidPf(), Checker(), again);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(kplstore::WriteContent(*plain)["authors"][0].contains("referenceRange"));
}

// Each case spoils one field of a fresh ValidPf. The read must fail, and the list must contain the
// exact expected place and message. Other problems may be reported beside it.
TEST(StoreContent, ReportsEveryProblemWithItsPlace) {
  struct Case {
    const char* label;
    std::function<void(json&)> spoil;
    Problem expected;
  } cases[] = {
      {"unknown field", [](json& j) { j["predSet"]["colour"] = "red"; }, {"predSet.colour", "unknown field"}},
      {"missing field", [](json& j) { j["predSet"].erase("guid"); }, {"predSet.guid", "is missing"}},
      {"lower-case GUID", [](json& j) { j["authors"][0]["equations"][0]["guid"] = "{aaaaaaaa-0000-0000-0000-000000000003}"; },
       {"authors[0].equations[0].guid",
        "\"{aaaaaaaa-0000-0000-0000-000000000003}\" is not a GUID of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in upper case"}},
      {"empty author name", [](json& j) { j["authors"][0]["name"] = ""; }, {"authors[0].name", "empty author name (error code 1)"}},
      {"duplicate record", [](json& j) { j["authors"][0]["equations"][1]["kind"] = 0; },
       {"authors[0].equations[1]", "duplicate equation record for variable 2 kind 0 (error code 3; first at [0])"}},
      {"choice names no author", [](json& j) { j["predSet"]["authorChoices"][0]["authorGuids"]["female"][0] = "{11111111-2222-3333-4444-555555555556}"; },
       {"predSet.authorChoices[0].authorGuids.female[0]", "Can't find Pred Author GUID: {11111111-2222-3333-4444-555555555556}."}},
      {"name without GUID", [](json& j) { j["predSet"]["authorChoices"][0]["authorNames"]["male"][1] = "A"; },
       {"predSet.authorChoices[0].authorGuids.male[1]", "an author name needs its GUID and a GUID its name"}},
      {"unparsable equation", [](json& j) { j["authors"][0]["equations"][0]["equations"]["raceGroup0"]["male"][0] = "(0.04*HEIGHTCM"; },
       {"authors[0].equations[0].equations.raceGroup0.male[0]", "equation does not parse: unbalanced parentheses at offset 0: ("}},
      {"unknown name", [](json& j) { j["authors"][0]["equations"][0]["equations"]["raceGroup0"]["male"][0] = "0.04*HEIGHT"; },
       {"authors[0].equations[0].equations.raceGroup0.male[0]", "unknown name HEIGHT"}},
      {"three factors", [](json& j) { j["predSet"]["raceCorrections"][0]["factors"] = {1.0, 1.0, 1.0}; },
       {"predSet.raceCorrections[0].factors", "must hold 4 elements, not 3"}},
      {"negative race factor", [](json& j) { j["predSet"]["raceCorrections"][0]["factors"][1] = -1.0; },
       {"predSet.raceCorrections[0].factors[1]", "race factor -1 is outside 0.5 to 1.5"}},
      {"huge race factor", [](json& j) { j["predSet"]["raceCorrections"][0]["factors"][3] = 1e308; },
       {"predSet.raceCorrections[0].factors[3]", "race factor 1e+308 is outside 0.5 to 1.5"}},
      {"kind out of range", [](json& j) { j["authors"][0]["equations"][1]["kind"] = 4; },
       {"authors[0].equations[1].kind", "4 is outside 0 to 3"}},
      {"L without S", [](json& j) { j["authors"][0]["equations"][1]["kind"] = 2; },
       {"authors[0].equations[1]", "an L record for variable 2 needs its S record (kinds 2 and 3 go together)"}},
      {"reversed age range", [](json& j) { j["authors"][0]["referenceRange"] = {{"ageLower", 80}, {"ageUpper", 8}}; },
       {"authors[0].referenceRange", "ageLower is above ageUpper"}},
      {"fractional age bound", [](json& j) { j["authors"][0]["referenceRange"] = {{"ageLower", 7.5}}; },
       {"authors[0].referenceRange.ageLower", "must be a whole number"}},
      {"negative height bound", [](json& j) { j["authors"][0]["referenceRange"] = {{"heightLower", -1}}; },
       {"authors[0].referenceRange.heightLower", "must be above 0 and at most 300 cm"}},
      {"empty range", [](json& j) { j["authors"][0]["referenceRange"] = json::object(); },
       {"authors[0].referenceRange", "must hold at least one of ageLower, ageUpper, heightLower, heightUpper"}},
      {"misspelt bound", [](json& j) { j["authors"][0]["referenceRange"] = {{"ageMax", 80}}; },
       {"authors[0].referenceRange.ageMax", "unknown field"}},
      {"newer version", [](json& j) { j["version"] = 2; },
       {"version", "version 2 is not supported (this program reads version 1)"}},
      {"wrong kind", [](json& j) { j["kind"] = "ex"; }, {"kind", "\"ex\" must be \"pf\" or \"gx\""}},
      {"NUL in a set name", [](json& j) { j["predSet"]["name"] = std::string("Te\0st", 5); },
       {"predSet.name", "a name must not hold a NUL character (\\u0000)"}},
      {"long set name", [](json& j) { j["predSet"]["name"] = std::string(kplstore::kSetNameLimit + 1, 'S'); },
       {"predSet.name", "a name of 50 bytes is longer than the limit of 49 bytes"}},
      {"long author name", [](json& j) { j["authors"][0]["name"] = std::string(kplstore::kAuthorNameLimit + 1, 'A'); },
       {"authors[0].name", "a name of 101 bytes is longer than the limit of 100 bytes"}},
      {"NUL in a chosen name",
       [](json& j) { j["predSet"]["authorChoices"][0]["authorNames"]["female"][0] = std::string("A\0", 2); },
       {"predSet.authorChoices[0].authorNames.female[0]", "a name must not hold a NUL character (\\u0000)"}},
  };
  // Every case starts from its own copy of ValidPf, so spoils never add up.
  for (const auto& c : cases) {
    json doc = ValidPf();
    c.spoil(doc);
    std::vector<Problem> problems;
    EXPECT_FALSE(kplstore::ReadContent(doc, Checker(), problems)) << c.label;
    ASSERT_FALSE(problems.empty()) << c.label;
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.expected), problems.end())
        << c.label << ": first problem was " << problems[0].where << ": " << problems[0].what;
  }
  // Names exactly at both limits must still read, bounding the over-limit cases from below.
  json longest = ValidPf();
  longest["predSet"]["name"] = std::string(kplstore::kSetNameLimit, 'S');
  longest["authors"][0]["name"] = std::string(kplstore::kAuthorNameLimit, 'A');
  std::vector<Problem> problems;
  EXPECT_TRUE(kplstore::ReadContent(longest, Checker(), problems)) << "names at the limits are read";
}

// ValidPf with a described GLI Global 2022 FEV1 table and a male FVC
// equation that reads it.
json WithSplineTable() {
  // The table adds the tokens GLIG_M_SPLINE_FEV1 and GLIG_S_SPLINE_FEV1 for formulas to use. Its
  // columns are 2–4 for males and 5–7 for females, all below the limit of 20.
  json doc = ValidPf();
  doc["predSet"]["splineTables"] = json::array(
      {{{"name", "GLI Global 2022"},
        {"file", "GLIGlobal2022.cfg"},
        {"tokenPrefix", "GLIG_"},
        {"ages", {3.0, 95.0}},
        {"columnLimit", 20},
        {"variables",
         {{{"mToken", "GLIG_M_SPLINE_FEV1"},
           {"sToken", "GLIG_S_SPLINE_FEV1"},
           {"columns", {{"male", {2, 3, 4}}, {"female", {5, 6, 7}}}}}}},
        {"raceAsEntered", false}}});
  // The male text of race group 0, age group 0 now reads the table's M token. It parses only while
  // the table is described.
  doc["authors"][0]["equations"][0]["equations"]["raceGroup0"]["male"][0] =
      "EXP(-11.399108+2.462664*LN(HEIGHTCM)-0.011394*LN(AGE)+GLIG_M_SPLINE_FEV1)";
  return doc;
}

TEST(StoreContent, ReadsChecksAndWritesBackSplineTables) {
  std::vector<Problem> problems;
  auto content = kplstore::ReadContent(WithSplineTable(), Checker(), problems);
  ASSERT_TRUE(content) << (problems.empty() ? "" : problems[0].where + ": " + problems[0].what);
  // columns[1] is the female triple.
  const auto& tables = std::get<kplstore::PfSetFile>(*content).set.splineTables;
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].variables[0].columns[1], (std::array<std::int32_t, 3>{5, 6, 7}));
  // maximumAge comes from the second element of "ages".
  EXPECT_EQ(tables[0].maximumAge, 95.0);
  // Three entries, with the set's one table last, puts two built-in tables ahead of it.
  const auto list = kplstore::SplineTableList(tables);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], &KPLSplineTableDescription::Gli2012()) << "the built-in tables come first";
  EXPECT_EQ(list[2], &tables[0]);

  // Written, read and written again: the same text; a set without tables writes none.
  const std::string written = kplstore::WriteContent(*content).dump(2);
  auto reread = kplstore::ReadContentText(written, Checker(), problems);
  ASSERT_TRUE(reread);
  EXPECT_EQ(kplstore::WriteContent(*reread).dump(2), written);
  auto plain = kplstore::ReadContent(ValidPf(), Checker(), problems);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(kplstore::WriteContent(*plain)["predSet"].contains("splineTables"));

  struct Case {
    const char* label;
    std::function<void(json&)> spoil;
    Problem expected;
  } cases[] = {
      {"token of no table", [](json& j) { j["predSet"].erase("splineTables"); },
       {"authors[0].equations[0].equations.raceGroup0.male[0]", "unknown name GLIG_M_SPLINE_FEV1"}},
      {"not an array", [](json& j) { j["predSet"]["splineTables"] = json::object(); },
       {"predSet.splineTables", "must be an array"}},
      {"seven tables",
       [](json& j) {
         // One table plus six copies makes 7, one above the limit of 6.
         const json first = j["predSet"]["splineTables"][0];
         for (int k = 0; k < 6; ++k) j["predSet"]["splineTables"].push_back(first);
       },
       {"predSet.splineTables", "7 tables are more than the 6 a set may describe"}},
      {"column limit as text", [](json& j) { j["predSet"]["splineTables"][0]["columnLimit"] = "20"; },
       {"predSet.splineTables[0].columnLimit", "must be a whole number"}},
      {"file in a folder", [](json& j) { j["predSet"]["splineTables"][0]["file"] = "../GLI2012.cfg"; },
       {"predSet.splineTables[0].file", "\"../GLI2012.cfg\" must be a file name under Cfg, without a folder or \"..\""}},
      {"reversed ages", [](json& j) { j["predSet"]["splineTables"][0]["ages"] = {95, 3}; },
       {"predSet.splineTables[0].ages", "must be [lowest, highest] years with 0 <= lowest < highest <= 150"}},
      {"column 1 is the age", [](json& j) { j["predSet"]["splineTables"][0]["variables"][0]["columns"]["male"][1] = 1; },
       {"predSet.splineTables[0].variables[0].columns.male[1]", "column 1 must be at least 2 and below the column limit 20"}},
      {"column at the limit", [](json& j) { j["predSet"]["splineTables"][0]["variables"][0]["columns"]["female"][2] = 20; },
       {"predSet.splineTables[0].variables[0].columns.female[2]", "column 20 must be at least 2 and below the column limit 20"}},
      {"token without the prefix", [](json& j) { j["predSet"]["splineTables"][0]["variables"][0]["sToken"] = "S_SPLINE_FEV1"; },
       {"predSet.splineTables[0].variables[0].sToken", "S_SPLINE_FEV1 does not start with the table's prefix GLIG_"}},
      {"prefix inside a built-in one", [](json& j) { j["predSet"]["splineTables"][0]["tokenPrefix"] = "LI_"; },
       {"predSet.splineTables[0].tokenPrefix", "\"LI_\" and the prefix \"GLI_\" of the GLI 2012 table occur in one another"}},
      {"prefix inside a built-in token", [](json& j) { j["predSet"]["splineTables"][0]["tokenPrefix"] = "SPLINE_F"; },
       {"predSet.splineTables[0].tokenPrefix", "\"SPLINE_F\" occurs inside the token GLI_M_SPLINE_FEV1 of the GLI 2012 table"}},
      {"duplicate token", [](json& j) { j["predSet"]["splineTables"][0]["variables"][0]["lToken"] = "GLIG_M_SPLINE_FEV1"; },
       {"predSet.splineTables[0].variables[0].lToken", "the token GLIG_M_SPLINE_FEV1 is given twice (first at predSet.splineTables[0].variables[0].mToken)"}},
      // Names are replaced as text: a token holding another name would be cut apart.
      {"token holding a calculator name", [](json& j) { j["predSet"]["splineTables"][0]["variables"][0]["sToken"] = "GLIG_S_SPLINE_VA"; },
       {"predSet.splineTables[0].variables[0].sToken", "GLIG_S_SPLINE_VA holds VA, a name the calculator replaces before the tables"}},
      {"token holding another token",
       [](json& j) {
         // A second variable whose tokens contain the first variable's tokens. It is reported at
         // the longer token, variables[1].mToken.
         auto& t = j["predSet"]["splineTables"][0];
         json v = t["variables"][0];
         v["mToken"] = "GLIG_M_SPLINE_FEV1FVC";
         v["sToken"] = "GLIG_S_SPLINE_FEV1FVC";
         t["variables"].push_back(v);
       },
       {"predSet.splineTables[0].variables[1].mToken", "GLIG_M_SPLINE_FEV1FVC holds the token GLIG_M_SPLINE_FEV1: name one of them otherwise"}},
      {"too many tokens",
       [](json& j) {
         // There are 8 variables (1 plus 7 added) at 3 tokens each, which is 24. Adding 9 race
         // terms gives 33, one above the limit of 32.
         auto& t = j["predSet"]["splineTables"][0];
         for (int k = 0; k < 9; ++k) t["raceTerms"].push_back({{"token", "GLIG_R" + std::to_string(k)}, {"races", {2}}});
         for (int k = 1; k < 8; ++k) {
           json v = t["variables"][0];
           v["mToken"] = "GLIG_M" + std::to_string(k);
           v["sToken"] = "GLIG_S" + std::to_string(k);
           t["variables"].push_back(v);
         }
       },
       {"predSet.splineTables[0]", "33 tokens (3 per variable and the race terms) are more than 32"}},
  };
  for (const auto& c : cases) {
    json doc = WithSplineTable();
    c.spoil(doc);
    std::vector<Problem> found;
    EXPECT_FALSE(kplstore::ReadContent(doc, Checker(), found)) << c.label;
    EXPECT_NE(std::find(found.begin(), found.end(), c.expected), found.end())
        << c.label << ": first problem was " << (found.empty() ? "none" : found[0].where + ": " + found[0].what);
  }
}

// The gx flag selects the name set. The GX name VO2_BIKE passes in a GX text but fails in a PF
// text. An empty text and "Caucasian" pass. "1/0" passes because Checker ignores division by zero.
TEST(StoreContent, AcceptsTheTextsTheCalculatorsUnderstand) {
  const struct {
    const char* text;
    bool gx;
    bool ok;
  } cases[] = {
      {"", false, true},
      {"Caucasian", false, true},  // asks for the race-1 text
      {"EXP(-10.342+2.2196*LN(HEIGHTCM)-0.1589*AFRICAN_AMERICAN+GLI_M_SPLINE_FEV1)", false, true},
      {"GLI_L_SPLINE_FEF75*2", false, true},
      {"((AGE+25+ABS(AGE-25))/2)", false, true},
      {"0.0000529*AGEADJUST^2", false, true},
      {"PREDICTED FEV1*40", true, true},
      {"VO2_BIKE*1.11", true, true},
      {"VO2_BIKE*1.11", false, false},  // a GX name in a PF text
      {"HEIGHTCM)", false, false},
      {"1/0", false, true},  // a value problem, not a text problem
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kplstore::CheckEquation(c.text, c.gx, Checker()).empty(), c.ok) << c.text;
  }
}

// Broken JSON stops the read at once with exactly one problem, rather than one per missing field.
TEST(StoreContent, SyntaxErrorsOfJsonAreOneProblem) {
  std::vector<Problem> problems;
  EXPECT_FALSE(kplstore::ReadContentText("{\"format\": ", Checker(), problems));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].what.find("not valid JSON"), std::string::npos);
}

TEST(StoreContent, APlausibleRangeIsTwoOrderedNumbersAndIsWrittenBack) {
  // The lambda builds a one-variable catalogue, adding plausibleRange only when the argument is
  // not null.
  const auto catalogue = [](json range) {
    json v = {{"variableNumber", 2}, {"name", "FVC"}, {"testType", 1}, {"decimals", 2}, {"unit", "L"}};
    if (!range.is_null()) v["plausibleRange"] = range;
    return json{{"format", "kplpredicted-variables"}, {"version", 1}, {"variableSet", 254}, {"variables", {v}}};
  };
  std::vector<Problem> problems;
  // The pair is read in order as low and high, and written back unchanged.
  const auto read = kplstore::ReadContent(catalogue({0.05, 12}), Checker(), problems);
  ASSERT_TRUE(read) << problems[0].what;
  const auto& variable = std::get<kplstore::VariableCatalogue>(*read).variables[0];
  EXPECT_EQ(variable.plausibleRange, (std::array<double, 2>{0.05, 12}));
  EXPECT_EQ(kplstore::WriteContent(*read)["variables"][0]["plausibleRange"], json({0.05, 12}));
  // With no range the optional is empty and no key is written.
  const auto none = kplstore::ReadContent(catalogue(nullptr), Checker(), problems);
  ASSERT_TRUE(none);
  EXPECT_FALSE(std::get<kplstore::VariableCatalogue>(*none).variables[0].plausibleRange);
  EXPECT_FALSE(kplstore::WriteContent(*none)["variables"][0].contains("plausibleRange"));

  // A reversed pair, a wrong length and a non-number element are each refused. A bad element is
  // reported at its own index.
  const struct {
    json range;
    Problem expected;
  } refused[] = {
      {{12, 0.05}, {"variables[0].plausibleRange", "the low end lies above the high end"}},
      {{0.05}, {"variables[0].plausibleRange", "must hold 2 elements, not 1"}},
      {{0, "12"}, {"variables[0].plausibleRange[1]", "must be a number"}},
  };
  for (const auto& c : refused) {
    // The same list is reused, so it is cleared before each case.
    problems.clear();
    EXPECT_FALSE(kplstore::ReadContent(catalogue(c.range), Checker(), problems)) << c.range;
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.expected), problems.end())
        << c.range << ": " << (problems.empty() ? "" : problems[0].where + ": " + problems[0].what);
  }
}

}  // namespace
