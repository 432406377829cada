// kplpredicted variables list [--test TYPE]: the variable catalogue, with the
// names and numbers a visit's values and a CSV's columns may be given by.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KPLDomainObjects/KPLTestType.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLJobs/StoreOpen.h"
#include "KPLSqliteStore/KPLContentStore.h"
#include "KPLSqliteStore/VariableNames.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {

// Prints the variable catalogue. List opens the store, loads the PF and GX variable names, turns
// --test into a test number with TestOf and prints tables with PrintTable. kGx stands for the GX
// quantities as if they were a test, so one optional number picks the PF table of one test, the GX
// table alone, or both tables with a blank line between them when no test is given. Each failure
// is said on standard error and gives status 1.
struct VariablesOptions {
  std::string test;
  std::string store;
};

constexpr std::int32_t kGx = -1;  // the exercise quantities, as a test choice

// %g uses at most six significant digits in fixed or exponent form, so 0.5 prints as 0.5 and
// 1000000 as 1e+06.
std::string Number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// The test a TYPE names: its number, its name ("Pleth", "FRC (N2)", "N2") or
// gx; nullopt when it names none, `known` then lists the names.
std::optional<std::int32_t> TestOf(const std::string& text, const KPLVariableNames& pf, std::vector<std::string>& known) {
  // Only test types that have variables can match, each taken once, in catalogue order.
  std::vector<std::int32_t> tests;
  for (const auto& v : pf.Variables())
    if (std::find(tests.begin(), tests.end(), v.testType) == tests.end()) tests.push_back(v.testType);
  // Equal only when the lengths match and every byte matches, ignoring case.
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  // known is rebuilt each call with gx first, then every test's name, for the error message.
  known = {"gx"};
  if (same(text, "gx")) return kGx;
  for (const std::int32_t t : tests) {
    const std::string_view display = KPLTestType::DisplayName(t);
    const std::string name = display.empty() ? std::to_string(t) : std::string(display);
    known.push_back(name);
    // A test matches by its name in any case or by its number exactly as to_string writes it, so
    // "07" does not match test 7.
    if (same(text, name) || text == std::to_string(t)) return t;
    const auto open = display.find('(');
    // A name with a parenthesis also matches its inner text: for "FRC (N2)" the '(' is at 4, so
    // substr(5, 8 - 4 - 2) gives "N2".
    if (open != std::string_view::npos && same(text, display.substr(open + 1, display.size() - open - 2))) return t;
  }
  return std::nullopt;
}

std::string TestName(std::int32_t testType) {
  const std::string_view display = KPLTestType::DisplayName(testType);
  return display.empty() ? std::to_string(testType) : std::string(display);
}

// Test, number, name, unit and plausible range, one variable a line, in
// columns as wide as their longest text.
void PrintTable(const char* title, const KPLVariableNames& names, std::optional<std::int32_t> test, bool gx) {
  // The header row goes in first, so the column widths also fit the headings.
  std::vector<std::array<std::string, 5>> rows;
  rows.push_back({"Test", "Number", "Name", "Unit", "Plausible range"});
  for (const auto& v : names.Variables()) {
    if (test && v.testType != *test) continue;
    std::string range;
    if (v.plausibleRange) range = Number((*v.plausibleRange)[0]) + " to " + Number((*v.plausibleRange)[1]);
    rows.push_back({gx ? "GX" : TestName(v.testType), std::to_string(v.variableNumber), names.UniqueName(v), v.unit,
                    range});
  }
  std::array<std::size_t, 5> width{};
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  std::printf("%s\n", title);
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string cell = row[c];
      // Only the Number column is aligned right, padded on the left to its width.
      if (c == 1) cell.insert(0, width[c] - cell.size(), ' ');  // numbers to the right
      // Every column but the last is padded to its width plus two spaces.
      if (c + 1 < row.size()) cell.resize(width[c] + 2, ' ');
      line += cell;
    }
    // Cuts trailing spaces left by empty cells; on an all-space line find_last_not_of gives npos,
    // npos + 1 wraps to 0, and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    std::printf("%s\n", line.c_str());
  }
}

int List(const VariablesOptions& o) {
  KPLContentStore store;
  const std::string storePath = o.store.empty() ? DefaultStorePath() : o.store;
  if (!kpljobs::OpenStore(store, storePath)) {
    Say(store.Error());
    return 1;
  }
  KPLVariableNames pf, gx;
  for (auto [set, names] : {std::pair{KPLVariablesCollection::kPFVariables, &pf},
                            std::pair{KPLVariablesCollection::kGXVariables, &gx}}) {
    // Both catalogues must load; the store's own error is preferred, otherwise the text for the
    // load result is used.
    if (const auto r = kplstore::LoadVariableNames(store, set, *names); r != KPLDataStore::DS_LOAD_OK) {
      Say("cannot read the variables from the store " + storePath + ": " +
          (store.Error().empty() ? KPLDataStore::LoadResultText(r) : store.Error()));
      return 1;
    }
  }
  std::optional<std::int32_t> test;
  if (!o.test.empty()) {
    std::vector<std::string> known;
    test = TestOf(o.test, pf, known);
    if (!test) {
      std::string list;
      for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
      Say("--test " + o.test + " is not a test with variables" + DidYouMean(o.test, known) + " (the tests: " + list +
          ", or their numbers)");
      return 1;
    }
  }
  // The PF table appears unless the test is gx, the GX table when no test is given or it is gx,
  // and the blank line only between the two.
  if (!test || *test != kGx) {
    PrintTable("PF variables (a visit's values and a CSV's columns take the name or the number):", pf, test, false);
  }
  if (!test) std::printf("\n");
  if (!test || *test == kGx) PrintTable("GX quantities (computed, not measured):", gx, std::nullopt, true);
  return 0;
}

}  // namespace

void AddVariablesCommand(CLI::App& app) {
  auto o = std::make_shared<VariablesOptions>();
  auto* variables = app.add_subcommand("variables", "The variable catalogue: names, numbers, units, plausible ranges");
  variables->require_subcommand(1);
  auto* list = variables->add_subcommand("list", "List the variables with number, name, unit and plausible range");
  list->add_option("--test", o->test, "Only one test's variables: its number or name (FVC, DLCO, Pleth, ...) or gx");
  list->add_option("--store", o->store, StoreOptionHelp(false));
  list->callback([o] { SetExitStatus(List(*o)); });
  SetExample(*variables, "kplpredicted variables list --test FVC");
  SetExample(*list, "kplpredicted variables list --test DLCO");
}

}  // namespace kplcli
