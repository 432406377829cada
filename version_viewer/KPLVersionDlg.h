// The version dialog: reads the version block of a program file and shows its
// product line and copyright line, with OK and Cancel.
//
// On a terminal the dialog waits for OK or Cancel; otherwise it writes the two
// lines to standard output. Values missing from the block, or a block that
// cannot be read, show as "?" (comments as nothing); no message is given.
#pragma once

#include <optional>
#include <span>
#include <string>

class KPLVersionDlg {
 public:
  enum Result { IDOK = 1, IDCANCEL = 2 };

  // The dialog for the block of `programFile`.
  explicit KPLVersionDlg(std::string programFile);

  // Reads the block of the program file and formats the two lines.
  void OnInitDialog();
  // Fills the fields from `block` (nothing: unreadable) and formats the lines.
  void Fill(std::optional<std::span<const char>> block);

  // Shows the dialog until it closes; answers the button that closed it
  // (IDOK when the lines were only written out).
  Result DoModal();

  [[nodiscard]] bool BlockRead() const noexcept { return blockRead_; }
  [[nodiscard]] const std::string& ProductLine() const noexcept { return productLine_; }
  [[nodiscard]] const std::string& CopyrightLine() const noexcept { return copyrightLine_; }

 private:
  std::string programFile_;
  bool blockRead_ = false;
  std::string companyName_ = "?";
  std::string legalCopyright_ = "?";
  std::string productName_ = "?";
  std::string productVersion_ = "?";
  std::string comments_;
  std::string productLine_;    // control 1004
  std::string copyrightLine_;  // control 1003
};
