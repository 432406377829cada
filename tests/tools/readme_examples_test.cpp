// The README's examples run as written. Each ```sh block is a script run from
// a fresh folder laid out like the checkout (data/ and build/bin/ point at the
// real ones), one after the other, so a file one block writes is there for the
// next. A ```text block right after an ```sh block is what that block prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

struct Block {
  int line = 0;  // of the opening fence
  std::string language;
  std::string text;
  bool followsBlock = false;  // only blank lines since the previous block
};

std::vector<Block> Blocks(const std::string& markdown) {
  std::vector<Block> blocks;
  std::istringstream in(markdown);
  bool inside = false;
  bool onlyBlankSinceBlock = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (inside) {
        inside = false;
        onlyBlankSinceBlock = true;
      } else {
        inside = true;
        blocks.push_back({number, line.substr(3), {}, onlyBlankSinceBlock && !blocks.empty()});
      }
    } else if (inside) {
      blocks.back().text += line + "\n";
    } else if (!line.empty()) {
      onlyBlankSinceBlock = false;
    }
  }
  return blocks;
}

std::string WithoutTrailingSpace(std::string text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  return out;
}

TEST(ReadmeExamples, EveryShellBlockRunsAndPrintsWhatTheReadmeShows) {
  std::ifstream file(std::string(KPL_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(file) << "README.md";
  std::stringstream markdown;
  markdown << file.rdbuf();
  const std::vector<Block> blocks = Blocks(markdown.str());

  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directory_symlink(std::string(KPL_SOURCE_DIR) + "/data", dir.File("data"));
  fs::create_directory(dir.File("build"));
  fs::create_directory_symlink(fs::path(KPL_CLI).parent_path(), dir.File("build/bin"));

  int scripts = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].language != "sh") continue;
    ++scripts;
    const std::string script = dir.Write("example.sh", "set -e\n" + blocks[i].text);
    const auto run = RunProgram("cd " + ShellQuote(dir.Path()) + " && XDG_CONFIG_HOME=" +
                                ShellQuote(dir.File("config")) + " COLUMNS=100 bash " + ShellQuote(script));
    EXPECT_EQ(run.status, 0) << "README.md:" << blocks[i].line << ":\n" << blocks[i].text << run.err;
    if (i + 1 < blocks.size() && blocks[i + 1].language == "text" && blocks[i + 1].followsBlock) {
      EXPECT_EQ(WithoutTrailingSpace(run.out), WithoutTrailingSpace(blocks[i + 1].text))
          << "README.md:" << blocks[i + 1].line << " shows other output than README.md:" << blocks[i].line
          << " prints";
    }
  }
  EXPECT_GT(scripts, 0) << "README.md has no ```sh example";
}

}  // namespace
