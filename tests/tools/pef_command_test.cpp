// kplpredicted pef: the peak-flow diary command, run as a user would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

ProgramRun Pef(const std::string& diary, const std::string& extra = "") {
  return RunProgram(ShellQuote(KPL_CLI) + " pef " + ShellQuote(diary) + " " + extra);
}

TEST(PefCommand, ExampleDiary) {
  auto run = Pef(std::string(KPL_SOURCE_DIR) + "/data/examples/pef-diary.csv", "--json");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  EXPECT_EQ(out["personalBest"], 520.0);
  EXPECT_EQ(out["readings"], 10);
  EXPECT_EQ(out["amPmCount"], 8);     // 3rd, 4th, 5th and 7th, morning and afternoon each
  EXPECT_EQ(out["totalDayCount"], 5);  // 3rd to 7th
  ASSERT_EQ(out["diurnalVariability"].size(), 4u);
  EXPECT_EQ(out["diurnalVariability"][0]["day"], "2026-03-03");
  EXPECT_EQ(out["diurnalVariability"][0]["percent"], 13.19);  // (455 − 395) / 455
  EXPECT_EQ(out["dayToDayVariability"], 25.0);                 // (480 − 360) / 480

  auto table = Pef(std::string(KPL_SOURCE_DIR) + "/data/examples/pef-diary.csv");
  ASSERT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("Day-to-day variability:  25.00 %"), std::string::npos) << table.out;
}

TEST(PefCommand, BadDiariesAreRefusedWithTheLine) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "no readings"},
      {"time,pef_l_min\n", "no readings"},
      {"2026-03-03T07:30,nan\n", ":1: PEF \"nan\""},
      {"2026-03-03T07:30,410\n2026-03-03T08:30,inf\n", ":2: PEF \"inf\""},
      {"2026-03-03T07:30,-5\n", ":1: PEF \"-5\""},
      {"2026-03-03T07:30,1e308\n", ":1: PEF \"1e308\" is not a number of L/min above 0 and at most 1000"},
      {"personal_best,1001\n2026-03-03T07:30,400\n", ":1: PEF \"1001\""},
      {"2026-03-03,400\n", ":1: \"2026-03-03\" has no time of day"},
      {"03/03/2026 07:30,400\n", ":1: \"03/03/2026 07:30\" is not a date-time"},
      {"2026-03-03T07:30,400,1\n", ":1: expected two fields"},
      {"personal_best,500\npersonal_best,510\n2026-03-03T07:30,400\n", ":2: a second personal best"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    const std::string path = dir.File("diary.csv");
    dir.Write("diary.csv", tc.text);
    auto run = Pef(path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(tc.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  // A space may stand for the T; 1000 L/min is the largest PEF taken.
  auto spaced = Pef(dir.Write("spaced.csv", "2026-03-03 07:30,1000\n2026-03-03T19:30,500\n"), "--json");
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(nlohmann::json::parse(spaced.out)["amPmCount"], 2);

  auto missing = Pef(dir.File("nowhere.csv"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

}  // namespace
