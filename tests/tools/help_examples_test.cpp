// Every command's --help ends with an example, and each example runs as
// written from the source folder (here a fresh folder whose data/ is the
// source's), in the order the commands are listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

// The names listed under "Subcommands:" of a help text.
std::vector<std::string> Subcommands(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  bool listing = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Subcommands:") {
      listing = true;
    } else if (listing && line.empty()) {
      break;
    } else if (listing) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      names.push_back(name);
    }
  }
  return names;
}

// The line after "Example:", without its indent; empty when there is none.
std::string Example(const std::string& help) {
  const std::string marker = "Example:\n  ";
  const auto at = help.find(marker);
  if (at == std::string::npos) return {};
  const auto from = at + marker.size();
  return help.substr(from, help.find('\n', from) - from);
}

struct Command {
  std::string path;  // "store export"
  std::string example;
};

void Collect(const std::string& path, std::vector<Command>& commands) {
  const auto help = RunProgram(ShellQuote(KPL_CLI) + (path.empty() ? "" : " " + path) + " --help");
  ASSERT_EQ(help.status, 0) << path << ": " << help.err;
  commands.push_back({path, Example(help.out)});
  for (const std::string& sub : Subcommands(help.out)) Collect(path.empty() ? sub : path + " " + sub, commands);
}

TEST(HelpExamples, EveryCommandShowsOneThatRuns) {
  std::vector<Command> commands;
  Collect("", commands);
  ASSERT_GT(commands.size(), 10u);
  TempDir dir;
  std::filesystem::create_directory_symlink(std::string(KPL_SOURCE_DIR) + "/data", dir.File("data"));
  for (const Command& c : commands) {
    const std::string program = "kplpredicted ";
    ASSERT_EQ(c.example.rfind(program, 0), 0u) << "kplpredicted " << c.path << ": no example";
    // The service runs until it is stopped: it gets a second, then SIGTERM, which ends it well.
    const bool service = c.path == "serve";
    const auto run = RunProgram("cd " + ShellQuote(dir.Path()) + " && XDG_CONFIG_HOME=" + ShellQuote(dir.File("config")) +
                                (service ? " timeout --preserve-status -s TERM 1" : "") + " " + ShellQuote(KPL_CLI) + " " +
                                c.example.substr(program.size()));
    EXPECT_EQ(run.status, 0) << c.example << ": " << run.err;
    if (service) {
      EXPECT_EQ(run.out.rfind("listening on http://127.0.0.1:", 0), 0u) << run.out;
    }
  }
}

}  // namespace
