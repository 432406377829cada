// The GLI spline tables of data/Cfg checked against the worked values published
// with them, through the papers' equations written out in GliModel.h: nothing
// of the calculator takes part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "reference/GliModel.h"
#include "support/TempDir.h"

namespace {

using namespace kpl::testing::gli;

// One table file of data/Cfg: its file stem, its first and last ages as the texts expected in
// column 0, its variables, and those whose S spline column must be all zero.
struct Family {
  const char* name;
  const char* firstAge;
  const char* lastAge;
  std::vector<std::string> variables;
  std::vector<std::string> withoutSSpline;
};

const std::vector<Family> kFamilies = {
    {"GLIGlobal2022", "3", "95", {"FEV1", "FVC", "FEV1FVC"}, {}},
    {"GLI2017TLCO", "5", "90", {"TLCO", "KCO", "VA"}, {}},
    {"GLI2021Volumes", "5", "80", {"FRC", "TLC", "RV", "RVTLC", "ERV", "IC", "VC"}, {"ERV", "IC", "VC"}},
};

// Expected header: "age", then for each variable, for each sex, its L, M and S spline columns,
// e.g. FEV1_M_Lspline; vectors compare in order, so the column order is checked too.
TEST(GliTablesTest, TablesHaveTheirColumnsAndEveryQuarterYearOfTheirAges) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.name);
    const Table& table = ReadTable(family.name);
    std::vector<std::string> names = {"age"};
    for (const std::string& variable : family.variables) {
      for (const char* sex : {"_M_", "_F_"}) {
        for (const char* part : {"Lspline", "Mspline", "Sspline"}) names.push_back(variable + sex + part);
      }
    }
    ASSERT_EQ(table.names, names);
    ASSERT_FALSE(table.rows.empty());
    EXPECT_EQ(table.rows.front()[0], family.firstAge);
    EXPECT_EQ(table.rows.back()[0], family.lastAge);
    const double firstAge = Number(family.firstAge);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const auto& row = table.rows[r];
      ASSERT_EQ(row.size(), names.size()) << "row " << r;
      // Rows step by a quarter year from the first age; quarter steps are exact in binary, so
      // exact equality holds.
      EXPECT_EQ(Number(row[0]), firstAge + 0.25 * static_cast<double>(r)) << "row " << r;
      for (std::size_t c = 1; c < row.size(); ++c) {
        double value = 0;
        EXPECT_TRUE(ParseNumber(row[c], value) && std::isfinite(value)) << "row " << r << ", " << names[c];
        // The variable is the name up to its first '_': "ERV_M_Sspline" gives "ERV".
        const std::string variable = names[c].substr(0, names[c].find('_'));
        // L splines must be "0" in every family, S splines only for the variables listed as having
        // none.
        const bool noSpline =
            names[c].ends_with("Lspline") ||
            (names[c].ends_with("Sspline") && std::find(family.withoutSSpline.begin(), family.withoutSSpline.end(),
                                                        variable) != family.withoutSSpline.end());
        if (noSpline) {
          EXPECT_EQ(row[c], "0") << "row " << r << ", " << names[c];
        }
      }
    }
  }
}

// Every worked value to the digits printed, and the printed LLN and ULN at
// z = -1.645 and +1.645 to within what their rounding allows.
TEST(GliTablesTest, WorkedValuesFollowFromTheTablesAndTheEquations) {
  const std::string path = kpl::testing::TestDataDir() + "gli-worked-values.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  std::vector<std::string> header;
  int checked = 0;
  while (std::getline(in, line)) {
    // Blank and '#' lines are skipped; the first other line is the header, and each later line is
    // keyed by it.
    if (line.empty() || line[0] == '#') continue;
    if (header.empty()) {
      header = SplitTabs(line);
      continue;
    }
    std::map<std::string, std::string> cell;
    const auto cells = SplitTabs(line);
    ASSERT_EQ(cells.size(), header.size()) << line;
    for (std::size_t i = 0; i < cells.size(); ++i) cell[header[i]] = cells[i];
    SCOPED_TRACE(line);

    const Table& table = ReadTable(cell["family"]);
    const double age = Number(cell["age"]);
    const double height = Number(cell["height"]);
    const std::string prefix = cell["variable"] + (cell["sex"] == "male" ? "_M_" : "_F_");
    const auto form = Forms().find(cell["family"] + " " + cell["variable"] + " " + cell["sex"]);
    ASSERT_NE(form, Forms().end());
    // Only the M and S splines are read; the L spline is required to be zero by the test above.
    const Lms p =
        form->second(age, height, table.Spline(prefix + "Mspline", age), table.Spline(prefix + "Sspline", age));

    const std::pair<const char*, double> values[] = {
        {"L", p.l}, {"M", p.m}, {"S", p.s}, {"LLN", Centile(p, -1.645)}, {"ULN", Centile(p, 1.645)}};
    for (const auto& [name, value] : values) {
      // Empty cells are not printed values and are neither checked nor counted.
      if (cell[name].empty()) continue;
      EXPECT_NEAR(value, Number(cell[name]), HalfUnit(cell[name])) << name;
      ++checked;
    }
    // LLN and ULN are read without the empty check, so every row must print both; an empty one
    // fails inside Number.
    for (const auto& [name, z] : {std::pair{"LLN", -1.645}, std::pair{"ULN", 1.645}}) {
      const double x = Number(cell[name]);
      // dz/dx = (x/M)^L / (x S)
      const double slack = HalfUnit(cell[name]) * std::pow(x / p.m, p.l) / (x * p.s);
      EXPECT_NEAR(Z(p, x), z, slack * 1.01 + 1e-9) << name;
    }
  }
  // Every value the three notes print: none was passed over.
  EXPECT_EQ(checked, 6 * 5 + 4 * 3 + 7 * 5);
}

}  // namespace
