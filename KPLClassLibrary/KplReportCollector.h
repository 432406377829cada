// Collects the library's reports made on the constructing thread while it
// lives, instead of passing them to the report sink: a caller shows them as
// its own errors.
#pragma once

#include <string>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"

class KplReportCollector {
 public:
  KplReportCollector();
  ~KplReportCollector();
  KplReportCollector(const KplReportCollector&) = delete;
  KplReportCollector& operator=(const KplReportCollector&) = delete;

  [[nodiscard]] const std::vector<std::string>& Messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
  KplAssertionInterceptor previous_;
};
