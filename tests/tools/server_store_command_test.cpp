// The commands on a store on a PostgreSQL server: the same answers as on
// the file, byte for byte; the settings' shared database as the default
// store; a server that drops its connections mid-run fails the commands
// it cuts off, loudly, and leaves no half-written import.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "KPLPgStore/PgConnection.h"
#include "support/RunProgram.h"
#include "support/ServerDatabase.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ServerDatabase;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

const std::string kCli = ShellQuote(KPL_CLI);
const std::string kExamples = std::string(KPL_SOURCE_DIR) + "/data/examples/";

class ServerStoreCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    KPL_REQUIRE_SERVER(server_);
    file_ = " --store " + ShellQuote(dir_.File("s.db"));
    pg_ = " --store " + ShellQuote(server_.Conninfo());
    settings_ = " --settings " + ShellQuote(dir_.File("settings.db"));
    for (const auto& store : {file_, pg_}) {
      const auto init = RunProgram(kCli + " store init" + store);
      ASSERT_EQ(init.status, 0) << init.err;
    }
  }
  // Standard output of a command that must succeed.
  std::string Out(const std::string& arguments) {
    const auto run = RunProgram(kCli + " " + arguments);
    EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
    return run.out;
  }
  ServerDatabase server_;
  TempDir dir_;
  std::string file_, pg_, settings_;
};

TEST_F(ServerStoreCommand, EveryCommandAnswersAsOnTheFile) {
  const std::string commands[] = {
      "store export Default -o -",
      "store export 'GLI 2012' -o -",
      "store export 'GLI Global' -o -",
      "store export Default --gx -o -",
      "calculate " + ShellQuote(kExamples + "adult-male.json") + " --json --type both" + settings_,
      "calculate " + ShellQuote(kExamples + "obese-adult.json") + " --wide --type both" + settings_,
      "batch " + ShellQuote(kExamples + "cohort.csv") + settings_,
      "sets list" + settings_,
      "variables list --test FVC",
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command);
    const auto onFile = RunProgram(kCli + " " + command + file_);
    EXPECT_FALSE(onFile.out.empty()) << onFile.err;
    const auto onServer = RunProgram(kCli + " " + command + pg_);
    EXPECT_EQ(onServer.status, onFile.status) << onServer.err;
    EXPECT_EQ(onServer.out, onFile.out);
  }
  EXPECT_NE(Out("store check" + pg_).find(": no problems"), std::string::npos);
  EXPECT_EQ(Out("store list" + pg_), Out("store list" + file_));
}

TEST_F(ServerStoreCommand, AnExportOfOneImportsIntoTheOtherAndExportsTheSame) {
  // A variant of Default (another text, the same GUID) moved each way.
  auto variant = nlohmann::json::parse(Out("store export Default -o -" + file_));
  variant["predSet"]["source"] = "variant 'quoted'; \\ with a backslash";
  dir_.Write("variant.json", variant.dump(2) + "\n");
  const std::string variantFile = ShellQuote(dir_.File("variant.json"));
  const struct {
    const char* label;
    std::string from, to;
  } ways[] = {{"file to server", file_, pg_}, {"server to file", pg_, file_}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.label);
    Out("store import " + variantFile + way.from);
    const std::string exported = Out("store export Default -o -" + way.from);
    dir_.Write("exported.json", exported);
    Out("store import " + ShellQuote(dir_.File("exported.json")) + way.to);
    EXPECT_EQ(Out("store export Default -o -" + way.to), exported);
  }
}

TEST_F(ServerStoreCommand, TheSettingsSharedDatabaseIsTheDefaultStore) {
  // The server's Default is another content than the file's: its name says which was read.
  auto variant = nlohmann::json::parse(Out("store export Default -o -" + pg_));
  for (auto& author : variant["authors"])
    for (auto& record : author["equations"])
      for (auto& race : record["equations"])
        for (auto& sex : race)
          for (auto& text : sex)
            if (!text.get<std::string>().empty()) text = "(" + text.get<std::string>() + ")*1.1";
  dir_.Write("variant.json", variant.dump());
  Out("store import " + ShellQuote(dir_.File("variant.json")) + pg_);

  // host is the socket folder of the test server's connection string.
  const std::string base = server_.Base();
  const auto host = base.substr(base.find("host=") + 5, base.find(' ', base.find("host=")) - base.find("host=") - 5);
  for (const std::string& setting : {std::string("bSharedDatabaseValid 1"), std::string("nSharedServerType 3"),
                                    "strSharedServerName " + ShellQuote(host),
                                    "strSharedServerInstanceName " + server_.Name()}) {
    Out("settings set " + setting + settings_);
  }
  const std::string visit = "calculate " + ShellQuote(kExamples + "adult-male.json") + " --json" + settings_;
  // The user name comes from libpq's environment, not from the settings.
  const std::string onServer = RunProgram("PGUSER=kpl " + kCli + " " + visit).out;
  EXPECT_EQ(onServer, Out(visit + pg_));
  EXPECT_NE(onServer, Out(visit + file_));
  // Without the shared database, the default file.
  Out("settings set bSharedDatabaseValid 0" + settings_);
  EXPECT_EQ(Out(visit), Out(visit + " --store " + ShellQuote(std::string(KPL_DATA_DIR) + "predicted.db")));
}

