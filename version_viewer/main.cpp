// KPLVersion: shows the product line and the copyright line of its own version
// block and ends when the dialog closes. OK and Cancel end it alike; the exit
// status is 1 when the block could not be read.
#include "KPLPlatform/VersionInfo.h"
#include "version_viewer/KPLVersionDlg.h"

int main() {
  KPLVersionDlg dialog(kpl::platform::kOwnProgramFile);
  dialog.DoModal();
  return dialog.BlockRead() ? 0 : 1;
}
