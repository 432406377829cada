/*
 * Loads and stores the suite's settings record from a settings hive, driven by one table, kSpecs,
 * which gives each field its hive name, type, record member, default and load rules. Load walks
 * that table in order: it reads each value from the Common key, passes numbers through
 * LoadedNumber, and writes defaults back for most missing or unreadable values. Store writes
 * Executable Path and then the names in kStoreOrder. Load reads and writes the hive only when Open
 * has set bOpened, and the public field queries (Fields, FindField, FieldText and the domain
 * checks) all look up rows of the same table.
 */
#include "KPLClassLibrary/KPLRegistry.h"

#include <array>
#include <random>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPlatform/SettingsHive.h"

namespace {

using kpl::platform::Installed;
using kpl::platform::SettingsHive;
using FieldType = KPLRegistry::FieldType;

// The platform's path separator. AddTrailingSeparator appends it, and it ends the computed Cfg
// folder and the default ECG archive path.
constexpr char kSep = kpl::platform::kPathSeparator;

// Load rules beyond the plain read.
enum Rule : unsigned {
  kWriteBack = 1u << 0,       // a missing or unreadable value is written with its default
  kTrailingSep = 1u << 1,     // a read value gets a trailing separator
  // Applied in LoadedNumber before any domain check, so a stored 0 or 1 passes the 2-to-3 bound of
  // Temperature Unit.
  kTemperatureMap = 1u << 2,  // stored 0 means 2, stored 1 means 3
  kSpeedMap = 1u << 3,        // stored 0 means 4, stored 1 means 5
  // Compared as unsigned, so a negative stored value also loads as 10.
  kClampTen = 1u << 4,        // above 10 (unsigned) means 10
  // The value is still read, and written back when missing, before it is replaced.
  kZeroAfterLoad = 1u << 5,   // the record holds 0 whatever is stored
};

// Fields whose value is not a plain read with a constant default; Load gives each of them its own
// branch.
enum class Special { kNone, kExecutablePath, kConfigPath, kAValue, kEcgArchive };

// One row of the field table. Exactly one of text, number and date points into the record,
// matching info.type; the kComputed row uses text.
struct Spec {
  KPLRegistry::FieldInfo info;
  std::string KPLRegistry::*text;
  std::int32_t KPLRegistry::*number;
  KPLDateTimeValue KPLRegistry::*date;
  // Null only on rows whose default comes from a Special branch or the computed row, so the plain
  // default branch of Load never sees a null here.
  const char* textDefault;
  std::int32_t numberDefault;
  // Bitwise OR of Rule flags.
  unsigned rules;
  Special special;
};

// Builds a text row. size is the read buffer in bytes, so a stored text of size or more characters
// counts as unreadable.
constexpr Spec Text(const char* name, std::string KPLRegistry::*member, int size, const char* def, unsigned rules,
                    bool stored, Special special = Special::kNone) {
  return {{name, FieldType::kText, size, stored}, member, nullptr, nullptr, def, 0, rules, special};
}
// Builds a number row with a zero buffer size; its value goes through LoadedNumber on load.
constexpr Spec Number(const char* name, std::int32_t KPLRegistry::*member, std::int32_t def, unsigned rules,
                      bool stored) {
  return {{name, FieldType::kNumber, 0, stored}, nullptr, member, nullptr, nullptr, def, rules, Special::kNone};
}
// Dates are always stored, read as locale time-stamp text in a 256-byte buffer, with no default
// and no rules.
constexpr Spec Date(const char* name, KPLDateTimeValue KPLRegistry::*member) {
  return {{name, FieldType::kDate, 256, true}, nullptr, nullptr, member, nullptr, 0, 0, Special::kNone};
}

// A number whose loaded value must lie in [lo, hi].
constexpr Spec Bounded(Spec spec, std::int32_t lo, std::int32_t hi) {
  // Only InDomain reads these bounds. Load keeps an out-of-range value as it is, and
  // FieldsOutsideDomain reports it.
  spec.info.bounded = true;
  spec.info.minValue = lo;
  spec.info.maxValue = hi;
  return spec;
}

// Decimal places shown for a measurement: beyond 9 a double has no digits left to show.
constexpr std::int32_t kMaxDecimals = 9;

using R = KPLRegistry;
constexpr unsigned W = kWriteBack;

// The settings record's fields in order, with their defaults and load rules.
constexpr std::array kSpecs = {
    Text("Executable Path", &R::strExecutablePath, 256, nullptr, kTrailingSep, true, Special::kExecutablePath),
    Spec{{"strConfigPath", FieldType::kComputed, 0, false}, &R::strConfigPath, nullptr, nullptr, nullptr, 0, 0,
         Special::kConfigPath},
    Number("nLimitCalculations", &R::nLimitCalculations, 2, W, true),
    Number("bSharedDatabaseValid", &R::bSharedDatabaseValid, 0, W, true),
    Bounded(Number("Weight Unit", &R::nWeightUnit, 2, W, true), 1, 5),
    Bounded(Number("Height Unit", &R::nHeightUnit, 1, W, true), 1, 4),
    Bounded(Number("nWeightDecimals", &R::nWeightDecimals, 2, W, false), 0, kMaxDecimals),
    Bounded(Number("nHeightDecimals", &R::nHeightDecimals, 2, W, false), 0, kMaxDecimals),
    Bounded(Number("nPercentPredictedsDecimals", &R::nPercentPredictedsDecimals, 0, W, false), 0, kMaxDecimals),
    Bounded(Number("nDoseDecimals", &R::nDoseDecimals, 5, W, false), 0, kMaxDecimals),
    Bounded(Number("nDoseUnitDecimals", &R::nDoseUnitDecimals, 5, W, false), 0, kMaxDecimals),
    Bounded(Number("nCDUsDecimals", &R::nCDUsDecimals, 5, W, false), 0, kMaxDecimals),
    Bounded(Number("nBMIDecimals", &R::nBMIDecimals, 1, W, false), 0, kMaxDecimals),
    Bounded(Number("SI Unit", &R::nSIUnit, 0, W, true), 0, 1),
    Bounded(Number("Temperature Unit", &R::nTemperatureUnit, 2, W | kTemperatureMap, true), 2, 3),
    Bounded(Number("Pressure Unit", &R::nPressureUnit, 0, W, true), 0, 6),
    Bounded(Number("Speed Unit", &R::nSpeedUnit, 5, W | kSpeedMap, true), 4, 5),
    Number("nReportsMRUCount", &R::nReportsMRUCount, 10, W | kClampTen, false),
    Number("QT Predicted Author", &R::nQTPredictedAuthor, 1, W, true),
    Date("ResourceTablesLastSynchronized", &R::dtResourceTablesLastSynchronized),
    Date("PatientDemographicsLastSynchronized", &R::dtPatientDemographicsLastSynchronized),
    Date("OrdersLastSynchronized", &R::dtOrdersLastSynchronized),
    Text("strLocalServerName", &R::strLocalServerName, 256, "(local)", W, false),
    Text("strSharedServerName", &R::strSharedServerName, 256, "", W, false),
    Text("strLocalServerPath", &R::strLocalServerPath, 256, "/var/opt/mssql/data/", W | kTrailingSep, false),
    Text("strSharedServerPath", &R::strSharedServerPath, 256, "", W | kTrailingSep, false),
    Text("strLocalServerInstanceName", &R::strLocalServerInstanceName, 256, "", W, false),
    Text("strSharedServerInstanceName", &R::strSharedServerInstanceName, 256, "", W, false),
    Number("nLocalServerType", &R::nLocalServerType, 0, W, false),
    Number("nSharedServerType", &R::nSharedServerType, 0, W, false),
    Number("nHardwareType", &R::nHardwareType, 0, W, true),
    Number("nHardwareComPort", &R::nHardwareComPort, 1, W, true),
    Number("nATMethod", &R::nATMethod, 0, W, true),
    Number("bAvgExternalDevices", &R::bAvgExternalDevices, 1, W, true),
    Number("bShowReportSwitchboard", &R::bShowReportSwitchboard, 0, W | kZeroAfterLoad, false),
    Number("bEnableLastLogin", &R::bEnableLastLogin, 1, W, true),
    Text("strLastLogin", &R::strLastLogin, 50, "", 0, false),
    Number("nCommandTimeout", &R::nCommandTimeout, 60, W, false),
    Number("nConnectionTimeout", &R::nConnectionTimeout, 30, W, false),
    Number("nWaitForSlowConnection", &R::nWaitForSlowConnection, 0, W, false),
    Number("nBioEnergyAvg", &R::nBioEnergyAvg, 15, W, false),
    Number("nExConAvgMethod", &R::nExConAvgMethod, 2, W, true),
    Number("nExConAvgXValue", &R::nExConAvgXValue, 0, W, true),
    Number("nExConAvgYValue", &R::nExConAvgYValue, 0, W, true),
    Number("bExConUseEstimatedVdVt", &R::bExConUseEstimatedVdVt, 0, W, true),
    Number("bIgnoreAssertErrors", &R::bIgnoreAssertErrors, 0, W, false),
    Number("bDisplayPendingExports", &R::bDisplayPendingExports, 1, W, true),
    Number("bForceCopyOrdersToLocalDB", &R::bForceCopyOrdersToLocalDB, 0, W, false),
    Number("nAssesmentWarning", &R::nAssesmentWarning, 6, W, false),
    Number("nLocalAuthenticationMode", &R::nLocalAuthenticationMode, 1, W, false),
    Number("nSharedAuthenticationMode", &R::nSharedAuthenticationMode, 1, W, true),
    Text("strAName", &R::strAName, 50, "Tq4nWolvSerp7Hadix2Bem", W, false),
    Text("strAValue", &R::strAValue, 50, nullptr, W, false, Special::kAValue),
    Text("strAssertLogFileName", &R::strAssertLogFileName, 256, "KPLAssertError.log", W, false),
    Text("strPostFileFormat", &R::strPostFileFormat, 50, "6005_", W, false),
    Text("strDefaultPredSetName", &R::strDefaultPredSetName, 50, "Default", W, true),
    Text("strDefaultGXPredSetName", &R::strDefaultGXPredSetName, 50, "Default", W, true),
    Text("strLocalECGArchivePath", &R::strLocalECGArchivePath, 256, nullptr, kTrailingSep, false,
         Special::kEcgArchive),
};
// Keeps the table in step with the header's count of 58 fields and with the size of kInfos.
static_assert(kSpecs.size() == 58, "the settings record has 58 fields");

// Copies each row's info into a contiguous array so that Fields can hand out a span of FieldInfo
// alone; index i of kInfos matches index i of kSpecs.
constexpr std::array<KPLRegistry::FieldInfo, kSpecs.size()> MakeInfos() {
  std::array<KPLRegistry::FieldInfo, kSpecs.size()> infos{};
  for (std::size_t i = 0; i < kSpecs.size(); ++i) infos[i] = kSpecs[i].info;
  return infos;
}
constexpr auto kInfos = MakeInfos();

// Store writes these after `Executable Path`, in this order.
constexpr std::array<const char*, 25> kStoreOrder = {
    "bSharedDatabaseValid", "nLimitCalculations", "bAvgExternalDevices", "nATMethod", "Height Unit", "Weight Unit",
    "SI Unit", "Temperature Unit", "Pressure Unit", "Speed Unit", "QT Predicted Author",
    "ResourceTablesLastSynchronized", "PatientDemographicsLastSynchronized", "OrdersLastSynchronized",
    "nHardwareType", "nExConAvgMethod", "nExConAvgXValue", "nExConAvgYValue", "bExConUseEstimatedVdVt",
    "nHardwareComPort", "nSharedAuthenticationMode", "bEnableLastLogin", "bDisplayPendingExports",
    "strDefaultPredSetName", "strDefaultGXPredSetName"};

// Linear, case-insensitive search of the table; the first matching row wins, and an unknown name
// gives null.
const Spec* FindSpec(std::string_view name) {
  for (const Spec& s : kSpecs)
    if (KplEqualsIgnoringCase(s.info.valueName, name)) return &s;
  return nullptr;
}

// The record's value for a stored number, after the field's load rules.
std::int32_t LoadedNumber(const Spec& spec, std::int32_t value) {
  // Stored 0 becomes 2 here, and the next line then sees 2, not 1, so each value is mapped at most
  // once. Example: a stored 1 skips this line and becomes 3 on the next.
  if ((spec.rules & kTemperatureMap) && value == 0) value = 2;
  if ((spec.rules & kTemperatureMap) && value == 1) value = 3;
  if ((spec.rules & kSpeedMap) && value == 0) value = 4;
  if ((spec.rules & kSpeedMap) && value == 1) value = 5;
  // Example: a stored -1 is 4294967295 as unsigned, which is above 10, so it loads as 10; a stored
  // 7 stays 7.
  if ((spec.rules & kClampTen) && static_cast<std::uint32_t>(value) > 10u) value = 10;
  if (spec.rules & kZeroAfterLoad) value = 0;
  return value;
}

// A field without bounds accepts any value. Bounds are inclusive, so Weight Unit accepts both 1
// and 5.
bool InDomain(const KPLRegistry::FieldInfo& info, std::int32_t value) {
  return !info.bounded || (value >= info.minValue && value <= info.maxValue);
}

// An empty path becomes a lone separator; a path that already ends in one is unchanged.
void AddTrailingSeparator(std::string& path) {
  if (path.empty() || path.back() != kSep) path += kSep;
}

// A text read into a buffer of `bufferSize` bytes: a longer value is unreadable.
std::optional<std::string> QueryText(SettingsHive& hive, const std::string& key, std::string_view name,
                                     int bufferSize) {
  auto text = hive.QueryText(key, name);
  // The size check counts the terminating zero: with a 50-byte buffer, a 49-character text is
  // returned and a 50-character one counts as missing, which sends Load to the default.
  if (!text || static_cast<int>(text->size()) + 1 > bufferSize) return std::nullopt;
  return text;
}

}  // namespace

