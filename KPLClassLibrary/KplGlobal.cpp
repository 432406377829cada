/*
 * Routes an assertion report. The calling thread's interceptor is asked first, then the
 * process-wide one, copied under a mutex. Then come the registry settings, an entry appended to
 * the assert log, the report program run with one packed argument, and a yes/no prompt that may
 * abort the process. ReportAssertion is the noexcept entry and calls Report only for a zero
 * condition. The file also holds half-away rounding, printf-style formatting into a std::string,
 * XML escaping and ASCII case-insensitive comparison.
 */
#include "KPLClassLibrary/KplGlobal.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLPlatform/Locale.h"
#include "KPLPlatform/Process.h"
#include "KPLPlatform/Prompt.h"

namespace {

// Function-local statics are built on first use, so reports made during static initialisation
// still find them.
std::mutex& InterceptorMutex() {
  static std::mutex mutex;
  return mutex;
}

KplAssertionInterceptor& Interceptor() {
  static KplAssertionInterceptor interceptor;
  return interceptor;
}

// Only its own thread touches this one, so it needs no lock.
KplAssertionInterceptor& ThreadInterceptor() {
  thread_local KplAssertionInterceptor interceptor;
  return interceptor;
}

void WriteLogEntry(const std::string& logPath, const std::string& timeStamp, const std::string& moduleName,
                   int lineNumber, const std::string& message) {
  namespace platform = kpl::platform;
  platform::BufferedFile log;
  if (!log.Open(logPath, platform::OpenMode{.read = false, .write = true, .create = true, .truncate = false})) {
    platform::Ask({KplFormat("Can't open assert log file: %s.", logPath.c_str()), platform::PromptButtons::kOk,
                   platform::PromptIcon::kNone, platform::PromptAnswer::kOk});
    return;
  }
  // Write errors are ignored: the report goes on without its log entry.
  (void)log.SeekToEnd();
  (void)log.Write(KplFormat("\n%s\n", timeStamp.c_str()));
  (void)log.Write(KplFormat("Version: %s\n", kKplProductVersion));
  (void)log.Write(KplFormat("Module Name: %s\n", moduleName.c_str()));
  (void)log.Write(KplFormat("Line Number: %d\n", lineNumber));
  (void)log.Write(KplFormat("Error Message: \n%s\n", message.c_str()));
  (void)log.Flush();
  log.Close();
}

void Report(const std::string& moduleName, int lineNumber, const std::string& message) {
  namespace platform = kpl::platform;
  // An interceptor that answers false passes the report on to the process-wide interceptor.
  if (ThreadInterceptor() && ThreadInterceptor()({moduleName, lineNumber, message})) return;
  KplAssertionInterceptor interceptor;
  {
    std::lock_guard lock(InterceptorMutex());
    // Copies the interceptor so that the lock is released before it is called.
    interceptor = Interceptor();
  }
  // Called outside the lock: an interceptor may report in turn.
  if (interceptor && interceptor({moduleName, lineNumber, message})) return;

  std::string executablePath, logName;
  bool ignore = false;
  {
    // The settings are read afresh for each report: the executable folder, the log file name and
    // the ignore flag.
    KPLRegistry settings;
    settings.Open();
    settings.Load();
    executablePath = settings.strExecutablePath;
    logName = settings.strAssertLogFileName;
    ignore = settings.bIgnoreAssertErrors != 0;
    settings.Close();
  }

  auto locale = platform::CurrentLocale();
  const std::string timeStamp = locale->FormatTimeStamp(locale->Now());

  // The log path is the folder and file name joined as they stand. The entry is written even when
  // errors are to be ignored.
  WriteLogEntry(executablePath + logName, timeStamp, moduleName, lineNumber, message);
  if (ignore) return;

  const std::string program = executablePath + kKplAssertProgramName;
  if (!platform::FileExists(program)) {
    platform::Ask({KplFormat("%s\n\r%s", "Can't find KPLAssert.", program.c_str()), platform::PromptButtons::kOk,
                   platform::PromptIcon::kExclamation, platform::PromptAnswer::kOk});
    return;
  }
  // The path is one argument of its own: a blank in it cannot start another program.
  auto result = platform::RunAndWait({program, kpl_detail::AssertArgument(timeStamp, moduleName, lineNumber, message)});
  // If the program did not start, the abort prompt is skipped.
  if (!result.started) return;

  // The prompt's default answer is No, so dismissing it keeps the process running.
  if (platform::Ask({"Do you want to abort?", platform::PromptButtons::kYesNo, platform::PromptIcon::kNone,
                     platform::PromptAnswer::kNo}) == platform::PromptAnswer::kYes) {
    platform::Abort();
  }
}

}  // namespace

