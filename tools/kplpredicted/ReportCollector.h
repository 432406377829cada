// Collects the library's reports while it lives, so a command can print them
// as its own errors instead of starting the report program.
#pragma once

#include "KPLClassLibrary/KplReportCollector.h"
#include "KPLPlatform/FileSystem.h"

namespace kplcli {

class ReportCollector : public KplReportCollector {
 public:
  // Prints each message to standard error; true when there was one.
  bool PrintAll() const;
};

using kpl::platform::ReadFileBytes;
using kpl::platform::SameFile;
using kpl::platform::WriteFileBytes;

}  // namespace kplcli