namespace kpl_detail {

// Draws eight characters independently, each with equal chance from the alphabet, using
// std::random_device for every pick.
std::string DefaultAValue() {
  // Per installation: drawn once, then kept by the write-back of the first load.
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device device;
  // sizeof counts the terminating zero, so the last valid index is sizeof minus 2.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string value(8, ' ');
  for (char& c : value) c = kAlphabet[pick(device)];
  return value;
}

std::string DefaultEcgArchivePath(const std::string& executablePath) {
  // A drive ("d:") when the path names one, else the root of the file system.
  std::string drive;
  // Only a colon after the first character marks a drive; a path that starts with ':' or has no
  // colon falls back to the root.
  auto colon = executablePath.find(':');
  if (colon != std::string::npos && colon > 0) {
    // Keeps the colon and the character after it. Example, with '/' as separator: "d:/kpl/" gives
    // "d:/", and the result is "d:/ECG Data/". A bare "d:" yields "d:", since substr stops at the
    // end.
    drive = executablePath.substr(0, colon + 2);
  } else {
    drive = std::string(1, kSep);
  }
  return drive + "ECG Data" + kSep;
}

}  // namespace kpl_detail

// Only the root path is set here; the key paths and fields stay empty until Open and Load.
KPLRegistry::KPLRegistry() : strRootKeyPath(kRootKeyPath) {}

