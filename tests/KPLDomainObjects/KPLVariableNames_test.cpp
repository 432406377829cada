// Variables by name: plain, in any case, with the test's name in front, a
// name several variables share, and names that find nothing, on a small
// catalogue shaped like the stored one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KPLDomainObjects/KPLVariableNames.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"

namespace {

using Match = KPLVariableNames::Match;

KPLVariableNames Catalogue() {
  return KPLVariableNames({
      {2, "FVC", 1, "L", std::array<double, 2>{0.05, 12}},
      {4, "FEV1", 1, "L", std::array<double, 2>{0.05, 12}},
      {9, "FEV1/FVC", 1, "%", std::array<double, 2>{0, 100}},
      {23, "PEF", 1, "L/s", std::nullopt},
      {102, "DLCO", 4, "mmol/min/kPa", std::nullopt},
      {112, "TLC (single breath)", 4, "L", std::nullopt},
      {60, "FRC", 5, "L", std::nullopt},
      {62, "TLC", 5, "L", std::nullopt},
      {75, "TGV (FRC pleth)", 16, "L", std::nullopt},
      {77, "TLC", 16, "L", std::nullopt},
      {79, "TGV - FRC", 16, "L", std::nullopt},
      {298, "PEF (diary)", 27, "L/min", std::nullopt},
      {2, "FVC again", 1, "L", std::nullopt},  // a number given twice keeps its first entry
  });
}

TEST(KPLVariableNames, FindsEachVariableByItsNamesAndNumber) {
  const KPLVariableNames names = Catalogue();
  const struct {
    const char* text;
    std::int32_t testType;
    std::int32_t variable;  // 0: found none
  } cases[] = {
      {"FVC", 0, 2},
      {"fev1/fvc", 0, 9},                // any case
      {"  FEV1 ", 0, 4},                 // blanks around
      {"4", 0, 4},                       // a number
      {"2", 0, 2},                       // the first entry of a number given twice
      {"Pleth - TLC", 0, 77},            // as the grid labels it
      {"pleth   tlc", 0, 77},            // the short form, blanks as one
      {"FRC (N2) - TLC", 0, 62},
      {"N2 TLC", 0, 62},                 // the short form in the test's parentheses
      {"DLCO TLC", 0, 112},              // an alias with the test's name
      {"TLC (single breath)", 0, 112},
      {"Pleth FRC", 0, 75},              // the body box's FRC is its TGV
      {"TGV - FRC", 0, 79},              // a name that holds " - " itself
      {"PEF", 0, 23},                    // "PEF (diary)" does not answer to PEF
      {"TLC", 16, 77},                   // within one test the name is that test's
      {"TLC", 4, 112},
      {"FVC", 4, 0},                     // not a variable of that test
      {"4", 5, 0},
      {"FVC again", 0, 0},               // the dropped entry
      {"FCV", 0, 0},
      {"", 0, 0},
      {"99", 0, 0},
      {"-2", 0, 0},
      {"Pleth-TLC", 0, 0},               // only the forms above
  };
  for (const auto& c : cases) {
    const auto lookup = names.Find(c.text, c.testType);
    if (c.variable == 0) {
      EXPECT_FALSE(lookup.ok()) << c.text;
    } else {
      ASSERT_TRUE(lookup.ok()) << c.text;
      EXPECT_EQ(lookup.variable->variableNumber, c.variable) << c.text;
    }
  }
  EXPECT_EQ(names.Find(std::string(200, 'F')).match, Match::kUnknown) << "longer than any name";
}

TEST(KPLVariableNames, ASharedNameFindsNoneAndListsTheChoices) {
  const KPLVariableNames names = Catalogue();
  const struct {
    const char* text;
    std::vector<std::int32_t> choices;
    const char* refusal;
  } cases[] = {
      {"TLC", {112, 62, 77},
       "\"TLC\" stands for several variables; give one of TLC (single breath) (or 112), FRC (N2) - TLC (or 62), "
       "Pleth - TLC (or 77)"},
      {"frc", {60, 75},
       "\"frc\" stands for several variables; give one of FRC (N2) - FRC (or 60), TGV (FRC pleth) (or 75)"},
  };
  for (const auto& c : cases) {
    const auto lookup = names.Find(c.text);
    EXPECT_EQ(lookup.match, Match::kAmbiguous) << c.text;
    std::vector<std::int32_t> found;
    for (const auto* v : lookup.choices) found.push_back(v->variableNumber);
    EXPECT_EQ(found, c.choices) << c.text;
    EXPECT_EQ(names.Refusal(c.text, lookup), c.refusal);
  }
}

TEST(KPLVariableNames, AnUnknownNameIsRefusedWithTheNearestOrAnExample) {
  const KPLVariableNames names = Catalogue();
  const struct {
    const char* text;
    const char* refusal;
  } cases[] = {
      {"FCV", "\"FCV\" is not a variable name or number; did you mean FVC (or 2)?"},
      {"DLC0", "\"DLC0\" is not a variable name or number; did you mean DLCO (or 102)?"},
      {"TCL",
       "\"TCL\" is not a variable name or number; did you mean TLC? \"TLC\" stands for several variables; give one of "
       "TLC (single breath) (or 112), FRC (N2) - TLC (or 62), Pleth - TLC (or 77)"},
      {"shoeSize", "\"shoeSize\" is not a variable name or number (FVC (or 2), say)"},
  };
  for (const auto& c : cases) EXPECT_EQ(names.Refusal(c.text, names.Find(c.text)), c.refusal);
  EXPECT_EQ(KPLVariableNames().Refusal("FVC", {}), "\"FVC\" is not a variable name or number");
}

TEST(KPLVariableNames, UniqueNamesFindTheirVariable) {
  const KPLVariableNames names = Catalogue();
  for (const auto& v : names.Variables()) {
    const auto lookup = names.Find(names.UniqueName(v));
    ASSERT_TRUE(lookup.ok()) << names.UniqueName(v);
    EXPECT_EQ(lookup.variable, &v) << names.UniqueName(v);
  }
  EXPECT_EQ(names.UniqueName(*names.ByNumber(77)), "Pleth - TLC");
  EXPECT_EQ(names.UniqueName(*names.ByNumber(2)), "FVC");
  // A name the test cannot tell apart from another of its own is given by number.
  const KPLVariableNames twins({{1, "X", 1, "", std::nullopt}, {3, "X", 1, "", std::nullopt}});
  EXPECT_EQ(twins.UniqueName(*twins.ByNumber(3)), "3");
  EXPECT_EQ(twins.Refusal("X", twins.Find("X")), "\"X\" stands for several variables; give one of 1, 3");
}

TEST(KPLVariableNames, LoadedRecordsGiveNamesAndUnits) {
  KPLVariablesCollection collection;
  KPLVariable fvc;
  fvc.variableNumber = 2;
  fvc.name = "FVC";
  fvc.testType = 1;
  fvc.text2 = "L";
  collection.Append(fvc);
  const KPLVariableNames names = KPLVariableNames::Of(collection);
  const auto lookup = names.Find("fvc");
  ASSERT_TRUE(lookup.ok());
  EXPECT_EQ(lookup.variable->unit, "L");
  EXPECT_FALSE(lookup.variable->plausibleRange);
}

}  // namespace
