#include "KPLPlatform/TerminalDialog.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>

namespace kpl::platform {
namespace {

constexpr std::size_t kMinWidth = 40;  // inside the frame
constexpr std::size_t kMargin = 2;

// Splits `text` into lines of at most `width` characters, at blanks where it can.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> out;
  std::string rest = text;
  while (rest.size() > width) {
    std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) {
      out.push_back(rest.substr(0, width));
      rest.erase(0, width);
    } else {
      out.push_back(rest.substr(0, cut));
      rest.erase(0, cut + 1);
    }
  }
  out.push_back(rest);
  return out;
}

std::string Centre(const std::string& text, std::size_t width) {
  const std::size_t left = (width - std::min(width, text.size())) / 2;
  std::string row = std::string(left, ' ') + text;
  row.resize(width, ' ');
  return row;
}

termios gSaved;
volatile std::sig_atomic_t gRaw = 0;

void RestoreTerminal() {
  if (gRaw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gRaw = 0;
  }
}

extern "C" void OnSignal(int signal) {
  static constexpr char kShowCursor[] = "\x1b[?25h\n";
  if (write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1) < 0) {
    // Nothing more to do on the way out.
  }
  RestoreTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

enum class Key { kEnter, kNext, kPrevious, kEscape, kEnd, kOther };

Key ReadKey(char& letter) {
  char c = 0;
  if (read(STDIN_FILENO, &c, 1) != 1) return Key::kEnd;
  letter = c;
  if (c == '\r' || c == '\n' || c == ' ') return Key::kEnter;
  if (c == '\t') return Key::kNext;
  if (c == 4) return Key::kEnd;  // Ctrl-D
  if (c != 27) return Key::kOther;
  // Esc alone, or the start of an arrow key's sequence.
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, 50) <= 0) return Key::kEscape;
  char sequence[2] = {0, 0};
  if (read(STDIN_FILENO, &sequence[0], 1) != 1 || (sequence[0] != '[' && sequence[0] != 'O')) return Key::kEscape;
  if (read(STDIN_FILENO, &sequence[1], 1) != 1) return Key::kEscape;
  if (sequence[1] == 'C' || sequence[1] == 'B') return Key::kNext;
  if (sequence[1] == 'D' || sequence[1] == 'A') return Key::kPrevious;
  if (sequence[1] == 'Z') return Key::kPrevious;  // Shift-Tab
  return Key::kOther;
}

}  // namespace

bool InteractiveTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool ErrorOutputIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::vector<std::string> DrawTerminalDialog(const TerminalDialog& dialog, std::size_t focus, std::size_t columns) {
  std::string buttonRow;
  for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
    if (i > 0) buttonRow += "   ";
    buttonRow += i == focus ? "[> " + dialog.buttons[i] + " <]" : "[  " + dialog.buttons[i] + "  ]";
  }
  std::size_t width = std::max({kMinWidth, buttonRow.size() + 2 * kMargin, dialog.title.size() + 6});
  for (const std::string& line : dialog.lines) width = std::max(width, line.size() + 2 * kMargin);
  // The frame takes two columns; keep the dialog on the screen.
  if (columns >= kMinWidth + 2) width = std::min(width, columns - 2);
  const std::size_t textWidth = width - 2 * kMargin;

  std::vector<std::string> rows;
  std::string top = "+- " + dialog.title + " ";
  top.resize(width + 1, '-');
  rows.push_back(top + "+");
  rows.push_back("|" + std::string(width, ' ') + "|");
  for (const std::string& line : dialog.lines) {
    for (const std::string& part : Wrap(line, textWidth)) {
      rows.push_back("|" + std::string(kMargin, ' ') + Centre(part, textWidth) + std::string(kMargin, ' ') + "|");
    }
    rows.push_back("|" + std::string(width, ' ') + "|");
  }
  rows.push_back("|" + Centre(buttonRow, width) + "|");
  rows.push_back("+" + std::string(width, '-') + "+");
  return rows;
}

std::size_t RunTerminalDialog(const TerminalDialog& dialog) {
  if (dialog.buttons.empty()) return 0;
  winsize size{};
  const std::size_t columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;

  if (tcgetattr(STDIN_FILENO, &gSaved) == 0) {
    termios raw = gSaved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    gRaw = 1;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  std::size_t focus = std::min(dialog.defaultButton, dialog.buttons.size() - 1);
  std::size_t drawn = 0;
  std::size_t pressed = dialog.cancelButton;
  for (;;) {
    const std::vector<std::string> rows = DrawTerminalDialog(dialog, focus, columns);
    if (drawn > 0) std::printf("\x1b[%zuA\r", drawn);  // back to the top of the dialog
    std::printf("\x1b[?25l");                           // no cursor while it shows
    for (const std::string& row : rows) std::printf("%s\x1b[K\n", row.c_str());
    std::fflush(stdout);
    drawn = rows.size();

    char letter = 0;
    const Key key = ReadKey(letter);
    if (key == Key::kEnter) {
      pressed = focus;
      break;
    }
    if (key == Key::kEscape || key == Key::kEnd) break;
    if (key == Key::kNext) focus = (focus + 1) % dialog.buttons.size();
    if (key == Key::kPrevious) focus = (focus + dialog.buttons.size() - 1) % dialog.buttons.size();
    if (key == Key::kOther) {
      auto match = std::find_if(dialog.buttons.begin(), dialog.buttons.end(), [&](const std::string& button) {
        return !button.empty() && std::tolower(static_cast<unsigned char>(button[0])) ==
                                      std::tolower(static_cast<unsigned char>(letter));
      });
      if (match != dialog.buttons.end()) {
        pressed = static_cast<std::size_t>(match - dialog.buttons.begin());
        break;
      }
    }
  }
  std::printf("\x1b[?25h");
  std::fflush(stdout);
  RestoreTerminal();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  return pressed;
}

}  // namespace kpl::platform
