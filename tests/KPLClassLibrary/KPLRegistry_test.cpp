/*
 * Tests how the registry record loads from and stores to an in-memory settings hive, with the
 * prompt and a fixed-clock locale swapped in for each test. Loaded opens and then loads, the order
 * the record needs. Load fills defaults, corrects stored values and writes some back. Store writes
 * only a subset and can refuse. Further tests cover value domains, copies of the data store
 * registry and the field table.
 */
#include "KPLClassLibrary/KPLRegistry.h"

#include <gtest/gtest.h>

#include "KPLPlatform/FileSystem.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPlatform/SettingsHive.h"

namespace {

using namespace kpl::platform;
// The key every test value is read from and written to.
constexpr const char* kCommon = KPLRegistry::kCommonKeyPath;

class RegistryTest : public ::testing::Test {
 protected:
  // The hive and prompt are made first; the ScopedInstall members then install them as the
  // platform's services.
  RegistryTest() : hive_(std::make_shared<MemoryHive>()), prompt_(std::make_shared<RecordingPrompt>()) {}

  // ASSERT inside a helper only leaves the helper; the calling test goes on.
  void Stored(const char* name, const HiveValue& value) {
    ASSERT_TRUE(hive_->CreateKey(kCommon));
    ASSERT_TRUE(hive_->Set(kCommon, name, value));
  }
  // Open comes before Load; Store tests rely on a record that has gone through both.
  KPLRegistry Loaded() {
    KPLRegistry r;
    r.Open();
    r.Load();
    return r;
  }

