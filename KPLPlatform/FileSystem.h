// Files: existence, copy, removal, the hidden attribute, the program's data
// folder, and a buffered file opened without sharing.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kpl::platform {

// The separator of native paths; algorithms written for "\" use this instead.
inline constexpr char kPathSeparator = '/';

[[nodiscard]] bool FileExists(const std::string& path);
// Copies, replacing an existing target; false on failure.
[[nodiscard]] bool CopyFileOver(const std::string& from, const std::string& to);
[[nodiscard]] bool RemoveFile(const std::string& path);
// POSIX has no hidden attribute: hiding a file takes away every access but the
// owner's. The file's times stay as they were.
[[nodiscard]] bool HideFile(const std::string& path);
// A name beside `path` that no other process uses at the same time, for a
// file that is built there and then moved over `path`.
[[nodiscard]] std::string SiblingTemporaryPath(const std::string& path);
// Moves `from` over `to` in one step (the same file system); false with the
// reason in `error`.
[[nodiscard]] bool MoveFileOver(const std::string& from, const std::string& to, std::string& error);
// The whole content of a file; false when it cannot be read.
[[nodiscard]] bool ReadFileBytes(const std::string& path, std::string& out);
// Writes a file whole; false when it cannot be written.
[[nodiscard]] bool WriteFileBytes(const std::string& path, const std::string& content);
// True when both paths name one existing file (same device and inode, links
// followed): an output that would overwrite an input.
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

// The folder of the running program, with a trailing separator.
[[nodiscard]] std::string ProgramFolder();
// The data folder: <program folder>/../share/kplpredicted/ when it exists (an
// installation or a build tree), else the one beside the shared library a
// host loaded (<library folder>/../share/kplpredicted/), else the configured
// installation folder.
[[nodiscard]] std::string DefaultDataFolder();

// How a BufferedFile opens: read, write or both; create when missing; truncate.
struct OpenMode {
  bool read = false;
  bool write = false;
  bool create = false;
  bool truncate = false;
};

// A buffered file with a stream handle, opened for exclusive use: a second
// exclusive open of the same file, in this process or another, fails.
class BufferedFile {
 public:
  BufferedFile() = default;
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  [[nodiscard]] bool Open(const std::string& path, OpenMode mode);
  bool Close();
  [[nodiscard]] bool IsOpen() const { return stream_ != nullptr; }
  [[nodiscard]] std::FILE* Stream() const { return stream_; }

  // Reads the next line; keepEnd keeps its line end; at most maxChars
  // characters (0: no limit). False at the end of the file.
  bool ReadLine(std::string& out, bool keepEnd, std::size_t maxChars = 0);
  bool Write(std::string_view text);
  bool SeekToEnd();
  bool Flush();

 private:
  std::FILE* stream_ = nullptr;
};

}  // namespace kpl::platform