SettingsHive& KPLRegistry::Hive() {
  // Fetched lazily, so reads and writes work through the installed hive even before Open. Once
  // set, it is kept until Open fetches it again.
  if (!hive_) hive_ = Installed<SettingsHive>::Get();
  return *hive_;
}

// The span views the static kInfos, so it stays valid for the whole program.
std::span<const KPLRegistry::FieldInfo> KPLRegistry::Fields() { return kInfos; }

const KPLRegistry::FieldInfo* KPLRegistry::FindField(std::string_view valueName) {
  const Spec* spec = FindSpec(valueName);
  // Turns the row's position in kSpecs into the same index in kInfos, so the returned pointer is
  // stable and equal across calls for the same field.
  return spec ? &kInfos[static_cast<std::size_t>(spec - kSpecs.data())] : nullptr;
}

// Looks the row up by name, so any FieldInfo with a matching valueName works; an unknown name
// gives empty text.
std::string KPLRegistry::FieldText(const FieldInfo& field) const {
  const Spec* spec = FindSpec(field.valueName);
  if (!spec) return {};
  if (spec->text) return this->*(spec->text);
  if (spec->number) return std::to_string(this->*(spec->number));
  auto civil = (this->*(spec->date)).Civil();
  // A date with no civil time gives empty text, and Store writes that text as it is.
  return civil ? kpl::platform::CurrentLocale()->FormatTimeStamp(*civil) : std::string();
}

