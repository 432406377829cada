// calculate while other processes import into the same store: every result
// is the result of one whole content, never of a mixture.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/SetVariant.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

TEST(StoreConsistency, CalculationsDuringImportsSeeOneWholeContent) {
  TempDir dir;
  const std::string cli = ShellQuote(KPL_CLI);
  const std::string store = " --store " + ShellQuote(dir.File("s.db"));
  ASSERT_EQ(RunProgram(cli + " store init" + store).status, 0);
  const std::string a = dir.File("a.json"), b = dir.File("b.json");
  ASSERT_EQ(RunProgram(cli + " store export Default -o " + ShellQuote(a) + store).status, 0);
  dir.Write("b.json", kpl::testing::SetVariant(nlohmann::json::parse(TempDir::Read(a))).dump(1));

  const std::string calculate = cli + " calculate " +
                                ShellQuote(std::string(KPL_SOURCE_DIR) + "/data/examples/adult-male.json") +
                                " --type pf --json --settings " + ShellQuote(dir.File("settings.db")) + store;
  std::set<std::string> expected;
  for (const auto& content : {b, a}) {
    ASSERT_EQ(RunProgram(cli + " store import " + ShellQuote(content) + store).status, 0);
    const auto run = RunProgram(calculate);
    ASSERT_EQ(run.status, 0) << run.err;
    expected.insert(nlohmann::json::parse(run.out)["pf"].dump());
  }
  ASSERT_EQ(expected.size(), 2u) << "the two contents must give different results";

  // Two importers alternating the contents, three calculating processes.
  constexpr int kCalculations = 25;
  const std::string out = ShellQuote(dir.File("out"));
  std::string script = "mkdir -p " + out + "; ";
  for (int i = 0; i < 2; ++i) {
    script += "(for i in $(seq 12); do " + cli + " store import " + ShellQuote(i ? a : b) + store + " >/dev/null; " +
              cli + " store import " + ShellQuote(i ? b : a) + store + " >/dev/null; done) & ";
  }
  for (int p = 0; p < 3; ++p) {
    script += "(for i in $(seq " + std::to_string(kCalculations) + "); do " + calculate + " >" + out + "/" +
              std::to_string(p) + "-$i.json 2>" + out + "/" + std::to_string(p) + "-$i.err; echo $? >" + out + "/" +
              std::to_string(p) + "-$i.status; done) & ";
  }
  script += "wait";
  ASSERT_EQ(RunProgram(script).status, 0);

  int computed = 0;
  for (int p = 0; p < 3; ++p) {
    for (int i = 1; i <= kCalculations; ++i) {
      const std::string base = dir.File("out/" + std::to_string(p) + "-" + std::to_string(i));
      const std::string status = TempDir::Read(base + ".status");
      const std::string err = TempDir::Read(base + ".err");
      if (status != "0\n") {
        // A store that stayed locked is a clear failure with nothing printed, never a result.
        EXPECT_NE(err.find("kplpredicted: "), std::string::npos) << base << ": " << status << err;
        EXPECT_TRUE(TempDir::Read(base + ".json").empty()) << base;
        continue;
      }
      ++computed;
      const auto result = nlohmann::json::parse(TempDir::Read(base + ".json"), nullptr, false);
      ASSERT_FALSE(result.is_discarded()) << base;
      EXPECT_TRUE(expected.count(result["pf"].dump())) << base << ": a result of neither content";
    }
  }
  EXPECT_GT(computed, kCalculations) << "most calculations should finish within the busy time-out";
}

}  // namespace
