#include "version_viewer/KPLVersionDlg.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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

struct TerminalRun {
  int status = -1;
  std::string screen;  // everything the program wrote to the terminal
};

// Runs `program` on a pseudo-terminal, types `keys` once the dialog shows and
// waits for the program to end.
TerminalRun RunOnTerminal(const std::string& program, const std::string& keys) {
  TerminalRun run;
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 100;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return run;
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool typed = false;
  bool closed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{terminal, POLLIN, 0};
    if (poll(&fd, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) {
        closed = true;  // the program let go of the terminal
        break;
      }
      run.screen.append(buffer, static_cast<std::size_t>(got));
    }
    // The frame's last row follows the buttons: the dialog is waiting for keys.
    const std::size_t buttons = run.screen.find("Cancel");
    if (!typed && buttons != std::string::npos && run.screen.find("+-", buttons) != std::string::npos) {
      typed = write(terminal, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
  }
  int raw = 0;
  if (!closed) {
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    ADD_FAILURE() << "the dialog did not close; it showed:\n" << run.screen;
  } else if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) {
    run.status = WEXITSTATUS(raw);
  }
  close(terminal);
  return run;
}

TEST(KPLVersion, OnATerminalOkAndCancelCloseTheDialogAlike) {
  const struct {
    const char* label;
    std::string keys;
  } cases[] = {
      {"Enter on the default button", "\r"},
      {"Tab to Cancel, Enter", "\t\r"},
      {"arrow to Cancel, Space", "\x1b[C "},
      {"the letter of OK", "o"},
      {"the letter of Cancel", "C"},
      {"Esc", "\x1b"},
      {"end of input", "\x04"},
  };
  for (const auto& c : cases) {
    const TerminalRun run = RunOnTerminal(KPL_VERSION_PROGRAM, c.keys);
    EXPECT_EQ(run.status, 0) << c.label;
    EXPECT_NE(run.screen.find("+- KPLVersion -"), std::string::npos) << c.label;
    EXPECT_NE(run.screen.find(KPL_PRODUCT_LINE), std::string::npos) << c.label;
    EXPECT_NE(run.screen.find(KPL_COPYRIGHT_LINE), std::string::npos) << c.label;
    EXPECT_NE(run.screen.find("[> OK <]"), std::string::npos) << c.label << ": OK has the focus first";
  }
}

}  // namespace
