// A modal dialog on the terminal: our stand-in for a dialog window with text
// lines and push buttons.
//
// The dialog is drawn as a frame with its title, the lines centred (long lines
// wrap at blanks) and the buttons in a row. Keys: Enter presses the focused
// button (at first the default one), Tab and the arrow keys move the focus, a
// button's first letter presses it, Esc or the end of input presses the
// cancel button.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kpl::platform {

struct TerminalDialog {
  std::string title;
  std::vector<std::string> lines;
  std::vector<std::string> buttons;
  std::size_t defaultButton = 0;
  std::size_t cancelButton = 0;
};

// Whether standard input and standard output are both terminals.
[[nodiscard]] bool InteractiveTerminal();
// Whether standard input is a terminal, someone there to answer a question.
[[nodiscard]] bool InputIsTerminal();
// Whether standard error is a terminal (a progress line may be drawn there).
[[nodiscard]] bool ErrorOutputIsTerminal();

// The rows of the dialog, frame included, for a terminal `columns` wide;
// `focus` is the focused button.
[[nodiscard]] std::vector<std::string> DrawTerminalDialog(const TerminalDialog& dialog, std::size_t focus,
                                                          std::size_t columns);

// Shows the dialog on the terminal and answers the index of the button
// pressed. The terminal's modes are restored afterwards.
std::size_t RunTerminalDialog(const TerminalDialog& dialog);

}  // namespace kpl::platform