TEST_F(ServerStoreCommand, ConnectionsDroppedMidRunFailLoudlyAndWriteNothingHalfway) {
  const std::string exported = Out("store export 'GLI Global' -o -" + pg_);
  auto copy = nlohmann::json::parse(exported);
  copy["predSet"]["name"] = "Copy";
  copy["predSet"]["guid"] = "{44444444-4444-4444-4444-444444444444}";
  dir_.Write("copy.json", copy.dump());
  const std::string out = ShellQuote(dir_.File("out"));
  // Imports, calculations and batches in a loop while every connection of
  // kplpredicted to the database is ended, over and over.
  const std::string jobs[] = {
      "store import " + ShellQuote(dir_.File("copy.json")) + pg_,
      "calculate " + ShellQuote(kExamples + "adult-male.json") + " --json" + settings_ + pg_,
      "batch " + ShellQuote(kExamples + "cohort.csv") + settings_ + pg_,
  };
  std::string script = "mkdir -p " + out + "; ";
  for (std::size_t j = 0; j < std::size(jobs); ++j) {
    const std::string base = out + "/" + std::to_string(j);
    script += "(for i in $(seq 15); do " + kCli + " " + jobs[j] + " >" + base + "-$i.out 2>" + base + "-$i.err; echo $? >" +
              base + "-$i.status; done) & ";
  }
  script += "wait";
  kplpg::PgConnection admin;
  ASSERT_TRUE(admin.Connect(server_.Base(), 10, 0)) << admin.Error();
  std::atomic<bool> done{false};
  std::thread killer([&] {
    while (!done) {
      (void)admin.Run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND "
                      "application_name = 'kplpredicted'",
                      kplpg::PgParams().Text(server_.Name()));
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
  });
  const auto run = RunProgram(script);
  done = true;
  killer.join();
  ASSERT_EQ(run.status, 0);

  const std::string expected[] = {"", RunProgram(kCli + " " + jobs[1]).out, RunProgram(kCli + " " + jobs[2]).out};
  int failed = 0;
  for (std::size_t j = 0; j < std::size(jobs); ++j) {
    for (int i = 1; i <= 15; ++i) {
      const std::string base = dir_.File("out/" + std::to_string(j) + "-" + std::to_string(i));
      const std::string status = TempDir::Read(base + ".status");
      const std::string err = TempDir::Read(base + ".err");
      SCOPED_TRACE(base + ": " + status + err);
      // batch answers 1 for the cohort's one incomplete record too.
      const bool cut = err.find("connection") != std::string::npos || err.find("terminat") != std::string::npos;
      if (cut) {
        ++failed;
        EXPECT_NE(status, "0\n") << "a cut-off command that says it succeeded";
        continue;
      }
      EXPECT_EQ(status, j == 2 ? "1\n" : "0\n");
      if (j > 0) {
        EXPECT_EQ(TempDir::Read(base + ".out"), expected[j]) << "a success with another answer";
      }
    }
  }
  EXPECT_GT(failed, 0) << "the connections were never cut";
  // Whatever was cut off: the store is whole, and the copy is all or nothing.
  EXPECT_NE(Out("store check" + pg_).find(": no problems"), std::string::npos);
  EXPECT_EQ(Out("store export 'GLI Global' -o -" + pg_), exported);
  const auto copied = RunProgram(kCli + " store export Copy -o -" + pg_);
  if (copied.status == 0) {
    auto back = nlohmann::json::parse(copied.out);
    EXPECT_EQ(back, copy);
  }
}

}  // namespace