// Applies the load rules to the raw hive number before the domain check, so Temperature Unit
// accepts a stored 1 (loaded as 3) but rejects a 4. Texts, dates and unknown names always accept.
bool KPLRegistry::AcceptsStoredNumber(const FieldInfo& field, std::uint32_t stored) {
  const Spec* spec = FindSpec(field.valueName);
  if (!spec || !spec->number) return true;
  return InDomain(spec->info, LoadedNumber(*spec, static_cast<std::int32_t>(stored)));
}

std::string KPLRegistry::DomainText(const FieldInfo& field) {
  if (!field.bounded) return {};
  return std::to_string(field.minValue) + " to " + std::to_string(field.maxValue);
}

// Checks the record as it stands, not the hive, and only bounded number fields can appear.
// Example: a Speed Unit of 7 gives "Speed Unit is 7, not 4 to 5".
std::vector<std::string> KPLRegistry::FieldsOutsideDomain() const {
  std::vector<std::string> problems;
  for (const Spec& spec : kSpecs) {
    if (!spec.number || InDomain(spec.info, this->*(spec.number))) continue;
    problems.push_back(std::string(spec.info.valueName) + " is " + std::to_string(this->*(spec.number)) + ", not " +
                       DomainText(spec.info));
  }
  return problems;
}

