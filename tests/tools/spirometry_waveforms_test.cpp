// The standard spirometry test waveforms (ATS 24 volume-time, ISO 26782
// profiles) through the spirometry command: FVC, FEV1, FEV6 and PEF against
// their published values within the published tolerance. The waveforms are
// not ours to republish: they are read from the shared data folder, and the
// test is skipped where that folder is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kpl::testing::RunProgram;
using kpl::testing::SharedDir;
using kpl::testing::ShellQuote;

struct Published {
  std::string csv;
  std::string quantity;
  double expected;
  double tolerance;
};

// The rows of expected.tsv for `set` and the four quantities checked.
std::vector<Published> ReadExpected(const std::string& folder, const std::string& set) {
  std::ifstream in(folder + "expected.tsv");
  std::vector<Published> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) cells.push_back(cell);
    if (cells.size() < 8 || cells[0] != set) continue;
    const std::string& q = cells[3];
    if (q != "FVC" && q != "FEV1" && q != "FEV6" && q != "PEF") continue;
    const double expected = std::stod(cells[4]);
    const double absolute = cells[6].empty() ? 0.0 : std::stod(cells[6]);
    const double relative = cells[7].empty() ? 0.0 : std::stod(cells[7]);
    rows.push_back({cells[2], q, expected, std::max(absolute, relative * std::fabs(expected))});
  }
  return rows;
}

void CheckSet(const std::string& set) {
  const std::string folder = SharedDir() + "data/waveforms/";
  if (!std::filesystem::is_directory(folder + set)) {
    GTEST_SKIP() << "the standard waveforms are not here: missing folder " << folder << set;
  }
  const std::vector<Published> rows = ReadExpected(folder, set);
  ASSERT_FALSE(rows.empty()) << folder << "expected.tsv has no rows for " << set;
  std::map<std::string, int> files;
  std::string command = ShellQuote(KPL_CLI) + " spirometry --json";
  for (const Published& r : rows) {
    if (files.emplace(r.csv, static_cast<int>(files.size())).second) command += " " + ShellQuote(folder + r.csv);
  }
  const auto run = RunProgram(command);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto out = nlohmann::json::parse(run.out);
  const std::map<std::string, int> variable = {{"FVC", 2}, {"FEV1", 4}, {"FEV6", 7}, {"PEF", 23}};
  for (const Published& r : rows) {
    const int number = variable.at(r.quantity);
    nlohmann::json measured;
    for (const auto& value : out["efforts"][files[r.csv]]["values"])
      if (value["variable"] == number) measured = value["measured"];
    ASSERT_TRUE(measured.is_number()) << r.csv << " " << r.quantity << " not computed";
    EXPECT_NEAR(measured.get<double>(), r.expected, r.tolerance) << r.csv << " " << r.quantity;
  }
}

TEST(StandardWaveforms, Ats24VolumeTime) { CheckSet("ats24"); }

TEST(StandardWaveforms, Iso26782Profiles) { CheckSet("iso26782"); }

}  // namespace
