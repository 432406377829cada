// Collects the library's reports while it lives, so a command can print them
// as its own errors instead of starting the report program.
#pragma once

#include <string>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"

namespace kplcli {

class ReportCollector {
 public:
  ReportCollector();
  ~ReportCollector();
  ReportCollector(const ReportCollector&) = delete;
  ReportCollector& operator=(const ReportCollector&) = delete;

  [[nodiscard]] const std::vector<std::string>& Messages() const { return messages; }
  // Prints each message to standard error; true when there was one.
  bool PrintAll() const;

 private:
  std::vector<std::string> messages;
  KplAssertionInterceptor previous;
};

// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& out);
// Writes a file whole; false when it cannot be written.
bool WriteFileBytes(const std::string& path, const std::string& content);
// True when both paths name one existing file (same device and inode, links
// followed): an output that would overwrite an input.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace kplcli
