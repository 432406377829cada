// The GLI spline tables of data/Cfg checked against the worked values published
// with them. The tables are read here and the papers' equations written out
// here: nothing of the calculator takes part.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/TempDir.h"

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
  if (!line.empty() && line.back() == '\t') cells.emplace_back();
  return cells;
}

// The whole text is one number.
bool ParseNumber(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  return !text.empty() && status == std::errc() && stop == end;
}

double Number(const std::string& text) {
  double value = 0;
  EXPECT_TRUE(ParseNumber(text, value)) << '"' << text << '"';
  return value;
}

// A table file: the column names of its third line and its data lines as text.
struct Table {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;

  std::size_t Column(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
  }

  // The column's value at `age`, linear between the rows around it.
  double Spline(const std::string& name, double age) const {
    const std::size_t column = Column(name);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const double lowAge = Number(rows[i][0]);
      const double highAge = Number(rows[i + 1][0]);
      if (age >= lowAge && age <= highAge) {
        const double low = Number(rows[i][column]);
        const double high = Number(rows[i + 1][column]);
        return low + (age - lowAge) / (highAge - lowAge) * (high - low);
      }
    }
    ADD_FAILURE() << name << ": no rows around age " << age;
    return 0;
  }
};

const Table& ReadTable(const std::string& family) {
  static std::map<std::string, Table> tables;
  const auto found = tables.find(family);
  if (found != tables.end()) return found->second;
  Table& table = tables[family];
  const std::string path = kpl::testing::SourceDir() + "data/Cfg/" + family + ".cfg";
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (number == 3) table.names = SplitTabs(line);
    if (number > 3) table.rows.push_back(SplitTabs(line));
  }
  return table;
}

struct Lms {
  double l, m, s;
};

double Centile(const Lms& p, double z) { return p.m * std::pow(1 + z * p.l * p.s, 1 / p.l); }
double Z(const Lms& p, double x) { return (std::pow(x / p.m, p.l) - 1) / (p.l * p.s); }

// L, M and S from age [years], height [cm] and the two splines at the age.
using Form = std::function<Lms(double age, double height, double mSpline, double sSpline)>;

// M = exp(a0 + a1 ln(height) + a2 ln(age) + Mspline), S = exp(p0 + p1 ln(age) + Sspline),
// L = q0 + q1 ln(age).
Form LnForm(double a0, double a1, double a2, double p0, double p1, double q0, double q1 = 0) {
  return [=](double age, double height, double mSpline, double sSpline) {
    return Lms{q0 + q1 * std::log(age), std::exp(a0 + a1 * std::log(height) + a2 * std::log(age) + mSpline),
               std::exp(p0 + p1 * std::log(age) + sSpline)};
  };
}

