#include "version_viewer/KPLVersionDlg.h"

#include <cstdio>
#include <utility>

#include "KPLPlatform/TerminalDialog.h"
#include "KPLPlatform/VersionInfo.h"

namespace {

// Each value is looked up under this path followed by its name, such as CompanyName.
constexpr char kValuePath[] = "\\StringFileInfo\\040904b0\\";
// Follows the legal copyright and the company name.
constexpr char kCopyrightTail[] = ". All rights reserved.";

}  // namespace

KPLVersionDlg::KPLVersionDlg(std::string programFile) : programFile_(std::move(programFile)) {}

void KPLVersionDlg::OnInitDialog() {
  const auto block = kpl::platform::ReadVersionBlock(programFile_);
  if (block) {
    Fill(std::span<const char>(*block));
  } else {
    Fill(std::nullopt);
  }
}

void KPLVersionDlg::Fill(std::optional<std::span<const char>> block) {
  blockRead_ = block.has_value() && kpl::platform::IsVersionBlock(*block);
  const std::pair<const char*, std::string*> values[] = {
      {"CompanyName", &companyName_},   {"LegalCopyright", &legalCopyright_}, {"ProductName", &productName_},
      {"ProductVersion", &productVersion_}, {"Comments", &comments_}};
  for (const auto& [name, field] : values) {
    // Without a valid block the loop ends at once and the fields keep their defaults.
    if (!blockRead_) break;
    if (auto value = kpl::platform::QueryVersionValue(*block, std::string(kValuePath) + name)) *field = *value;
  }
  // With no block this gives "? ? " (the comments are empty) and "? ? . All rights reserved.".
  productLine_ = productName_ + " " + productVersion_ + " " + comments_;
  copyrightLine_ = legalCopyright_ + " " + companyName_ + kCopyrightTail;
}

KPLVersionDlg::Result KPLVersionDlg::DoModal() {
  OnInitDialog();
  // Without an interactive terminal the two lines are printed and the result is IDOK.
  if (!kpl::platform::InteractiveTerminal()) {
    std::printf("%s\n%s\n", productLine_.c_str(), copyrightLine_.c_str());
    std::fflush(stdout);
    return IDOK;
  }
  const kpl::platform::TerminalDialog dialog{
      .title = "KPLVersion",
      .lines = {productLine_, copyrightLine_},
      .buttons = {"OK", "Cancel"},
      .defaultButton = 0,
      .cancelButton = 1,
  };
  // Button 0 is OK, and anything else counts as Cancel.
  return kpl::platform::RunTerminalDialog(dialog) == 0 ? IDOK : IDCANCEL;
}
