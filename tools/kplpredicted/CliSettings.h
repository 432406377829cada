// Where kplpredicted keeps its settings hive, and installing it; and how a
// command that saved a change confirms it.
#pragma once

#include <memory>
#include <string>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLPlatform/SettingsHive.h"

namespace kplcli {

// The exit status of a command whose change was saved but whose
// confirmation could not be written: it must not be redone.
inline constexpr int kExitSavedUnconfirmed = 3;

// ${XDG_CONFIG_HOME:-$HOME/.config}/kplpredicted/settings.db
[[nodiscard]] std::string DefaultSettingsPath();

// Opens the hive at `path` (the default when empty) and installs it for the
// process. A file that cannot be used is reported on standard error and
// replaced by an empty in-memory hive, so the defaults apply and the file is
// left as it was. Returns the opened file hive, or null when it failed.
std::shared_ptr<kpl::platform::SettingsHive> InstallSettings(const std::string& path);
// The same for a command that changes the settings: a file that cannot be
// used is reported as an error ("nothing was changed"); null then.
std::shared_ptr<kpl::platform::SettingsHive> InstallSettingsToChange(const std::string& path);

// Installs the hive at `path` and loads `settings` from it for a calculation.
// A field outside its domain is reported on standard error: false, and
// nothing may be calculated.
[[nodiscard]] bool LoadSettingsForCalculation(const std::string& path, KPLRegistry& settings);

// Prints `line` (with a newline) on standard output after a change was
// saved: 0, or kExitSavedUnconfirmed when it could not be written, said on
// standard error.
[[nodiscard]] int ConfirmSaved(const std::string& line);

}  // namespace kplcli