// By "family variable sex"; GLI 2021 row by row, as published.
const std::map<std::string, Form>& Forms() {
  using std::exp;
  using std::log;
  static const std::map<std::string, Form> forms = {
      {"GLIGlobal2022 FEV1 male", LnForm(-11.399108, 2.462664, -0.011394, -2.256278, 0.080729, 1.22703)},
      {"GLIGlobal2022 FVC male", LnForm(-12.629131, 2.727421, 0.009174, -2.195595, 0.068466, 0.9346)},
      {"GLIGlobal2022 FEV1FVC male", LnForm(1.022608, -0.218592, -0.027586, -2.882025, 0.068889, 3.8243, -0.3328)},
      {"GLIGlobal2022 FEV1 female", LnForm(-10.901689, 2.385928, -0.076386, -2.364047, 0.129402, 1.21388)},
      {"GLIGlobal2022 FVC female", LnForm(-12.055901, 2.621579, -0.035975, -2.310148, 0.120428, 0.899)},
      {"GLIGlobal2022 FEV1FVC female", LnForm(0.9189568, -0.1840671, -0.0461306, -3.171582, 0.144358, 6.649, -0.992)},

      {"GLI2017TLCO TLCO male", LnForm(-8.129189, 2.018368, -0.012425, -1.98996, 0.03536, 0.39482)},
      {"GLI2017TLCO KCO male", LnForm(2.994137, -0.415334, -0.113166, -1.98186, 0.01460, 0.67330)},
      {"GLI2017TLCO VA male", LnForm(-11.086573, 2.430021, 0.097047, -2.20953, 0.01937, 0.62559)},
      {"GLI2017TLCO TLCO female", LnForm(-6.253720, 1.618697, -0.015390, -1.82905, -0.01815, 0.24160)},
      {"GLI2017TLCO KCO female", LnForm(4.037222, -0.645656, -0.097395, -1.63787, -0.07757, 0.48963)},
      {"GLI2017TLCO VA female", LnForm(-9.873970, 2.182316, 0.082868, -2.08839, -0.01334, 0.51919)},

      {"GLI2021Volumes FRC male",
       [](double a, double h, double ms, double ss) {
         return Lms{0.3416, exp(-13.4898 + 0.1111 * log(a) + 2.7634 * log(h) + ms),
                    exp(-1.60197 + 0.01513 * log(a) + ss)};
       }},
      {"GLI2021Volumes FRC female",
       [](double a, double h, double ms, double ss) {
         return Lms{0.2898, exp(-12.7674 + 0.1251 * log(a) + 2.6049 * log(h) + ms),
                    exp(-1.48310 - 0.03372 * log(a) + ss)};
       }},
      {"GLI2021Volumes TLC male",
       [](double a, double h, double ms, double ss) {
         return Lms{0.9337, exp(-10.5861 + 0.1433 * log(a) + 2.3155 * log(h) + ms),
                    exp(-2.0616143 - 0.0008534 * a + ss)};
       }},
      {"GLI2021Volumes TLC female",
       [](double a, double h, double ms, double ss) {
         return Lms{0.4636, exp(-10.1128 + 0.1062 * log(a) + 2.2259 * log(h) + ms),
                    exp(-2.0999321 + 0.0001564 * a + ss)};
       }},
      {"GLI2021Volumes RV male",
       [](double a, double h, double ms, double ss) {
         return Lms{0.5931, exp(-2.37211 + 0.01346 * a + 0.01307 * h + ms), exp(-0.878572 - 0.007032 * a + ss)};
       }},
      {"GLI2021Volumes RV female",
       [](double a, double h, double ms, double ss) {
         return Lms{0.4197, exp(-2.50593 + 0.01307 * a + 0.01379 * h + ms), exp(-0.902550 - 0.006005 * a + ss)};
       }},
      {"GLI2021Volumes RVTLC male",
       [](double a, double h, double ms, double ss) {
         return Lms{0.8646, exp(2.634 + 0.01302 * a - 0.00008862 * h + ms), exp(-0.96804 - 0.01004 * a + ss)};
       }},
      {"GLI2021Volumes RVTLC female",
       [](double a, double h, double ms, double ss) {
         return Lms{0.8037, exp(2.666 + 0.01411 * a - 0.00003689 * h + ms), exp(-0.976602 - 0.009679 * a + ss)};
       }},
      // ERV, IC and VC: no S spline.
      {"GLI2021Volumes ERV male",
       [](double a, double h, double ms, double) {
         return Lms{0.5517, exp(-17.328650 - 0.006288 * a + 3.478116 * log(h) + ms), exp(-1.307616 + 0.009177 * a)};
       }},
      {"GLI2021Volumes ERV female",
       [](double a, double h, double ms, double) {
         return Lms{0.5326, exp(-14.145513 - 0.009573 * a + 2.871446 * log(h) + ms), exp(-1.54992 + 0.01409 * a)};
       }},
      {"GLI2021Volumes IC male",
       [](double a, double h, double ms, double) {
         return Lms{1.146, exp(-10.121688 + 0.001265 * a + 2.188801 * log(h) + ms), exp(-1.856546 + 0.002008 * a)};
       }},
      {"GLI2021Volumes IC female",
       [](double a, double h, double ms, double) {
         return Lms{0.9726, exp(-9.4438787 - 0.0002484 * a + 2.0312769 * log(h) + ms), exp(-1.775276 + 0.002673 * a)};
       }},
      {"GLI2021Volumes VC male",
       [](double a, double h, double ms, double) {
         return Lms{0.8611, exp(-10.134371 - 0.003532 * a + 2.307980 * log(h) + ms), exp(-2.1367411 + 0.0009367 * a)};
       }},
      {"GLI2021Volumes VC female",
       [](double a, double h, double ms, double) {
         return Lms{1.038, exp(-9.230600 - 0.005517 * a + 2.116822 * log(h) + ms), exp(-2.220260 + 0.002956 * a)};
       }},
  };
  return forms;
}

// Half a unit of the last digit printed in `text`.
double HalfUnit(const std::string& text) {
  const auto point = text.find('.');
  const auto decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
}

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
      EXPECT_EQ(Number(row[0]), firstAge + 0.25 * static_cast<double>(r)) << "row " << r;
      for (std::size_t c = 1; c < row.size(); ++c) {
        double value = 0;
        EXPECT_TRUE(ParseNumber(row[c], value) && std::isfinite(value)) << "row " << r << ", " << names[c];
        const std::string variable = names[c].substr(0, names[c].find('_'));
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
    const Lms p =
        form->second(age, height, table.Spline(prefix + "Mspline", age), table.Spline(prefix + "Sspline", age));

    const std::pair<const char*, double> values[] = {
        {"L", p.l}, {"M", p.m}, {"S", p.s}, {"LLN", Centile(p, -1.645)}, {"ULN", Centile(p, 1.645)}};
    for (const auto& [name, value] : values) {
      if (cell[name].empty()) continue;
      EXPECT_NEAR(value, Number(cell[name]), HalfUnit(cell[name])) << name;
      ++checked;
    }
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