namespace kpl_detail {
std::string AssertArgument(const std::string& timeStamp, const std::string& moduleName, int lineNumber,
                           const std::string& message) {
  // Example: "ASSERT;<time stamp>;8.1;KPLClassLibrary/KplWeight;42;Bad value." Fields are
  // separated by semicolons in a fixed order.
  return KplFormat("ASSERT;%s;%s;%s;%d;%s", timeStamp.c_str(), kKplProductVersion, moduleName.c_str(), lineNumber,
                   message.c_str());
}
}  // namespace kpl_detail

void ReportAssertion(int condition, const std::string& moduleName, int lineNumber,
                     const std::string& message) noexcept {
  if (condition != 0) return;
  // Exceptions from the registry, the prompt, formatting or an interceptor are caught here and
  // dropped.
  try {
    Report(moduleName, lineNumber, message);
  } catch (...) {
    // A report never throws to its caller.
  }
}

KplAssertionInterceptor SetThreadAssertionInterceptor(KplAssertionInterceptor interceptor) {
  // The swap leaves the previous interceptor in the parameter, which is what gets returned.
  std::swap(ThreadInterceptor(), interceptor);
  return interceptor;
}

KplAssertionInterceptor SetAssertionInterceptor(KplAssertionInterceptor interceptor) {
  std::lock_guard lock(InterceptorMutex());
  std::swap(Interceptor(), interceptor);
  return interceptor;
}

// Only the fraction is scaled; the whole part is added back afterwards. Example: 2.346 with 2
// places gives scale 100, half 0.005 and ip 2. Then (0.346+0.005)·100 = 35.1, which truncates to
// 35, giving 2.35. For -2.346, half becomes -0.005 and the result is -2.35.
void RoundToDecimalPlaces(double* value, int places) {
  if (places < 0) {
    ReportAssertion(0, "KPLClassLibrary/KplGlobal", __LINE__, KplFormat("Invalid decimal places: %d.", places));
    return;
  }
  double half = 0.5;
  double scale = 1.0;
  for (int i = 0; i < places; ++i) {
    scale *= 10;
    half *= 0.1;
  }
  if (*value < 0) half = -half;
  // Truncation toward zero, as a 32-bit conversion would do in its range; the
  // double form keeps values beyond it (and many places) from overflowing.
  const double ip = std::trunc(*value);
  const double digits = std::trunc((*value - ip + half) * scale);
  *value = digits / scale + ip;
}

double RoundToDecimalPlaces(double value, int places) {
  RoundToDecimalPlaces(&value, places);
  return value;
}

std::string KplFormatV(const char* format, std::va_list args) {
  std::va_list copy;
  va_copy(copy, args);
  char small[256];
  // The first pass formats a copy into a 256-byte buffer, because vsnprintf consumes the va_list.
  // A negative count is an encoding error and yields empty text.
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  // Allocates one byte beyond n for the terminator. The second pass uses the original args, which
  // are still unconsumed.
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), static_cast<std::size_t>(n));
}

std::string KplFormat(const char* format, ...) {
  std::va_list args;
  // args is ended here because KplFormatV only reads it.
  va_start(args, format);
  std::string out = KplFormatV(format, args);
  va_end(args);
  return out;
}

std::string KplEscapeXml(std::string_view text) {
  std::string out;
  // Reserves the input length; each entity grows the text beyond it.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

bool KplEqualsIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  // Folds only ASCII A to Z and compares other bytes as they are, independent of the locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