// Replaces any earlier hive with the one installed now. The record counts as opened when the root
// key can be created or already exists. The Common and HIS paths are set either way, but Load
// reads Common only when bOpened is true.
void KPLRegistry::Open() {
  hive_ = Installed<SettingsHive>::Get();
  auto& hive = *hive_;
  bOpened = hive.CreateKey(strRootKeyPath) || hive.KeyExists(strRootKeyPath);
  hRootKey = bOpened ? strRootKeyPath : std::string();
  hCommonKey = std::string(kCommonKeyPath);
  hHISKey = std::string(kHISKeyPath);
  (void)hive.CreateKey(hCommonKey);
  (void)hive.CreateKey(hHISKey);
}

// Clears only the key paths and the flag: the hive and all field values are kept, and a Load after
// Close gives defaults without writing anything.
void KPLRegistry::Close() {
  hCommonKey.clear();
  hHISKey.clear();
  hRootKey.clear();
  bOpened = false;
}

// The hive number is reinterpreted as int32, so 4294967295 reads as -1. A missing value is written
// back, the result of that write is ignored, and the default is returned either way.
std::int32_t KPLRegistry::ReadNumber(const std::string& key, std::string_view name, std::int32_t defaultValue) {
  if (auto stored = Hive().QueryNumber(key, name)) return static_cast<std::int32_t>(*stored);
  WriteNumber(key, name, defaultValue);
  return defaultValue;
}

// An empty key, as after Close or before Open, writes nothing and reports false. Negative values
// are stored as their unsigned 32-bit pattern.
bool KPLRegistry::WriteNumber(const std::string& key, std::string_view name, std::int32_t value) {
  return !key.empty() && Hive().Set(key, name, static_cast<std::uint32_t>(value));
}

