// The GLI reference equations written out from the papers, and their lookup
// tables read from data/Cfg: an independent model for the tests, with
// nothing of the calculator in it.
#pragma once

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace kpl::testing::gli {

// getline drops a trailing empty field, so a line ending in a tab gets its empty last cell added
// here; "a\tb\t" gives {"a", "b", ""}, while an empty line gives no cells at all.
inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
  if (!line.empty() && line.back() == '\t') cells.emplace_back();
  return cells;
}

// The whole text is one number.
inline bool ParseNumber(const std::string& text, double& value) {
  // from_chars must consume the whole text: "4.1 " stops before the space and fails, and so does a
  // leading space or "+". The empty check matters because the status alone would not be read as a
  // refusal by the caller.
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  return !text.empty() && status == std::errc() && stop == end;
}

// A text that is not a number records a non-fatal test failure that quotes it and yields 0, so the
// calling test goes on with 0 instead of stopping.
inline double Number(const std::string& text) {
  double value = 0;
  EXPECT_TRUE(ParseNumber(text, value)) << '"' << text << '"';
  return value;
}

// A table file: the column names of its third line and its data lines as text.
struct Table {
  // Cell texts of the file's third line; the first two lines are never read into the table.
  std::vector<std::string> names;
  // Every line after the third, split on tabs; column 0 holds the age as text.
  std::vector<std::vector<std::string>> rows;

  // Linear search by exact name. An unknown name records a failure and returns 0, the age column,
  // so later reads get ages instead of running past the row.
  std::size_t Column(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
  }

  // The column's value at `age`, linear between the rows around it.
  double Spline(const std::string& name, double age) const {
    // Walks neighbouring row pairs and takes the first whose ages enclose `age`, bounds included,
    // so an age equal to a row's age gets that row's value exactly. Rows at 45 and 45.25 holding
    // 0.1 and 0.2 give, at age 45.1, 0.1 + 0.1 / 0.25 * 0.1 = 0.14.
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
    // Reached for an age before the first row or after the last, or for a table of fewer than two
    // rows.
    ADD_FAILURE() << name << ": no rows around age " << age;
    return 0;
  }
};

// Each family's file is read once per process and kept in a function-static map; std::map nodes
// never move, so every reference handed out stays valid. A missing file records a failure and
// leaves an empty table cached under the family.
inline const Table& ReadTable(const std::string& family) {
  static std::map<std::string, Table> tables;
  const auto found = tables.find(family);
  if (found != tables.end()) return found->second;
  // Inserted before reading so the table is filled in place and the returned reference is the
  // map's own entry.
  Table& table = tables[family];
  const std::string path = kpl::testing::SourceDir() + "data/Cfg/" + family + ".cfg";
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::string line;
  // Lines are counted from 1: the third gives the names, everything after it gives rows.
  for (int number = 1; std::getline(in, line); ++number) {
    if (number == 3) table.names = SplitTabs(line);
    if (number > 3) table.rows.push_back(SplitTabs(line));
  }
  return table;
}

// The three LMS parameters: l the Box-Cox power that models skewness, m the median, s the
// coefficient of variation.
struct Lms {
  double l, m, s;
};

// The value at z-score z, M (1 + z L S)^(1/L); z = 0 gives M. With L = 1, M = 4 and S = 0.1, z =
// -1.645 gives 4 * 0.8355 = 3.342.
inline double Centile(const Lms& p, double z) { return p.m * std::pow(1 + z * p.l * p.s, 1 / p.l); }
// The inverse of Centile: ((x/M)^L - 1) / (L S). For L = 1, M = 4, S = 0.1, x = 3.342 gives
// (0.8355 - 1) / 0.1 = -1.645.
inline double Z(const Lms& p, double x) { return (std::pow(x / p.m, p.l) - 1) / (p.l * p.s); }

// L, M and S from age [years], height [cm] and the two splines at the age.
using Form = std::function<Lms(double age, double height, double mSpline, double sSpline)>;

// M = exp(a0 + a1 ln(height) + a2 ln(age) + Mspline), S = exp(p0 + p1 ln(age) + Sspline),
// L = q0 + q1 ln(age).
inline Form LnForm(double a0, double a1, double a2, double p0, double p1, double q0, double q1 = 0) {
  // Captures the seven coefficients by value. q1 defaults to 0, so L is constant unless it is
  // given; only the FEV1FVC entries give it.
  return [=](double age, double height, double mSpline, double sSpline) {
    return Lms{q0 + q1 * std::log(age), std::exp(a0 + a1 * std::log(height) + a2 * std::log(age) + mSpline),
               std::exp(p0 + p1 * std::log(age) + sSpline)};
  };
}

// By "family variable sex"; GLI 2021 row by row, as published.
inline const std::map<std::string, Form>& Forms() {
  using std::exp;
  using std::log;
  // Built once, on first call. Keys are "family variable sex", the form the worked-values test
  // assembles from its cells. The volume entries use age or height linearly, which LnForm cannot
  // express, so they are written out as lambdas.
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
         // Unlike FRC, the S of TLC is linear in age, not in ln(age).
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
         // RV and RV/TLC take age and height linearly inside the exponent, with no logarithms.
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
         // These forms ignore their S spline argument; the tables test requires those columns to
         // be all "0".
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
inline double HalfUnit(const std::string& text) {
  // Counts the digits after the point: "3.34" has 2 and gives 0.005, "12" has none and gives 0.5.
  const auto point = text.find('.');
  const auto decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  // The factor 1 + 1e-9 widens the tolerance a hair, so a difference of exactly half a unit still
  // passes EXPECT_NEAR despite floating-point rounding.
  return 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
}

}  // namespace kpl::testing::gli
