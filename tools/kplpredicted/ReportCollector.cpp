#include "tools/kplpredicted/ReportCollector.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kplcli {

ReportCollector::ReportCollector() {
  previous = SetAssertionInterceptor([this](const KplAssertionReport& report) {
    messages.push_back(report.message);
    return true;
  });
}

ReportCollector::~ReportCollector() { SetAssertionInterceptor(std::move(previous)); }

bool ReportCollector::PrintAll() const {
  for (const std::string& m : messages) std::fprintf(stderr, "kplpredicted: %s\n", m.c_str());
  return !messages.empty();
}

bool ReadFileBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  out = s.str();
  return true;
}

bool WriteFileBytes(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  return static_cast<bool>(out);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace kplcli
