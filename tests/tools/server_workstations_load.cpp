// A lab's workstations at once on one server store: 8 processes calculating
// and 2 importing for 30 s. No import is lost (each one that said so is
// counted and present), every calculation is the result of one whole
// content, and no command that failed says it succeeded.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "KPLPgStore/PgConnection.h"
#include "support/RunProgram.h"
#include "support/SetVariant.h"
#include "support/ServerDatabase.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

constexpr int kCalculating = 8;
constexpr int kImporting = 2;
constexpr int kSeconds = 30;

std::int64_t Imports(const std::string& conninfo) {
  kplpg::PgConnection c;
  if (!c.Connect(conninfo, 10, 0)) return -1;
  const auto r = c.Run("SELECT version FROM kplpredicted.data_version");
  return r.ok() ? r.Int(0, 0) : -1;
}

TEST(ServerWorkstations, EightCalculateAndTwoImportForThirtySeconds) {
  kpl::testing::ServerDatabase server;
  KPL_REQUIRE_SERVER(server);
  TempDir dir;
  const std::string cli = ShellQuote(KPL_CLI);
  const std::string store = " --store " + ShellQuote(server.Conninfo());
  ASSERT_EQ(RunProgram(cli + " store init" + store).status, 0);
  const std::string a = dir.File("a.json"), b = dir.File("b.json");
  ASSERT_EQ(RunProgram(cli + " store export Default -o " + ShellQuote(a) + store).status, 0);
  dir.Write("b.json", kpl::testing::SetVariant(nlohmann::json::parse(TempDir::Read(a))).dump(1));
  auto mark = nlohmann::json::parse(RunProgram(cli + " store export 'GLI 2012' -o -" + store).out);
  mark["predSet"]["name"] = "Mark template";
  mark["predSet"]["guid"] = "{99999999-9999-9999-9999-999999999999}";
  dir.Write("mark.json", mark.dump(1));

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
  const std::int64_t importsBefore = Imports(server.Conninfo());

  // Each importer flips Default between the contents and adds a set of its
  // own ("Mark I-N"), recording every answer; each calculator records its.
  const std::string out = ShellQuote(dir.File("out"));
  const std::string loop = "end=$(($(date +%s) + " + std::to_string(kSeconds) +
                           ")); n=0; while [ $(date +%s) -lt $end ]; do n=$((n + 1)); ";
  std::string script = "mkdir -p " + out + "; ";
  for (int i = 1; i <= kImporting; ++i) {
    const std::string base = out + "/import-" + std::to_string(i) + "-$n";
    script += "(" + loop + "if [ $((n % 2)) = 0 ]; then f=" + ShellQuote(a) + "; else f=" + ShellQuote(b) + "; fi; " +
              cli + " store import \"$f\"" + store + " >/dev/null 2>" + base + ".flip.err; echo $? >" + base +
              ".flip; g=$(printf '%012d' $n); sed -e \"s/Mark template/Mark " + std::to_string(i) +
              "-$n/\" -e \"s/9999-999999999999/999" + std::to_string(i) + "-$g/\" " + ShellQuote(dir.File("mark.json")) +
              " >" + out + "/mark-" + std::to_string(i) + ".json; " + cli + " store import " + out + "/mark-" +
              std::to_string(i) + ".json" + store + " >/dev/null 2>" + base + ".mark.err; echo $? >" + base +
              ".mark; done) & ";
  }
  for (int p = 1; p <= kCalculating; ++p) {
    const std::string base = out + "/calc-" + std::to_string(p) + "-$n";
    script += "(" + loop + calculate + " >" + base + ".json 2>" + base + ".err; echo $? >" + base + ".status; done) & ";
  }
  script += "wait";
  ASSERT_EQ(RunProgram(script).status, 0);

  // What the store holds now.
  std::set<std::string> listed;
  const auto list = RunProgram(cli + " store list" + store);
  ASSERT_EQ(list.status, 0) << list.err;
  for (std::size_t at = list.out.find("Mark "); at != std::string::npos; at = list.out.find("Mark ", at + 1))
    listed.insert(list.out.substr(at, list.out.find(' ', at + 5) - at));

  int calculations = 0, calculationFailures = 0, imports = 0, importFailures = 0, marks = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("out"))) {
    const std::string path = entry.path().string();
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".status")) {
      const std::string base = path.substr(0, path.size() - 7);
      ++calculations;
      if (TempDir::Read(path) != "0\n") {
        ++calculationFailures;
        EXPECT_NE(TempDir::Read(base + ".err").find("kplpredicted: "), std::string::npos) << base;
        EXPECT_TRUE(TempDir::Read(base + ".json").empty()) << base << ": a failure that printed a result";
        continue;
      }
      const auto result = nlohmann::json::parse(TempDir::Read(base + ".json"), nullptr, false);
      ASSERT_FALSE(result.is_discarded()) << base;
      EXPECT_TRUE(expected.count(result["pf"].dump())) << base << ": a result of neither content";
    } else if (name.ends_with(".flip") || name.ends_with(".mark")) {
      ++imports;
      const bool ok = TempDir::Read(path) == "0\n";
      if (!ok) {
        ++importFailures;
        EXPECT_NE(TempDir::Read(path + ".err"), "") << path << ": a failure without a message";
      }
      if (name.ends_with(".mark")) {
        // import-I-N.mark: the set "Mark I-N".
        const std::string id = name.substr(7, name.size() - 12);
        EXPECT_EQ(listed.count("Mark " + id) == 1, ok) << name << (ok ? ": imported, not stored" : ": stored after a failure");
        if (ok) ++marks;
      }
    }
  }
  EXPECT_EQ(Imports(server.Conninfo()) - importsBefore, imports - importFailures) << "an import counted but lost";
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(marks));
  EXPECT_GT(calculations, kCalculating * 10);
  EXPECT_EQ(calculationFailures, 0);
  EXPECT_EQ(importFailures, 0);
  std::cout << "workstations: " << calculations << " calculations (" << calculationFailures << " failed), " << imports
            << " imports (" << importFailures << " failed, " << marks << " new sets, all stored) in " << kSeconds
            << " s\n";
  RecordProperty("calculations", calculations);
  RecordProperty("imports", imports);
}

}  // namespace
