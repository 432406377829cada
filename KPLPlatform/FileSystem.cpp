/*
 * Carries out the file operations behind FileSystem.h with POSIX calls and std::filesystem. The
 * helpers report failure as false and never throw, since they pass error_code or check return
 * values. DefaultDataFolder checks the paths beside the program and beside the loaded library and
 * falls back to the configured install folder. BufferedFile wraps one stdio stream whose
 * descriptor holds an exclusive flock from Open until Close.
 */
#include "KPLPlatform/FileSystem.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifndef KPL_INSTALL_DATA_DIR
// A build definition of either macro overrides these defaults.
#define KPL_INSTALL_DATA_DIR "/usr/local/share/kplpredicted"
#endif
#ifndef KPL_DATA_FROM_LIBRARY
#define KPL_DATA_FROM_LIBRARY "../share/kplpredicted"
#endif

namespace kpl::platform {
namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts; folders and a missing or empty path
  // give false.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CopyFileOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  // Both the return value and ec must agree before a copy counts as done.
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool RemoveFile(const std::string& path) {
  std::error_code ec;
  // remove returns false when nothing existed, so a missing file also answers false.
  return fs::remove(path, ec) && !ec;
}

bool HideFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // chmod leaves the modification and access times alone.
  return ::chmod(path.c_str(), st.st_mode & (S_IRWXU)) == 0;
}

std::string SiblingTemporaryPath(const std::string& path) {
  // The process id keeps concurrent processes apart, e.g. "data.txt.new-4242".
  return path + ".new-" + std::to_string(::getpid());
}

bool MoveFileOver(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  // On POSIX, rename replaces an existing target in one step; across file systems it fails and the
  // message is returned.
  fs::rename(from, to, ec);
  if (!ec) return true;
  error = ec.message();
  return false;
}

std::string ProgramFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the current folder stands in.
  if (ec) return "./";
  std::string folder = self.parent_path().string();
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

namespace {

// The folder of the file this code was loaded from: the shared library when a
// host links it, the program itself when linked statically; empty if unknown.
fs::path LoadedFromFolder() {
  // dladdr reports the file that contains this static's address, which is the module this code was
  // linked into.
  static const char marker = 0;
  Dl_info info{};
  if (::dladdr(&marker, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
  std::error_code ec;
  const fs::path file = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path() : file.parent_path();
}

}  // namespace

std::string DefaultDataFolder() {
  std::error_code ec;
  std::string folder = KPL_INSTALL_DATA_DIR;
  // Beside the program (an installed or built CLI), then beside the library
  // (a host program elsewhere linking an installed library).
  std::vector<fs::path> candidates{fs::path(ProgramFolder()) / ".." / "share" / "kplpredicted"};
  if (const fs::path library = LoadedFromFolder(); !library.empty()) {
    candidates.push_back(library / KPL_DATA_FROM_LIBRARY);
  }
  for (const fs::path& candidate : candidates) {
    if (fs::is_directory(candidate, ec)) {
      // weakly_canonical folds the ".." parts; the first folder that exists wins. If none exists,
      // the install folder stays.
      folder = fs::weakly_canonical(candidate, ec).string();
      break;
    }
  }
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

BufferedFile::~BufferedFile() { Close(); }

bool BufferedFile::Open(const std::string& path, OpenMode mode) {
  // A second Open on an already open file fails and leaves the first stream alone.
  if (stream_) return false;
  int flags = O_CLOEXEC;
  if (mode.read && mode.write) {
    flags |= O_RDWR;
  } else if (mode.write) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (mode.create) flags |= O_CREAT;
  // The 0666 mode of a new file is reduced by the umask.
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return false;
  // No sharing: hold an exclusive lock for as long as the file is open.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // Truncation comes after the lock, so a file locked elsewhere is never emptied.
  if (mode.truncate && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  // fdopen's mode must match the open flags; here "w" does not truncate again.
  const char* fmode = mode.read && mode.write ? "r+" : mode.write ? "w" : "r";
  stream_ = ::fdopen(fd, fmode);
  if (!stream_) {
    ::close(fd);
    return false;
  }
  return true;
}

bool BufferedFile::Close() {
  if (!stream_) return false;
  // fclose also closes the descriptor, which releases the lock.
  bool ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return ok;
}

// Without keepEnd, a "\r\n" ending loses both characters. A last line with no newline still
// answers true, and the call after it answers false.
bool BufferedFile::ReadLine(std::string& out, bool keepEnd, std::size_t maxChars) {
  out.clear();
  if (!stream_) return false;
  int c = 0;
  bool any = false;
  // The limit is checked before fgetc, so no character past maxChars is consumed.
  while ((maxChars == 0 || out.size() < maxChars) && (c = std::fgetc(stream_)) != EOF) {
    any = true;
    if (c == '\n') {
      if (keepEnd) out.push_back('\n');
      else if (!out.empty() && out.back() == '\r') out.pop_back();
      return true;
    }
    out.push_back(static_cast<char>(c));
  }
  return any;
}

bool BufferedFile::Write(std::string_view text) {
  return stream_ && std::fwrite(text.data(), 1, text.size(), stream_) == text.size();
}

bool BufferedFile::SeekToEnd() { return stream_ && std::fseek(stream_, 0, SEEK_END) == 0; }
bool BufferedFile::Flush() { return stream_ && std::fflush(stream_) == 0; }

bool ReadFileBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  // Only a stream failure counts; an empty file gives true with an empty out.
  if (in.bad()) return false;
  out = s.str();
  return true;
}

bool WriteFileBytes(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // close flushes, so a failed write or flush shows in the stream state checked here.
  return static_cast<bool>(out);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // equivalent reports an error when either path is missing, which gives false.
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace kpl::platform
