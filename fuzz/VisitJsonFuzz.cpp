// The visit JSON reader of the command-line program as a fuzz entry point.
#include <string>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "fuzz/FuzzTargets.h"
#include "KPLJobs/VisitJson.h"

namespace kplfuzz {

int FuzzVisitJson(const std::uint8_t* data, std::size_t size) {
  FuzzQuiet quiet;
  std::vector<std::string> errors;
  const auto visit = kpljobs::ReadVisitText(std::string(reinterpret_cast<const char*>(data), size), errors);
  // A visit is read, or refused with its reasons.
  if ((visit != nullptr) == !errors.empty()) __builtin_trap();
  return 0;
}

}  // namespace kplfuzz
