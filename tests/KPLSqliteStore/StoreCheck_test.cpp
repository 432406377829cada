// The store check and the store's creation: a sound store has no problems,
// each kind of damage is named, and creating never half replaces a file.
#include "KPLSqliteStore/StoreCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "KPLPlatform/SqliteDb.h"
#include "KPLPredicted/KPLEquationTrial.h"
#include "KPLPredicted/KplFormula.h"
#include "KPLSqliteStore/DefaultContent.h"
#include "KPLSqliteStore/StoreCreate.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::TempDir;

// Each built-in text is read with no formula checker (nullptr). A file that fails to read is
// recorded as a test failure under its name and left out of the result.
std::vector<kplstore::ContentFile> DefaultFiles() {
  std::vector<kplstore::ContentFile> files;
  for (const auto& f : kplstore::DefaultContent()) {
    std::vector<kplstore::Problem> problems;
    auto content = kplstore::ReadContentText(f.text, nullptr, problems);
    EXPECT_TRUE(content) << f.name;
    if (content) files.push_back(std::move(*content));
  }
  return files;
}

// Only syntax and unbalanced-parenthesis errors are reported; any other evaluation error returns
// "". Value errors therefore never count as store problems in these tests.
std::string ParseProblem(std::string_view formula) {
  const KplFormulaResult result = EvaluateFormula(formula);
  return result.error == KplFormulaError::kSyntax || result.error == KplFormulaError::kUnbalancedParentheses
             ? DescribeFormulaError(result, formula)
             : std::string();
}

// The command's trial: the calculators' own evaluation for a sample patient.
std::string Trial(std::string_view text, const kplstore::EquationSample& s) {
  // The sample patient is built from the sample's sex, race, age bounds and rule group. A GX
  // sample then takes the GX trial with its pediatric lower bound. A PF sample also passes the
  // variable number, race factor, author SI flag and spline tables.
  const auto patient = KPLEquationTrial::Sample(s.sex, s.race, s.lowerAge, s.upperAge, s.ruleGroup);
  return s.gx ? KPLEquationTrial::TryGx(text, patient, s.pediatricLower)
              : KPLEquationTrial::TryPf(text, s.variableNumber, patient, s.raceFactor, s.authorSI,
                                                    s.splineTables);
}

// Parses as an equation and passes the parse check, but fails once wrapped.
std::string DeepText() {
  // One level below kKplFormulaMaxDepth, so the bare text still parses. Any wrapping that adds a
  // level reaches the limit.
  const auto depth = static_cast<std::size_t>(kKplFormulaMaxDepth - 1);
  return std::string(depth, '(') + "HEIGHTCM" + std::string(depth, ')');
}

// Every line ends in "\n", so only an empty list joins to "". A comparison with "" then prints all
// problems when it fails.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

class StoreCheckTest : public ::testing::Test {
 protected:
  // Every test starts from a new store built from the default files. Overwrite is false because
  // the temporary folder is fresh.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kplstore::CreateStore(path_, DefaultFiles(), false, error)) << error;
  }
  // Damage opens the store read-write and runs raw SQL, failing the test if either step fails.
  void Damage(const std::string& sql) {
    kpl::platform::SqliteDb db;
    ASSERT_TRUE(db.Open(path_, kpl::platform::SqliteDb::Mode::kReadWrite, 1000));
    ASSERT_TRUE(db.Exec(sql)) << db.Error();
  }
  TempDir dir_;
  // Members are initialised in declaration order, so dir_ exists before path_ asks it for a file
  // name.
  std::string path_ = dir_.File("store.db");
};

TEST_F(StoreCheckTest, TheDefaultStoreHasNoProblems) {
  const auto result = kplstore::StoreCheck(path_, ParseProblem);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(Joined(result.problems), "");
}

// The trial runs twice: on each default file before it is stored, and through StoreCheck on the
// store built from those files.
TEST_F(StoreCheckTest, TheDefaultContentPassesTheTrial) {
  for (const auto& file : DefaultFiles())
    for (const auto& p : kplstore::TrialProblems(file, Trial)) ADD_FAILURE() << p.where << ": " << p.what;
  EXPECT_EQ(Joined(kplstore::StoreCheck(path_, ParseProblem, Trial).problems), "");
}

