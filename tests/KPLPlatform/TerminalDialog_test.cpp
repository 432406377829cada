/*
 * Checks that DrawTerminalDialog lays out a framed dialog within the given column count. It wraps
 * long lines, keeps every row the same width and starts the top border with the title. The focused
 * button, chosen by index, is marked with "[>" and "<]", and the others with plain brackets.
 */
#include "KPLPlatform/TerminalDialog.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kpl::platform {
namespace {

// The words inside the frame, row by row.
std::vector<std::string> Words(const std::vector<std::string>& rows) {
  // Skips the first and last rows (the frame's top and bottom) and each row's first and last
  // character (its sides), then splits the rest on whitespace.
  std::vector<std::string> words;
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
    std::istringstream in(rows[i].substr(1, rows[i].size() - 2));
    for (std::string word; in >> word;) words.push_back(word);
  }
  return words;
}

TEST(TerminalDialog, FitsTheTerminalWrapsLongLinesAndMarksTheFocus) {
  const TerminalDialog dialog{.title = "KPLVersion",
                                .lines = {"Lung Suite 4.0.2 Reference values for adults and children",
                                          "Copyright (C) 2031 Acme Labs. All rights reserved."},
                                .buttons = {"OK", "Cancel"},
                                .defaultButton = 0,
                                .cancelButton = 1};
  const std::vector<std::string> expectedWords = {
      "Lung", "Suite", "4.0.2", "Reference", "values", "for",      "adults", "and",  "children", "Copyright", "(C)",
      "2031", "Acme",  "Labs.", "All",       "rights", "reserved.", "[>",    "OK",   "<]",       "[",         "Cancel",
      "]"};
  // The same words must appear in the same order whether the dialog is drawn 120 or 50 columns
  // wide; only the row breaks may differ.
  for (std::size_t columns : {120u, 50u}) {
    const auto rows = DrawTerminalDialog(dialog, 0, columns);
    for (const std::string& row : rows) {
      EXPECT_LE(row.size(), columns) << columns << ": " << row;
      EXPECT_EQ(row.size(), rows[0].size()) << columns << ": " << row;
    }
    EXPECT_EQ(rows.front().rfind("+- KPLVersion ", 0), 0u) << rows.front();
    EXPECT_EQ(Words(rows), expectedWords) << columns;
  }
  // At 50 columns each of the two text lines takes one extra row, so the dialog grows by two rows.
  EXPECT_EQ(DrawTerminalDialog(dialog, 0, 120).size() + 2, DrawTerminalDialog(dialog, 0, 50).size()) << "two lines wrap";
  const auto focusedCancel = DrawTerminalDialog(dialog, 1, 80);
  // The buttons sit on the second-last row, just above the bottom frame; focus index 1 moves the
  // markers onto Cancel.
  EXPECT_NE(focusedCancel[focusedCancel.size() - 2].find("[> Cancel <]"), std::string::npos);
}

}  // namespace
}  // namespace kpl::platform
