// kplpredicted settings show | set NAME VALUE
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLPlatform/Locale.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {

struct SettingsOptions {
  std::string file;
  std::string name;
  std::string value;
};

// Installs the settings file, then opens, loads and closes the record. Values are printed from the
// loaded copy after Close.
void Show(const SettingsOptions& options) {
  InstallSettings(options.file);
  KPLRegistry settings;
  settings.Open();
  settings.Load();
  settings.Close();
  std::size_t width = 0;
  // The first pass finds the longest setting name so every `=` lines up. For example, names of 7
  // and 15 characters are both padded to 15.
  for (const auto& field : KPLRegistry::Fields()) width = std::max(width, std::string(field.valueName).size());
  for (const auto& field : KPLRegistry::Fields()) {
    std::printf("%-*s = %s\n", static_cast<int>(width), field.valueName, settings.FieldText(field).c_str());
  }
}

// A 32-bit number written in decimal digits with an optional leading minus:
// signed, or unsigned up to 4294967295, as a registry editor takes it.
bool ParseNumber(const std::string& text, std::uint32_t& out) {
  // `digits` is where the digits start: 1 after a leading minus, otherwise 0. `rfind('-', 0) == 0`
  // tests only the first character.
  const std::size_t digits = text.rfind('-', 0) == 0 ? 1 : 0;
  // Rejects "", a lone "-", "+5", " 5", "--1" and "1e3" before strtoll runs, since strtoll would
  // accept some of them.
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // errno catches values beyond long long. Negative values wrap on the cast: "-1" is stored as
  // 4294967295, and "-2147483648" as 0x80000000.
  if (errno != 0 || *end != '\0' || v < -2147483648LL || v > 4294967295LL) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// Why a text value cannot be stored as one line of UTF-8; empty when it can.
std::string TextProblem(const std::string& text) {
  // `i` steps over one whole encoded character at a time. Reported byte positions count from 1.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Tab, CR and LF are all below 0x20, so any of them is rejected.
    if (c < 0x20 || c == 0x7f) return "a control character (such as a line break) at byte " + std::to_string(i + 1);
    std::size_t length = 0;  // stays 0 for a byte that cannot begin a character
    std::uint32_t min = 0;
    std::uint32_t code = c;
    if (c < 0x80) {
      length = 1;
    } else if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      min = 0x80;
      code = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      min = 0x800;
      code = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      min = 0x10000;
      code = c & 0x07u;
    }
    // A missing byte past the end reads as 0. That fails the continuation test, so a truncated
    // sequence is rejected.
    for (std::size_t k = 1; length != 0 && k < length; ++k) {
      const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
      if ((next & 0xc0u) != 0x80u) length = 0;
      code = (code << 6) | (next & 0x3fu);
    }
    // For example, C3 A9 gives 0xE9, which is at least 0x80 and valid. E0 80 80 gives 0, below
    // 0x800, so it is overlong. ED A0 80 gives 0xD800, a surrogate.
    if (length == 0 || code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
      return "bytes that are not UTF-8 at byte " + std::to_string(i + 1);
    i += length;
  }
  return {};
}

// Every value is checked before the file is opened for change, so a rejected value never touches
// it. Bad input exits 2, and write problems exit 1.
void Set(const SettingsOptions& options) {
  using kpl::platform::HiveValue;
  const auto* field = KPLRegistry::FindField(options.name);
  if (!field) {
    std::fprintf(stderr, "kplpredicted: unknown setting \"%s\" (see 'kplpredicted settings show')\n",
                 options.name.c_str());
    SetExitStatus(2);
    return;
  }
  HiveValue value;
  switch (field->type) {
    case KPLRegistry::FieldType::kComputed:
      std::fprintf(stderr, "kplpredicted: %s is derived from Executable Path and cannot be set\n", field->valueName);
      SetExitStatus(2);
      return;
    case KPLRegistry::FieldType::kNumber: {
      std::uint32_t number = 0;
      if (!ParseNumber(options.value, number)) {
        std::fprintf(stderr,
                     "kplpredicted: %s takes a 32-bit whole number in decimal digits (-2147483648 to 4294967295), "
                     "not \"%s\"\n",
                     field->valueName, options.value.c_str());
        SetExitStatus(2);
        return;
      }
      // Parsing only proves the value fits 32 bits. This second check applies the setting's own
      // allowed values, and DomainText describes them in the message.
      if (!KPLRegistry::AcceptsStoredNumber(*field, number)) {
        std::fprintf(stderr, "kplpredicted: %s takes %s, not %s\n", field->valueName,
                     KPLRegistry::DomainText(*field).c_str(), options.value.c_str());
        SetExitStatus(2);
        return;
      }
      value = number;
      break;
    }
    case KPLRegistry::FieldType::kDate: {
      auto locale = kpl::platform::CurrentLocale();
      // The locale's own timestamp form is tried first, and ISO 8601 only as a fallback. Either
      // way, the value is stored in the locale's form.
      auto parsed = locale->ParseTimeStamp(options.value);
      if (!parsed) {
        auto iso = KPLDateTimeValue::ParseIso(options.value);
        if (iso.ok()) parsed = iso.Civil();
      }
      if (!parsed) {
        std::fprintf(stderr, "kplpredicted: %s takes a date and time (YYYY-MM-DDTHH:MM:SS or \"%s\"), not \"%s\"\n",
                     field->valueName, locale->FormatTimeStamp(locale->Now()).c_str(), options.value.c_str());
        SetExitStatus(2);
        return;
      }
      const std::string stored = locale->FormatTimeStamp(*parsed);
      // The stored form must give the time back (a locale's short date keeps two digits of the year).
      const auto back = locale->ParseTimeStamp(stored);
      if (back != parsed) {
        std::fprintf(stderr,
                     "kplpredicted: %s is stored in the locale's form \"%s\", which does not keep \"%s\"; give a "
                     "date and time that form keeps (YYYY-MM-DDTHH:MM:SS)\n",
                     field->valueName, stored.c_str(), options.value.c_str());
        SetExitStatus(2);
        return;
      }
      value = stored;
      break;
    }
    case KPLRegistry::FieldType::kText: {
      // The size is in bytes and leaves room for a terminator: a bufferSize of 64 allows at most
      // 63 bytes of UTF-8.
      if (static_cast<int>(options.value.size()) + 1 > field->bufferSize) {
        std::fprintf(stderr, "kplpredicted: %s holds at most %d characters\n", field->valueName,
                     field->bufferSize - 1);
        SetExitStatus(2);
        return;
      }
      const std::string problem = TextProblem(options.value);
      if (!problem.empty()) {
        std::fprintf(stderr, "kplpredicted: %s takes one line of UTF-8 text, not %s\n", field->valueName,
                     problem.c_str());
        SetExitStatus(2);
        return;
      }
      value = options.value;
      break;
    }
  }
  auto hive = InstallSettingsToChange(options.file);
  if (!hive) {
    SetExitStatus(1);
    return;
  }
  // The key is created before the value is set. If CreateKey fails, Set is skipped, and both
  // failures report the hive's error text.
  if (!hive->CreateKey(KPLRegistry::kCommonKeyPath) || !hive->Set(KPLRegistry::kCommonKeyPath, field->valueName, value)) {
    std::fprintf(stderr, "kplpredicted: cannot write %s: %s\n", field->valueName, hive->Error().c_str());
    SetExitStatus(1);
    return;
  }
  // The confirmation shows what was stored, not what was typed. A date appears in the locale's
  // form, and "-1" appears as 4294967295.
  const std::string shown =
      std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::to_string(std::get<std::uint32_t>(value));
  SetExitStatus(ConfirmSaved(std::string(field->valueName) + " = " + shown));
}

}  // namespace

// One SettingsOptions is shared by `show` and `set`, and `require_subcommand(1)` runs exactly one
// of them.
void AddSettingsCommands(CLI::App& app) {
  auto options = std::make_shared<SettingsOptions>();
  auto* settings = app.add_subcommand("settings", "Show or change the settings record");
  settings->require_subcommand(1);

  auto* show = settings->add_subcommand("show", "Print every setting with its value (missing ones are created)");
  show->add_option("--settings", options->file, "Settings file (default: " + DefaultSettingsPath() + ")");
  show->callback([options] { Show(*options); });

  auto* set = settings->add_subcommand("set", "Write one setting with its type, as a registry editor would");
  set->add_option("NAME", options->name, "Setting name, as 'settings show' prints it")->required();
  set->add_option("VALUE", options->value, "New value")->required();
  set->add_option("--settings", options->file, "Settings file (default: " + DefaultSettingsPath() + ")");
  set->callback([options] { Set(*options); });
  SetExample(*settings, "kplpredicted settings show --settings my-settings.db");
  SetExample(*show, "kplpredicted settings show --settings my-settings.db");
  SetExample(*set, "kplpredicted settings set \"SI Unit\" 1 --settings my-settings.db");
}

}  // namespace kplcli
