// kplpredicted settings show / set, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

class SettingsCommand : public ::testing::Test {
 protected:
  ProgramRun Run(const std::string& args) {
    return RunProgram(ShellQuote(KPL_CLI) + " " + args + " --settings " + ShellQuote(file_));
  }
  static bool HasLine(const std::string& out, const std::string& name, const std::string& value) {
    const auto at = out.find(name + " ");
    if (at == std::string::npos) return false;
    const auto eq = out.find("= ", at);
    const auto end = out.find('\n', eq);
    return out.substr(eq + 2, end - eq - 2) == value;
  }
  TempDir dir_;
  std::string file_ = dir_.File("settings.db");
};

TEST_F(SettingsCommand, ShowsAndChangesSettings) {
  auto shown = Run("settings show");
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_TRUE(HasLine(shown.out, "Weight Unit", "2"));
  EXPECT_TRUE(HasLine(shown.out, "strDefaultPredSetName", "Default"));

  const struct {
    const char* name;
    const char* value;
    const char* shownAs;
  } changes[] = {
      {"'weight unit'", "3", "3"},
      {"strDefaultPredSetName", "'GLI 2012'", "GLI 2012"},
      {"'Executable Path'", "/opt/lab", "/opt/lab/"},  // the load adds the separator
      {"OrdersLastSynchronized", "2025-02-03T04:05:06", "02/03/25 04:05:06"},
      {"bIgnoreAssertErrors", "1", "1"},
      {"nLimitCalculations", "-1", "-1"},
  };
  for (const auto& c : changes) {
    auto set = Run(std::string("settings set ") + c.name + " " + c.value);
    EXPECT_EQ(set.status, 0) << c.name << ": " << set.err;
  }
  shown = Run("settings show");
  EXPECT_TRUE(HasLine(shown.out, "Weight Unit", "3"));
  EXPECT_TRUE(HasLine(shown.out, "strDefaultPredSetName", "GLI 2012"));
  EXPECT_TRUE(HasLine(shown.out, "Executable Path", "/opt/lab/"));
  EXPECT_TRUE(HasLine(shown.out, "strConfigPath", "/opt/lab/Cfg/"));
  EXPECT_TRUE(HasLine(shown.out, "bIgnoreAssertErrors", "1"));
  EXPECT_TRUE(HasLine(shown.out, "nLimitCalculations", "-1"));
}

TEST_F(SettingsCommand, RefusesWhatItCannotStore) {
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"settings set nosuch 1", "unknown setting \"nosuch\""},
      {"settings set 'Weight Unit' kg",
       "Weight Unit takes a 32-bit whole number in decimal digits (-2147483648 to 4294967295), not \"kg\""},
      {"settings set 'Weight Unit' 4294967296", "takes a 32-bit whole number"},
      {"settings set 'Weight Unit' ' 3'", "takes a 32-bit whole number in decimal digits"},
      {"settings set 'Weight Unit' 0x3", "takes a 32-bit whole number in decimal digits"},
      {"settings set ResourceTablesLastSynchronized 9999-12-31T23:59:59",
       "ResourceTablesLastSynchronized is stored in the locale's form \"12/31/99 23:59:59\", which does not keep "
       "\"9999-12-31T23:59:59\"; give a date and time that form keeps (YYYY-MM-DDTHH:MM:SS)"},
      {"settings set strLastLogin " + ShellQuote("a\nb"),
       "strLastLogin takes one line of UTF-8 text, not a control character (such as a line break) at byte 2"},
      {"settings set strLastLogin " + ShellQuote("caf\xc3"),
       "strLastLogin takes one line of UTF-8 text, not bytes that are not UTF-8 at byte 4"},
      {"settings set strConfigPath /x", "derived from Executable Path"},
      {"settings set strLastLogin " + std::string(50, 'a'), "strLastLogin holds at most 49 characters"},
      {"settings set OrdersLastSynchronized yesterday", "takes a date and time"},
      {"settings set 'Height Unit' 0", "Height Unit takes 1 to 4, not 0"},
      {"settings set 'SI Unit' 2", "SI Unit takes 0 to 1, not 2"},
      {"settings set 'Speed Unit' 3", "Speed Unit takes 4 to 5, not 3"},
      {"settings set nHeightDecimals 2147483647", "nHeightDecimals takes 0 to 9, not 2147483647"},
      {"settings set nHeightDecimals -1", "nHeightDecimals takes 0 to 9, not -1"},
  };
  for (const auto& c : cases) {
    auto run = Run(c.args);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(file_)) << "a refused value opens nothing";

  ASSERT_EQ(Run("settings show").status, 0);
  const std::string before = TempDir::Read(file_);
  for (const auto& c : cases) EXPECT_EQ(Run(c.args).status, 2) << c.args;
  EXPECT_EQ(TempDir::Read(file_), before) << "a refusal leaves the file byte for byte";
}

TEST_F(SettingsCommand, CorruptFileGivesAnErrorAndTheDefaultsAndStaysAsItWas) {
  dir_.Write("settings.db", "garbage, not a settings file\n");
  auto shown = Run("settings show");
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("cannot use settings file " + file_ + ": file is not a database"), std::string::npos)
      << shown.err;
  EXPECT_TRUE(HasLine(shown.out, "Weight Unit", "2"));
  auto set = Run("settings set 'Weight Unit' 3");
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(TempDir::Read(file_), "garbage, not a settings file\n");
}

TEST(Program, VersionAndHelp) {
  auto version = RunProgram(ShellQuote(KPL_CLI) + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("kplpredicted 8.1"), std::string::npos);
  auto help = RunProgram(ShellQuote(KPL_CLI) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("settings"), std::string::npos);
  auto bad = RunProgram(ShellQuote(KPL_CLI) + " nosuchcommand");
  EXPECT_NE(bad.status, 0);
}

TEST_F(SettingsCommand, OutputThatCannotBeWrittenIsAFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  auto full = RunProgram("{ " + ShellQuote(KPL_CLI) + " settings show --settings " + ShellQuote(file_) + " >/dev/full; }");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write the output: No space left on device"), std::string::npos) << full.err;
}

// A command that changes the settings fails when they cannot be stored, and
// says so when they were stored but the confirmation could not be written.
TEST_F(SettingsCommand, ChangesAreStoredOrTheCommandFails) {
  const char* changes[] = {"settings set 'Weight Unit' 3", "sets default 'GLI 2012' --yes"};
  for (const char* change : changes) {
    auto run = RunProgram(ShellQuote(KPL_CLI) + " " + change + " --settings /dev/null/settings.db");
    EXPECT_EQ(run.status, 1) << change;
    EXPECT_NE(run.err.find("cannot use settings file /dev/null/settings.db"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  for (const char* change : changes) {
    auto run = RunProgram("{ " + ShellQuote(KPL_CLI) + " " + change + " --settings " + ShellQuote(file_) +
                          " >/dev/full; }");
    EXPECT_EQ(run.status, 3) << change;
    EXPECT_NE(run.err.find("saved; the confirmation could not be written"), std::string::npos) << run.err;
  }
  auto shown = Run("settings show");
  EXPECT_TRUE(HasLine(shown.out, "Weight Unit", "3"));
  EXPECT_TRUE(HasLine(shown.out, "strDefaultPredSetName", "GLI 2012"));
}

}  // namespace
