#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "KPLDomainObjects/KPLSplineTable.h"
#include "fuzz/FuzzQuiet.h"
#include "fuzz/FuzzTargets.h"

namespace kplfuzz {
namespace {

// One scratch file per process, removed at exit.
const std::string& ScratchPath() {
  static const std::string path = [] {
    std::string pattern = "/tmp/kplfuzz-spline-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] { std::remove(removeAtExit.c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

int FuzzSplineTable(const std::uint8_t* data, std::size_t size) {
  FuzzQuiet quiet;
  if (size == 0) return 0;
  // The first byte: age (low five bits), sex and table kind; the rest is the file.
  const std::uint8_t choice = data[0];
  std::FILE* file = std::fopen(ScratchPath().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);

  const double age = 2.5 + 3.1 * (choice & 0x1F);
  KPLSplineTable table(ScratchPath(), age, (choice & 0x20) != 0 ? 2 : 1, 1, 170.0, 70.0);
  table.SetTableKind((choice & 0x40) != 0 ? KPLSplineTable::kStanojevic : KPLSplineTable::kGli2012);
  const std::string& prefix = table.GetTokenPrefix();
  std::string equation = "(" + prefix + "M_SPLINE_FEV1*" + prefix + "L_SPLINE_FVC+" + prefix + "S_SPLINE_FEF75)";
  table.SubstituteSplines(equation, 1);
  return 0;
}

}  // namespace kplfuzz