  std::shared_ptr<MemoryHive> hive_;
  std::shared_ptr<RecordingPrompt> prompt_;
  // Members initialize in declaration order, so hive_ and prompt_ exist before these installs use
  // them.
  ScopedInstall<SettingsHive> installHive_{hive_};
  ScopedInstall<Prompt> installPrompt_{prompt_};
  // A fixed clock, so values that default to now are predictable.
  ScopedInstall<Locale> installLocale_{std::make_shared<FixedLocale>(CivilTime{2026, 3, 1, 10, 30, 0})};
};

// On an empty hive, Load sets defaults and writes them back, with the numbers as unsigned 32-bit
// values.
TEST_F(RegistryTest, FreshHiveGetsDefaultsWrittenBack) {
  KPLRegistry r = Loaded();
  EXPECT_TRUE(r.bOpened);
  EXPECT_TRUE(r.bLoaded);
  EXPECT_TRUE(r.bExecutablePathWritten);
  EXPECT_EQ(r.strExecutablePath, DefaultDataFolder());
  EXPECT_EQ(r.strConfigPath, DefaultDataFolder() + "Cfg/");

  struct Number {
    const char* name;
    // A pointer to member lets one loop check each field both in the object and in the hive.
    std::int32_t KPLRegistry::*field;
    std::int32_t expected;
  } numbers[] = {
      {"nLimitCalculations", &KPLRegistry::nLimitCalculations, 2},
      {"Weight Unit", &KPLRegistry::nWeightUnit, 2},
      {"Height Unit", &KPLRegistry::nHeightUnit, 1},
      {"nDoseDecimals", &KPLRegistry::nDoseDecimals, 5},
      {"nBMIDecimals", &KPLRegistry::nBMIDecimals, 1},
      {"Temperature Unit", &KPLRegistry::nTemperatureUnit, 2},
      {"Speed Unit", &KPLRegistry::nSpeedUnit, 5},
      {"nReportsMRUCount", &KPLRegistry::nReportsMRUCount, 10},
      {"nHardwareComPort", &KPLRegistry::nHardwareComPort, 1},
      {"nCommandTimeout", &KPLRegistry::nCommandTimeout, 60},
      {"nAssesmentWarning", &KPLRegistry::nAssesmentWarning, 6},
      {"bIgnoreAssertErrors", &KPLRegistry::bIgnoreAssertErrors, 0},
  };
  for (const auto& n : numbers) {
    EXPECT_EQ(r.*(n.field), n.expected) << n.name;
    EXPECT_EQ(hive_->QueryNumber(kCommon, n.name), static_cast<std::uint32_t>(n.expected)) << n.name;
  }
  struct Text {
    const char* name;
    std::string KPLRegistry::*field;
    const char* expected;
  } texts[] = {
      {"strLocalServerName", &KPLRegistry::strLocalServerName, "(local)"},
      {"strAName", &KPLRegistry::strAName, "Tq4nWolvSerp7Hadix2Bem"},
      {"strAssertLogFileName", &KPLRegistry::strAssertLogFileName, "KPLAssertError.log"},
      {"strPostFileFormat", &KPLRegistry::strPostFileFormat, "6005_"},
      {"strDefaultPredSetName", &KPLRegistry::strDefaultPredSetName, "Default"},
      {"strDefaultGXPredSetName", &KPLRegistry::strDefaultGXPredSetName, "Default"},
      {"strLocalECGArchivePath", &KPLRegistry::strLocalECGArchivePath, "/ECG Data/"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(r.*(t.field), t.expected) << t.name;
    EXPECT_EQ(hive_->QueryText(kCommon, t.name), t.expected) << t.name;
  }
  // strAValue is generated with 8 characters on first load, stored, and read back unchanged by the
  // next load.
  EXPECT_EQ(r.strAValue.size(), 8u);
  EXPECT_EQ(hive_->QueryText(kCommon, "strAValue"), r.strAValue);
  EXPECT_EQ(Loaded().strAValue, r.strAValue) << "kept once written";

  // Not written back: the last login and the three dates (now, from the clock).
  EXPECT_FALSE(hive_->Query(kCommon, "strLastLogin"));
  // Dates default to the clock's time but are not written.
  EXPECT_FALSE(hive_->Query(kCommon, "OrdersLastSynchronized"));
  EXPECT_EQ(r.dtOrdersLastSynchronized.FormatIso(), "2026-03-01T10:30:00");
}

// Stored values are corrected on load. Paths gain a trailing slash, and the executable path is
// written back. Out-of-range or mistyped values fall back to defaults, some rewritten and some
// left. Unit numbers are remapped, and dates are read as month/day/two-digit year.
TEST_F(RegistryTest, LoadRulesOfStoredValues) {
  Stored("Executable Path", std::string("d:/apps"));
  Stored("nReportsMRUCount", std::uint32_t{25});
  Stored("Temperature Unit", std::uint32_t{1});
  Stored("Speed Unit", std::uint32_t{0});
  Stored("bShowReportSwitchboard", std::uint32_t{1});
  Stored("strSharedServerPath", std::string("/srv/db"));
  Stored("strLocalECGArchivePath", std::string("/ecg"));
  Stored("nHardwareComPort", std::string("COM3"));
  Stored("strPostFileFormat", std::string(50, 'x'));  // needs 51 bytes: unreadable
  Stored("OrdersLastSynchronized", std::string("02/03/25 04:05:06"));

  KPLRegistry r = Loaded();
  EXPECT_EQ(r.strExecutablePath, "d:/apps/");
  EXPECT_EQ(hive_->QueryText(kCommon, "Executable Path"), "d:/apps/");
  EXPECT_EQ(r.strConfigPath, "d:/apps/Cfg/");
  // 25 is loaded as the default 10, but the hive keeps 25.
  EXPECT_EQ(r.nReportsMRUCount, 10);
  EXPECT_EQ(hive_->QueryNumber(kCommon, "nReportsMRUCount"), 25u) << "the stored value stays";
  // A stored temperature unit of 1 loads as 3, and speed 0 as 4.
  EXPECT_EQ(r.nTemperatureUnit, 3);
  EXPECT_EQ(hive_->QueryNumber(kCommon, "Temperature Unit"), 1u);
  EXPECT_EQ(r.nSpeedUnit, 4);
  EXPECT_EQ(r.bShowReportSwitchboard, 0);
  EXPECT_EQ(r.strSharedServerPath, "/srv/db/");
  EXPECT_EQ(r.strLocalECGArchivePath, "/ecg/");
  // The text "COM3" gives the default 1 and is replaced in the hive by a number.
  EXPECT_EQ(r.nHardwareComPort, 1);
  EXPECT_EQ(hive_->QueryNumber(kCommon, "nHardwareComPort"), 1u) << "retyped as a number";
  // Text too long for its buffer loads as the default and is written back.
  EXPECT_EQ(r.strPostFileFormat, "6005_");
  EXPECT_EQ(hive_->QueryText(kCommon, "strPostFileFormat"), "6005_");
  // "02/03/25" reads as month 02, day 03, year 2025.
  EXPECT_EQ(r.dtOrdersLastSynchronized.FormatIso(), "2025-02-03T04:05:06");
}

// The drive letter of the executable path is kept; a path without one, such as a share or ":odd/",
// gives the bare folder.
TEST_F(RegistryTest, DefaultEcgArchiveFollowsTheExecutableDrive) {
  struct Case {
    const char* executablePath;
    const char* ecg;
  } cases[] = {
      {"d:/apps/", "d:/ECG Data/"},
      {"c:/Program Files/x/", "c:/ECG Data/"},
      {"//server/share/", "/ECG Data/"},
      {":odd/", "/ECG Data/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kpl_detail::DefaultEcgArchivePath(c.executablePath), c.ecg) << c.executablePath;
  }
}

// With reads and writes failing, Open fails, defaults remain, and Store refuses without writing.
TEST_F(RegistryTest, UnopenedKeysGiveDefaultsAndWriteNothing) {
  hive_->FailWrites(true);
  hive_->FailReads(true);
  KPLRegistry r = Loaded();
  EXPECT_FALSE(r.bOpened);
  EXPECT_FALSE(r.bExecutablePathWritten);
  EXPECT_EQ(r.nWeightUnit, 2);
  EXPECT_EQ(r.strAssertLogFileName, "KPLAssertError.log");
  EXPECT_FALSE(r.Store());
  EXPECT_EQ(hive_->WriteCount(), 0);
}

TEST_F(RegistryTest, StoreWritesItsSubsetOnly) {
  KPLRegistry r = Loaded();
  r.nWeightUnit = 3;
  r.nWeightDecimals = 4;  // not stored
  r.strDefaultPredSetName = "GLI 2012";
  r.strLocalServerName = "elsewhere";  // not stored
  r.dtOrdersLastSynchronized = KPLDateTimeValue::FromParts(2024, 12, 31, 23, 59, 58);
  ASSERT_TRUE(r.Store());

  EXPECT_EQ(hive_->QueryNumber(kCommon, "Weight Unit"), 3u);
  // nWeightDecimals is not in the stored subset, so the hive keeps the default 2.
  EXPECT_EQ(hive_->QueryNumber(kCommon, "nWeightDecimals"), 2u);
  EXPECT_EQ(hive_->QueryText(kCommon, "strDefaultPredSetName"), "GLI 2012");
  EXPECT_EQ(hive_->QueryText(kCommon, "strLocalServerName"), "(local)");
  // Stored as MM/DD/YY text and read back as an equal value.
  EXPECT_EQ(hive_->QueryText(kCommon, "OrdersLastSynchronized"), "12/31/24 23:59:58");
  EXPECT_EQ(Loaded().dtOrdersLastSynchronized, r.dtOrdersLastSynchronized);
}

TEST_F(RegistryTest, StoreRefusals) {
  {
    KPLRegistry never;
    never.Open();
    // Store refuses a record that was opened but never loaded.
    EXPECT_FALSE(never.Store()) << "never loaded";
    EXPECT_EQ(hive_->WriteCount(), 0);
  }
  KPLRegistry r = Loaded();
  const int writes = hive_->WriteCount();

  // A zero unit makes Store show one OK prompt and write nothing.
  r.nHeightUnit = 0;
  EXPECT_FALSE(r.Store());
  ASSERT_EQ(prompt_->Requests().size(), 1u);
  EXPECT_EQ(prompt_->Requests()[0].text,
            "Common - Weight and/or height unit is zero indicating corrupt memory.  Store registry terminated.");
  EXPECT_EQ(prompt_->Requests()[0].buttons, PromptButtons::kOk);
  EXPECT_EQ(hive_->WriteCount(), writes);

  r.nHeightUnit = 1;
  r.nWeightUnit = 4;
  // When the first value, Executable Path, fails, Store stops before writing anything.
  hive_->FailWritesOf("Executable Path");
  EXPECT_FALSE(r.Store());
  EXPECT_EQ(hive_->WriteCount(), writes) << "nothing after a failed Executable Path";
}

// A failure after Executable Path makes Store answer false but still write the remaining values.
TEST_F(RegistryTest, StoreAnswersFalseWhenALaterValueCannotBeWritten) {
  KPLRegistry r = Loaded();
  r.strDefaultPredSetName = "GLI 2012";
  hive_->FailWritesOf("SI Unit");
  EXPECT_FALSE(r.Store());
  EXPECT_EQ(hive_->QueryText(kCommon, "strDefaultPredSetName"), "GLI 2012") << "the others are still written";
}

// Stored numbers are unsigned; 0xffffffff stands for -1, which nHeightDecimals rejects and
// nCommandTimeout accepts because it has no domain.
TEST_F(RegistryTest, NumbersOutsideTheirDomain) {
  struct Case {
    const char* name;
    std::uint32_t stored;
    bool accepted;
  } cases[] = {
      {"Weight Unit", 3, true},        {"Weight Unit", 0, false},     {"Weight Unit", 6, false},
      {"Height Unit", 4, true},        {"Height Unit", 5, false},     {"Pressure Unit", 0, true},
      {"Pressure Unit", 7, false},     {"SI Unit", 1, true},          {"SI Unit", 2, false},
      {"Temperature Unit", 1, true},   // the old number of 3
      {"Temperature Unit", 4, false},  {"Speed Unit", 0, true},       {"Speed Unit", 3, false},
      {"nHeightDecimals", 9, true},    {"nHeightDecimals", 0x7fffffff, false},
      {"nHeightDecimals", 0xffffffff, false},  // -1
      {"nCommandTimeout", 0xffffffff, true},   // no domain
  };
  for (const auto& c : cases) {
    const auto* field = KPLRegistry::FindField(c.name);
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_EQ(KPLRegistry::AcceptsStoredNumber(*field, c.stored), c.accepted) << c.name << " " << c.stored;
  }
  // Domains read "low to high".
  EXPECT_EQ(KPLRegistry::DomainText(*KPLRegistry::FindField("Height Unit")), "1 to 4");

  EXPECT_TRUE(Loaded().FieldsOutsideDomain().empty()) << "the defaults lie in their domains";
  Stored("Height Unit", 0u);
  Stored("SI Unit", 2u);
  // Each entry reads "name is value, not domain", in the order the fields are listed.
  EXPECT_EQ(Loaded().FieldsOutsideDomain(),
            (std::vector<std::string>{"Height Unit is 0, not 1 to 4", "SI Unit is 2, not 0 to 1"}));
}

TEST_F(RegistryTest, CopiesCarryFieldsAndState) {
  KPLDataStoreRegistry original;
  KPLRegistry& base = original;
  // Open is called through the KPLRegistry base.
  base.Open();
  original.Load();
  EXPECT_EQ(original.nStoreBusyTimeout, 5000);
  EXPECT_EQ(hive_->QueryNumber(kCommon, "nStoreBusyTimeout"), 5000u);
  original.nStoreBusyTimeout = 750;
  original.nPressureUnit = 2;
  ASSERT_TRUE(original.Store());

  KPLDataStoreRegistry copy = original;
  EXPECT_EQ(copy.nStoreBusyTimeout, 750);
  EXPECT_EQ(copy.nPressureUnit, 2);
  EXPECT_TRUE(copy.bLoaded);
  // The copy holds the same key handle as the original.
  EXPECT_EQ(copy.hCommonKey, original.hCommonKey);
  KPLDataStoreRegistry assigned;
  assigned = copy;
  EXPECT_EQ(assigned.strAValue, original.strAValue);

  // A new record reads back the 750 that Store wrote.
  KPLDataStoreRegistry reread;
  static_cast<KPLRegistry&>(reread).Open();
  reread.Load();
  EXPECT_EQ(reread.nStoreBusyTimeout, 750);
}

TEST(RegistryFields, TableCoversTheRecordInOrder) {
  auto fields = KPLRegistry::Fields();
  ASSERT_EQ(fields.size(), 58u);
  EXPECT_STREQ(fields.front().valueName, "Executable Path");
  EXPECT_STREQ(fields.back().valueName, "strLocalECGArchivePath");
  int stored = 0;
  for (const auto& f : fields) stored += f.stored ? 1 : 0;
  EXPECT_EQ(stored, 26);
  // FindField ignores case: "weight UNIT" finds "Weight Unit".
  ASSERT_NE(KPLRegistry::FindField("weight UNIT"), nullptr);
  EXPECT_EQ(KPLRegistry::FindField("weight UNIT")->type, KPLRegistry::FieldType::kNumber);
  EXPECT_EQ(KPLRegistry::FindField("nothing"), nullptr);
}

}  // namespace