void KPLRegistry::Load() {
  // Unopened keys give every field its default and take no write-backs.
  const std::string key = bOpened ? hCommonKey : std::string();
  auto& hive = Hive();
  // The same empty-key guard as WriteNumber, applied to texts.
  auto writeText = [&](std::string_view name, const std::string& text) {
    return !key.empty() && hive.Set(key, name, text);
  };

  for (const Spec& spec : kSpecs) {
    const char* name = spec.info.valueName;
    switch (spec.info.type) {
      case FieldType::kNumber: {
        // Without an open key the default still goes through LoadedNumber, so
        // bShowReportSwitchboard becomes 0 and Temperature Unit's default of 2 passes unchanged.
        std::int32_t value = spec.numberDefault;
        if (!key.empty()) {
          // Every number is written back, through the read helper.
          value = ReadNumber(key, name, spec.numberDefault);
        }
        this->*(spec.number) = LoadedNumber(spec, value);
        break;
      }
      case FieldType::kDate: {
        std::optional<kpl::platform::CivilTime> parsed;
        // An unreadable or unparsable date, and every date when unopened, becomes the current time
        // and is not written back.
        if (auto text = key.empty() ? std::nullopt : QueryText(hive, key, name, spec.info.bufferSize))
          parsed = kpl::platform::CurrentLocale()->ParseTimeStamp(*text);
        this->*(spec.date) = parsed ? KPLDateTimeValue::FromCivil(*parsed) : KPLDateTimeValue::Now();
        break;
      }
      case FieldType::kComputed:
        // Relies on table order: this row follows Executable Path, whose value already carries a
        // trailing separator.
        strConfigPath = strExecutablePath + "Cfg" + kSep;
        break;
      case FieldType::kText: {
        auto stored = key.empty() ? std::nullopt : QueryText(hive, key, name, spec.info.bufferSize);
        std::string& field = this->*(spec.text);
        if (spec.special == Special::kExecutablePath) {
          // Executable Path is written back even when it was read, so bExecutablePathWritten
          // reports whether the Common key accepted a write.
          field = stored ? *stored : kpl::platform::DefaultDataFolder();
          AddTrailingSeparator(field);
          bExecutablePathWritten = writeText(name, field);
        } else if (stored) {
          field = *stored;
          // kTrailingSep applies only to values read here; defaults are kept as they appear in the
          // table.
          if (spec.rules & kTrailingSep) AddTrailingSeparator(field);
        } else {
          if (spec.special == Special::kAValue) {
            field = kpl_detail::DefaultAValue();
          } else if (spec.special == Special::kEcgArchive) {
            // Relies on table order: strExecutablePath is loaded by the first row, before this
            // last one.
            field = kpl_detail::DefaultEcgArchivePath(strExecutablePath);
          } else {
            field = spec.textDefault;
          }
          // The ECG archive row lacks the write-back flag but is written anyway, while
          // strLastLogin, which has no rules, keeps its empty default only in memory.
          if ((spec.rules & kWriteBack) || spec.special == Special::kEcgArchive) (void)writeText(name, field);
        }
        break;
      }
    }
  }
  // Set even when unopened, so Store's first check passes. Store then fails on an empty Common key
  // unless Open has run.
  bLoaded = true;
}

bool KPLRegistry::Store() {
  if (!bLoaded) return false;
  // A zero unit stops the store before anything is written, after an OK-only prompt. Load yields 0
  // here only when the hive holds 0, since both defaults are nonzero and neither field has a
  // mapping rule.
  if (nWeightUnit == 0 || nHeightUnit == 0) {
    kpl::platform::Ask({kCorruptUnitsMessage, kpl::platform::PromptButtons::kOk, kpl::platform::PromptIcon::kNone,
                        kpl::platform::PromptAnswer::kOk});
    return false;
  }
  auto& hive = Hive();
  const std::string& key = hCommonKey;
  // Executable Path is written first, and its failure ends the store before any other value is
  // attempted.
  if (key.empty() || !hive.Set(key, "Executable Path", strExecutablePath)) return false;
  // Every value is attempted; a failed one makes the answer false.
  bool written = true;
  for (const char* name : kStoreOrder) {
    // Each name in kStoreOrder must match a row of kSpecs, since the result is used without a null
    // check. Date rows fall to the last branch and are written as locale text.
    const Spec* spec = FindSpec(name);
    if (spec->number) {
      written &= WriteNumber(key, name, this->*(spec->number));
    } else if (spec->text) {
      written &= hive.Set(key, name, this->*(spec->text));
    } else {
      written &= hive.Set(key, name, FieldText(spec->info));
    }
  }
  return written;
}

// ---- KPLDataStoreRegistry ----

namespace {
// Kept in the Common key beside the base fields, with its own write-back through ReadNumber.
constexpr const char* kBusyTimeoutName = "nStoreBusyTimeout";
constexpr std::int32_t kBusyTimeoutDefault = 5000;
}  // namespace

void KPLDataStoreRegistry::Open() { KPLRegistry::Open(); }
void KPLDataStoreRegistry::Close() { KPLRegistry::Close(); }

void KPLDataStoreRegistry::Load() {
  KPLRegistry::Load();
  // Runs after the base load, so bOpened and hCommonKey are those set by the last Open.
  nStoreBusyTimeout = bOpened ? ReadNumber(hCommonKey, kBusyTimeoutName, kBusyTimeoutDefault) : kBusyTimeoutDefault;
}

bool KPLDataStoreRegistry::Store() {
  // The timeout is written only after every base value was. A false from the base leaves the
  // hive's stored timeout as it was.
  if (!KPLRegistry::Store()) return false;
  return WriteNumber(hCommonKey, kBusyTimeoutName, nStoreBusyTimeout);
}
