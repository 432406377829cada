#include "tools/kplpredicted/ReportCollector.h"

#include <cstdio>

namespace kplcli {

bool ReportCollector::PrintAll() const {
  for (const std::string& m : Messages()) std::fprintf(stderr, "kplpredicted: %s\n", m.c_str());
  return !Messages().empty();
}

}  // namespace kplcli
