#include "version_viewer/KPLVersionDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::ProgramRun;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

std::vector<char> Block(const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<char> block;
  auto add = [&](const std::string& text) {
    block.insert(block.end(), text.begin(), text.end());
    block.push_back('\0');
  };
  add("KPLVERSION");
  for (const auto& [path, value] : values) add(path), add(value);
  return block;
}

std::string Path(const std::string& name) { return "\\StringFileInfo\\040904b0\\" + name; }

TEST(KPLVersionDlg, FormatsTheProductAndCopyrightLinesFromTheBlock) {
  const std::vector<std::pair<std::string, std::string>> all = {
      {Path("CompanyName"), "Acme Labs"},  {Path("LegalCopyright"), "Copyright (C) 2031"},
      {Path("ProductName"), "Lung Suite"}, {Path("ProductVersion"), "4.0.2"},
      {Path("Comments"), "Reference values"}};
  std::vector<char> truncated = Block(all);
  truncated.pop_back();  // the last value loses its end

  const struct {
    const char* label;
    std::optional<std::vector<char>> block;
    const char* productLine;
    const char* copyrightLine;
    bool read;
  } cases[] = {
      {"every value", Block(all), "Lung Suite 4.0.2 Reference values", "Copyright (C) 2031 Acme Labs. All rights reserved.",
       true},
      {"no comments", Block({all[0], all[1], all[2], all[3]}), "Lung Suite 4.0.2 ",
       "Copyright (C) 2031 Acme Labs. All rights reserved.", true},
      {"only the product name", Block({all[2]}), "Lung Suite ? ", "? ?. All rights reserved.", true},
      {"another language", Block({{"\\StringFileInfo\\040704b0\\ProductName", "Lungen"}}), "? ? ",
       "? ?. All rights reserved.", true},
      {"no block", std::nullopt, "? ? ", "? ?. All rights reserved.", false},
      {"damaged block", truncated, "? ? ", "? ?. All rights reserved.", false},
  };
  for (const auto& c : cases) {
    KPLVersionDlg dialog("unused");
    if (c.block) {
      dialog.Fill(std::span<const char>(*c.block));
    } else {
      dialog.Fill(std::nullopt);
    }
    EXPECT_EQ(dialog.ProductLine(), c.productLine) << c.label;
    EXPECT_EQ(dialog.CopyrightLine(), c.copyrightLine) << c.label;
    EXPECT_EQ(dialog.BlockRead(), c.read) << c.label;
  }
}

const std::string kShown = std::string(KPL_PRODUCT_LINE) + "\n" + KPL_COPYRIGHT_LINE + "\n";
const std::string kUnread = "? ? \n? ?. All rights reserved.\n";

TEST(KPLVersion, ShowsTheBlockOfItsOwnFileFromAnyFolder) {
  const ProgramRun run = RunProgram("cd / && " + ShellQuote(KPL_VERSION_PROGRAM));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kShown);
  EXPECT_EQ(run.err, "");
}

TEST(KPLVersion, ShowsQuestionMarksWithoutItsBlock) {
  if (std::string(KPL_OBJCOPY).empty()) GTEST_SKIP() << "no objcopy found by the build";
  TempDir dir;
  const std::string copy = dir.File("KPLVersion");
  const ProgramRun strip = RunProgram(ShellQuote(KPL_OBJCOPY) + " --remove-section .kpl_version " +
                                      ShellQuote(KPL_VERSION_PROGRAM) + " " + ShellQuote(copy));
  ASSERT_EQ(strip.status, 0) << strip.err;
  const ProgramRun run = RunProgram(ShellQuote(copy));
  EXPECT_EQ(run.status, 1) << "the block was not read";
  EXPECT_EQ(run.out, kUnread);
  EXPECT_EQ(run.err, "") << "no message";
}

TEST(KPLVersion, ShowsItsBlockWhenInstalled) {
  TempDir prefix;
  const ProgramRun install = RunProgram(ShellQuote(KPL_CMAKE_COMMAND) + " --install " + ShellQuote(KPL_BINARY_DIR) +
                                        " --component KPLVersion --prefix " + ShellQuote(prefix.Path()));
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const std::string installed = prefix.File("bin/KPLVersion");
  ASSERT_TRUE(std::filesystem::exists(installed)) << install.out;
  const ProgramRun run = RunProgram("cd / && " + ShellQuote(installed));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kShown);
}

}  // namespace
