// kplpredicted sets list / default, run as a user would: the defaults marked,
// the question answered or refused, unknown names.
#include <gtest/gtest.h>

#include <filesystem>

#include "KPLPlatform/SqliteDb.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

class SetsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunProgram(ShellQuote(KPL_CLI) + " store init --store " + ShellQuote(store_)).status, 0);
  }
  // Without a terminal on standard input.
  ProgramRun Run(const std::string& args) {
    return RunProgram(ShellQuote(KPL_CLI) + " sets " + args + " --store " + ShellQuote(store_) + " --settings " +
                      ShellQuote(dir_.File("settings.db")) + " < /dev/null");
  }
  TempDir dir_;
  std::string store_ = dir_.File("store.db");
};

TEST_F(SetsCommand, ListsBothKindsWithTheDefaultsMarked) {
  auto list = Run("list");
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("PF predicted sets:\n  * Default\n    GLI 2012\n    GLI Global\nGX predicted sets:\n  * Default\n"),
            std::string::npos)
      << list.out;
}

TEST_F(SetsCommand, DefaultAsksAndRefusesWithoutATerminal) {
  auto refused = Run("default 'GLI 2012'");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("use --yes to confirm; nothing was changed"), std::string::npos) << refused.err;
  EXPECT_NE(Run("list").out.find("  * Default\n    GLI 2012"), std::string::npos);

  auto changed = Run("default 'GLI 2012' --yes");
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_NE(changed.out.find("future visits default to PF predicted set \"GLI 2012\""), std::string::npos);
  auto list = Run("list");
  EXPECT_NE(list.out.find("    Default\n  * GLI 2012\n    GLI Global\nGX predicted sets:\n  * Default"), std::string::npos) << list.out;
  ASSERT_EQ(Run("default 'GLI Global' --yes").status, 0);
  EXPECT_NE(Run("list").out.find("    GLI 2012\n  * GLI Global\n"), std::string::npos);
}

TEST_F(SetsCommand, UnknownNamesAreErrors) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"default Nowhere --yes", "Unknown Predicted Set: Nowhere."},
      {"default 'GLI 2012' --gx --yes", "Unknown GX Predicted Set: GLI 2012."},
      {"default default --yes", "Unknown Predicted Set: default."},
  };
  for (const Case& c : cases) {
    auto run = Run(c.args);
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_NE(Run("list").out.find("  * Default\n    GLI 2012"), std::string::npos);

  // A store made before names were capped: a name the settings cannot keep whole.
  const std::string longName(50, 'L');
  kpl::platform::SqliteDb db;
  ASSERT_TRUE(db.Open(store_, kpl::platform::SqliteDb::Mode::kReadWrite, 1000));
  ASSERT_TRUE(db.Exec("UPDATE pf_sets SET name = '" + longName + "' WHERE name = 'GLI 2012';"
                      "UPDATE author_choices SET set_name = '" + longName + "' WHERE set_name = 'GLI 2012';"
                      "UPDATE author_choice_combinations SET set_name = '" + longName + "' WHERE set_name = 'GLI 2012';"
                      "UPDATE race_corrections SET set_name = '" + longName + "' WHERE set_name = 'GLI 2012';"));
  db.Close();
  auto tooLong = Run("default " + longName + " --yes");
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.err.find("the settings keep at most 49 bytes of a default set's name, not 50"), std::string::npos)
      << tooLong.err;
  EXPECT_TRUE(tooLong.out.empty()) << tooLong.out;
}

// On a terminal the answer decides; "n" changes nothing and blames no storage.
TEST_F(SetsCommand, DefaultTakesTheAnswerOfATerminal) {
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to give the program a terminal";
  const struct {
    const char* name;
    const char* answer;
    int status;
    const char* said;
  } cases[] = {
      {"Default", "n", 1, "the default was not changed"},
      {"'GLI 2012'", "n", 1, "the default was not changed"},
      {"'GLI 2012'", "y", 0, "future visits default to PF predicted set \"GLI 2012\""},
  };
  for (const auto& c : cases) {
    const std::string command = ShellQuote(KPL_CLI) + " sets default " + c.name + " --store " + ShellQuote(store_) +
                                " --settings " + ShellQuote(dir_.File("settings.db"));
    auto run = RunProgram("{ printf '" + std::string(c.answer) + "\\n' | script -qec " + ShellQuote(command) +
                          " /dev/null; }");
    EXPECT_EQ(run.status, c.status) << c.name << " " << c.answer << ": " << run.out;
    EXPECT_NE(run.out.find("Do you want future visits to default to predicteds set: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("could not be stored"), std::string::npos) << run.out;
  }
  EXPECT_NE(Run("list").out.find("    Default\n  * GLI 2012"), std::string::npos);
}

}  // namespace
