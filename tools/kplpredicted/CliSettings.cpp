#include "tools/kplpredicted/CliSettings.h"

#include <cstdio>
#include <cstdlib>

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

std::shared_ptr<kpl::platform::SettingsHive> InstallSettings(const std::string& path) {
  using namespace kpl::platform;
  auto hive = std::make_shared<SqliteHive>(path.empty() ? DefaultSettingsPath() : path);
  if (!hive->ok()) {
    std::fprintf(stderr, "kplpredicted: %s; using the default settings\n", hive->Error().c_str());
    Installed<SettingsHive>::Install(std::make_shared<MemoryHive>());
    return nullptr;
  }
  Installed<SettingsHive>::Install(hive);
  return hive;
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

}  // namespace kplcli