TEST_F(StoreCheckTest, AnEquationThatFailsOnceWrappedIsNamedWithItsSetAuthorVariableAndRecord) {
  auto files = DefaultFiles();
  kplstore::PfSetFile* gli = nullptr;
  for (auto& f : files)
    if (auto* pf = std::get_if<kplstore::PfSetFile>(&f); pf && pf->set.name == "GLI 2012") gli = pf;
  ASSERT_NE(gli, nullptr);
  kplstore::PfEquationRecord& record = gli->authors[0].equations[0];
  // Each sex holds three age-group texts and female comes second. So female age group 1 sits at 3
  // + 1, which is the "female[1]" in the expected place.
  record.equations[3 + 1] = DeepText();  // race group 0, female, age group 1
  // The deep text passes the parse check alone, so only the trial can report it.
  EXPECT_EQ(kplstore::CheckEquation(DeepText(), false, ParseProblem), "") << "the parse check alone passes it";
  const auto problems = kplstore::TrialProblems(*gli, Trial);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].where, "authors[0].equations[0].equations.raceGroup0.female[1]");
  const std::string expected = "PF set \"GLI 2012\", author \"" + gli->authors[0].name + "\", variable " +
                               std::to_string(record.variableNumber) + ", record " + record.guid;
  // rfind(expected, 0) returning 0 means the message starts with the set, author, variable and
  // record names.
  EXPECT_EQ(problems[0].what.rfind(expected, 0), 0u) << problems[0].what;
  EXPECT_NE(problems[0].what.find("female, age group 1, race group 0: the equation fails: formula nested too deeply"),
            std::string::npos)
      << problems[0].what;

  // The same text already in a store is found by the check.
  Damage("UPDATE equation_texts SET text = '" + DeepText() + "' WHERE rowid = (SELECT min(t.rowid) FROM "
         "equation_texts t JOIN author_choice_combinations c ON c.kind = 'pf' AND c.author_guid = t.author_guid "
         "AND c.set_name = 'Default' WHERE t.kind = 'pf' AND t.text <> '' AND t.text <> 'Caucasian')");
  // Without a trial function the check finds nothing, because the text still parses.
  EXPECT_EQ(Joined(kplstore::StoreCheck(path_, ParseProblem).problems), "") << "found only by the trial";
  EXPECT_NE(Joined(kplstore::StoreCheck(path_, ParseProblem, Trial).problems).find("formula nested too deeply"),
            std::string::npos);
}

TEST_F(StoreCheckTest, EachDamageIsNamed) {
  struct Case {
    const char* damage;
    const char* sql;
    const char* problem;
  };
  const Case cases[] = {
      {"a text that does not parse",
       "UPDATE equation_texts SET text = 'EXP((' WHERE rowid = "
       "(SELECT min(rowid) FROM equation_texts WHERE kind = 'pf' AND text <> '')",
       "equation does not parse"},
      {"a chosen PF author without texts",
       "DELETE FROM equation_texts WHERE kind = 'pf' AND author_guid = (SELECT author_guid FROM "
       "author_choice_combinations WHERE kind = 'pf' AND set_name = 'Default' AND author_guid <> '' LIMIT 1)",
       "PF set \"Default\": variable "},
      {"a chosen GX author without texts",
       "DELETE FROM equation_texts WHERE kind = 'gx' AND author_guid = (SELECT author_guid FROM "
       "author_choice_combinations WHERE kind = 'gx' AND author_guid <> '' LIMIT 1)",
       ": no equation"},
      {"a chosen variable missing from the catalogue",
       "DELETE FROM variables WHERE variable_set = 254 AND variable_number = "
       "(SELECT variable_number FROM author_choices WHERE kind = 'pf' AND set_name = 'Default' LIMIT 1)",
       "is not in the catalogue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::string error;
    // Overwrite is true, so each case starts from a fresh store and damage from earlier cases does
    // not add up.
    ASSERT_TRUE(kplstore::CreateStore(path_, DefaultFiles(), true, error)) << error;
    Damage(c.sql);
    const auto result = kplstore::StoreCheck(path_, ParseProblem);
    EXPECT_EQ(result.error, "");
    EXPECT_NE(Joined(result.problems).find(c.problem), std::string::npos) << Joined(result.problems);
  }
}

// A file that is not SQLite, and a path with no file, are reported in error with an empty problem
// list.
TEST_F(StoreCheckTest, AFileThatIsNotAStoreIsAnErrorNotAProblemList) {
  const std::string text = dir_.Write("text.db", "just text\n");
  const auto result = kplstore::StoreCheck(text, ParseProblem);
  EXPECT_NE(result.error.find("file is not a database"), std::string::npos) << result.error;
  EXPECT_TRUE(result.problems.empty());
  EXPECT_NE(kplstore::StoreCheck(dir_.File("missing.db"), ParseProblem).error, "");
}

// Without overwrite an existing store is refused with this exact message, and its bytes stay
// unchanged.
TEST_F(StoreCheckTest, CreatingReplacesOnlyWhenAskedAndNeverHalfWay) {
  const std::string before = TempDir::Read(path_);
  std::string error;
  EXPECT_FALSE(kplstore::CreateStore(path_, DefaultFiles(), false, error));
  EXPECT_EQ(error, "store " + path_ + " exists");
  EXPECT_EQ(TempDir::Read(path_), before);

  // A non-empty directory at the target cannot be replaced. The failure leaves the directory and
  // its content in place.
  const std::string folder = dir_.File("folder.db");
  std::filesystem::create_directories(folder + "/inside");
  error.clear();
  EXPECT_FALSE(kplstore::CreateStore(folder, DefaultFiles(), true, error));
  EXPECT_NE(error.find("cannot create store " + folder + ": "), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
  // Only store.db and folder.db may remain in the folder; a count of 2 shows nothing else was left
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), std::filesystem::directory_iterator()), 2)
      << "no temporary file is left beside the store";
}

}  // namespace
