#include "KPLDomainObjects/KPLSplineRows.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "KPLPlatform/FileSystem.h"

namespace {

// Whether a cell is one finite number and nothing else.
bool IsOneNumber(std::string_view cell) {
  while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.front()))) cell.remove_prefix(1);
  while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.back()))) cell.remove_suffix(1);
  if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
  double value = 0;
  const auto [end, status] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  return !cell.empty() && status == std::errc() && end == cell.data() + cell.size() && std::isfinite(value);
}

}  // namespace

bool KPLSplineRows::ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') break;
  }
  if (line.empty()) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// Opens the table for reading. The configuration folder is spelt "Cfg" or
// "CFG": when the path's folder is either and the file is missing there, the
// other spelling is tried. errno says why the table cannot be opened: the
// error of a file that exists but cannot be opened wins over "missing".
std::FILE* KPLSplineRows::Open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file != nullptr) return file;
  int firstError = errno;
  const auto last = path.rfind(kpl::platform::kPathSeparator);
  if (last != std::string::npos && last >= 3) {
    const auto start = last - 3;
    const bool atFolderStart = start == 0 || path[start - 1] == kpl::platform::kPathSeparator;
    std::string folder = path.substr(start, 3);
    for (char& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (atFolderStart && folder == "CFG") {
      for (const char* spelling : {"Cfg", "CFG"}) {
        std::string other = path;
        other.replace(start, 3, spelling);
        if (other == path) continue;
        file = std::fopen(other.c_str(), "r");
        if (file != nullptr) return file;
        if (firstError == ENOENT) firstError = errno;
      }
    }
  }
  errno = firstError;
  return nullptr;
}

double KPLSplineRows::ParseLeadingDouble(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negate = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negate = text[i++] == '-';
  if (i == text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return 0.0;
  double value = 0.0;
  const auto [end, status] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (status != std::errc() || !std::isfinite(value)) return 0.0;
  return negate ? -value : value;
}

KPLSplineRows::Row KPLSplineRows::ParseRow(std::string_view line, int lineNumber) {
  Row row;
  row.lineNumber = lineNumber;
  row.lineAge = ParseLeadingDouble(line);
  for (;;) {
    const auto tab = line.find('\t');
    row.columns.push_back(ParseLeadingDouble(line.substr(0, tab)));
    row.numeric.push_back(IsOneNumber(line.substr(0, tab)) ? 1 : 0);
    if (tab == std::string_view::npos) return row;
    line.remove_prefix(tab + 1);
  }
}

std::shared_ptr<const KPLSplineRows> KPLSplineRows::Read(const std::string& path) {
  auto table = std::make_shared<KPLSplineRows>();
  std::FILE* file = Open(path);
  if (file == nullptr) {
    table->error_ = errno;
    return table;
  }
  std::string line;
  for (int lineNumber = 1; ReadLine(file, line); ++lineNumber) {
    if (lineNumber <= 3) continue;  // headers
    table->rows_.push_back(ParseRow(line, lineNumber));
  }
  // A folder opens here but cannot be read: it fails as it would to open.
  const int readError = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (readError != 0) {
    table->rows_.clear();
    table->error_ = readError;
  }
  table->agesAscend_ = std::is_sorted(table->rows_.begin(), table->rows_.end(),
                                      [](const Row& a, const Row& b) { return a.lineAge < b.lineAge; });
  return table;
}
