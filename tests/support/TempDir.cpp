/*
 * Gives each test a unique folder made by mkdtemp under the system temporary directory, builds
 * paths inside it with a trailing "/", and removes the whole tree on destruction, ignoring errors.
 * Also resolves the source tree, its tests/data folder and the shared data folder from build-time
 * macros.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kpl::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kpltest-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, hence the writable pattern.data().
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(File(name), std::ios::binary);
  out << content;
  return File(name);
}

std::string TempDir::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SharedDir() {
  const char* env = std::getenv("KPL_SHARED_DIR");
  // KPL_SHARED_DIR, when set and not empty, overrides the built-in folder.
  std::string dir = env && *env ? env : KPL_SHARED_DIR;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string SourceDir() {
  std::string dir = KPL_SOURCE_DIR;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string TestDataDir() { return SourceDir() + "tests/data/"; }

}  // namespace kpl::testing
