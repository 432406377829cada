// Test support: a store file holding the default content, and the settings
// of a lab measuring in cm and kg. Header-only: for tests that link the store.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplHeight.h"
#include "KPLClassLibrary/KplWeight.h"
#include "KPLSqliteStore/DefaultContent.h"
#include "KPLSqliteStore/StoreContent.h"
#include "KPLSqliteStore/StoreDatabase.h"
#include "support/TempDir.h"

namespace kpl::testing {

// Creates the store file `path` with the default content; call through
// ASSERT_NO_FATAL_FAILURE.
inline void WriteDefaultStore(const std::string& path) {
  std::vector<kplstore::ContentFile> files;
  for (const auto& f : kplstore::DefaultContent()) {
    std::vector<kplstore::Problem> problems;
    auto content = kplstore::ReadContentText(f.text, nullptr, problems);
    ASSERT_TRUE(content) << f.name;
    files.push_back(std::move(*content));
  }
  kplstore::StoreDatabase db;
  ASSERT_TRUE(db.Open(path, kplstore::StoreDatabase::OpenMode::kCreate)) << db.Error();
  ASSERT_TRUE(db.Import(files)) << db.Error();
}

// Heights in cm and weights in kg with one decimal; SI (`si` 1) or
// conventional units; the data folder of the source tree.
inline void SetCentimetreKilogramUnits(KPLRegistry& registry, int si = 1) {
  registry.nSIUnit = si;
  registry.nSpeedUnit = 4;
  registry.nTemperatureUnit = 2;
  registry.nWeightUnit = KPLWeight::kKilogram;
  registry.nHeightUnit = KPLHeight::kCentimeter;
  registry.nWeightDecimals = 1;
  registry.nHeightDecimals = 1;
  registry.strExecutablePath = SourceDir() + "data/";
}

}  // namespace kpl::testing
