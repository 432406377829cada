#include "tools/kplpredicted/CliSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KPLPlatform/Installed.h"
#include "KPLPlatform/SqliteHive.h"

namespace kplcli {

std::string DefaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/kplpredicted/settings.db";
}

namespace {

std::shared_ptr<kpl::platform::SettingsHive> Install(const std::string& path, const char* otherwise) {
  using namespace kpl::platform;
  auto hive = std::make_shared<SqliteHive>(path.empty() ? DefaultSettingsPath() : path);
  if (!hive->ok()) {
    std::fprintf(stderr, "kplpredicted: %s; %s\n", hive->Error().c_str(), otherwise);
    Installed<SettingsHive>::Install(std::make_shared<MemoryHive>());
    return nullptr;
  }
  Installed<SettingsHive>::Install(hive);
  return hive;
}

}  // namespace

std::shared_ptr<kpl::platform::SettingsHive> InstallSettings(const std::string& path) {
  return Install(path, "using the default settings");
}

std::shared_ptr<kpl::platform::SettingsHive> InstallSettingsToChange(const std::string& path) {
  return Install(path, "nothing was changed");
}

bool LoadSettingsForCalculation(const std::string& path, KPLRegistry& settings) {
  InstallSettings(path);
  settings.Open();
  settings.Load();
  const auto outside = settings.FieldsOutsideDomain();
  if (outside.empty()) return true;
  for (const auto& line : outside) std::fprintf(stderr, "kplpredicted: setting %s\n", line.c_str());
  std::fprintf(stderr, "kplpredicted: the settings are outside their domains; nothing was calculated\n");
  return false;
}

int ConfirmSaved(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  std::clearerr(stdout);  // said here, not again at exit
  std::fprintf(stderr, "kplpredicted: saved; the confirmation could not be written: %s\n", std::strerror(error));
  return kExitSavedUnconfirmed;
}

}  // namespace kplcli
