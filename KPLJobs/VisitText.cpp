/*
 * Renders a computed visit as plain text. VisitResultText writes the PF table, then the
 * interpretation sentences, then the GX table into one string, and builds each table through
 * TextTable. TextTable first collects heading lines and rows, widening each column to its widest
 * cell as rows arrive; only Print lays them out, so every row must be added before Print. Width
 * counts UTF-8 characters, and Cut trims over-long cells on the same count. In the narrow layout,
 * PrintNotes and PrintWrapped add footnotes that explain the Predicted column's marks and blanks.
 */
#include "KPLJobs/VisitText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "KPLClassLibrary/KplGlobal.h"

namespace kpljobs {
namespace {

// Gives exactly `decimals` digits after the point, e.g. Fixed(12.5, 2) gives "12.50"; snprintf
// never writes past the 64-byte buffer.
std::string Fixed(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}

// An absent value becomes an empty cell, not "0".
std::string Optional(const std::optional<double>& v, int decimals) { return v ? Fixed(*v, decimals) : std::string(); }

// The characters of UTF-8 text: its bytes but continuation bytes.
std::size_t Width(std::string_view text) {
  // Counts each byte whose top two bits are not 10, so each code point counts once: "µg" is three
  // bytes but has width 2.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Cuts UTF-8 text to its first `most` characters.
void Cut(std::string& text, std::size_t most) {
  // characters counts the lead bytes seen before i. Reaching lead byte number most + 1 cuts the
  // text just before it, so a multi-byte character is never split. E.g. "abcd" with most 2 is cut
  // at i = 2 to "ab"; text with at most `most` characters is left whole.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == most) {
      text.resize(i);
      return;
    }
  }
}

// A table's columns, each as wide as its widest cell, two spaces apart, with
// no space at a line's end.
class TextTable {
 public:
  struct Column {
    const char* title;
    bool right;        // numbers: aligned right
    std::size_t most;  // cells longer than this are cut; 0: never
  };
  // Each width starts at its title's length, so the title always fits; Add only ever widens it.
  explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)), widths_(columns_.size()) {
    for (std::size_t c = 0; c < columns_.size(); ++c) widths_[c] = std::strlen(columns_[c].title);
  }
  // A heading line above the rows added after it (a test's label).
  void Heading(std::string text) { lines_.push_back({std::move(text), {}}); }
  // cells must hold at least one entry per column, in column order. Each cell is cut before it is
  // measured, so a column with `most` never grows wider than that, except for a longer title.
  void Add(std::vector<std::string> cells) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (columns_[c].most != 0) Cut(cells[c], columns_[c].most);
      widths_[c] = std::max(widths_[c], Width(cells[c]));
    }
    lines_.push_back({{}, std::move(cells)});
  }
  // After a heading, the column titles are printed once, before its first row. A heading that
  // follows rows gets a blank line before it. With no rows at all, only the titles are printed.
  void Print(std::string& out) const {
    std::vector<std::string> titles;
    for (const Column& column : columns_) titles.emplace_back(column.title);
    bool headed = false;
    for (const auto& line : lines_) {
      if (line.cells.empty()) {
        out += KplFormat("%s%s\n", headed ? "\n" : "", line.heading.c_str());
        headed = false;
        continue;
      }
      // headed is true once the titles have been printed under the latest heading.
      if (!headed) PrintLine(out, titles);
      headed = true;
      PrintLine(out, line.cells);
    }
    if (!headed) PrintLine(out, titles);
  }

 private:
  void PrintLine(std::string& out, const std::vector<std::string>& cells) const {
    std::string text;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (c != 0) text += "  ";
      // std::min keeps the pad at zero instead of letting the unsigned subtraction wrap.
      // Right-aligned cells pad on the left: width 8 and "12.3" give "    12.3".
      const std::string pad(widths_[c] - std::min(widths_[c], Width(cells[c])), ' ');
      text += columns_[c].right ? pad + cells[c] : cells[c] + pad;
    }
    // Drops the padding of trailing left-aligned cells; a line of spaces only becomes empty, since
    // npos + 1 is 0.
    text.erase(text.find_last_not_of(' ') + 1);
    out += KplFormat("%s\n", text.c_str());
  }
  struct Line {
    std::string heading;
    std::vector<std::string> cells;
  };
  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;
  std::vector<Line> lines_;
};

// Narrow-layout caps, in characters, for Name and Unit cells; the wide layout allows 34 for names.
constexpr std::size_t kNameWidth = 32;
constexpr std::size_t kUnitWidth = 14;
constexpr std::size_t kTextWidth = 99;  // notes are wrapped to fit a 100-column terminal

// "  <text>", wrapped at spaces to kTextWidth, later lines indented by four.
void PrintWrapped(std::string& out, const std::string& text) {
  // indent marks where a line's words begin, so the first word of every line is placed even when
  // it is longer than kTextWidth.
  std::string line = "  ";
  std::size_t indent = line.size();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view word(text.data() + at, end - at);
    // A word moves to a new line only when it, with its space, would pass 99 characters: a
    // 95-character line takes a 3-character word (95 + 1 + 3 = 99) but not a 4-character one.
    if (line.size() > indent && line.size() + 1 + word.size() > kTextWidth) {
      out += KplFormat("%s\n", line.c_str());
      line = "    ";
      indent = line.size();
    } else if (line.size() > indent) {
      line += ' ';
    }
    line += word;
    // end + 1 steps over the space; after the last word it passes text.size() and ends the loop.
    at = end + 1;
  }
  out += KplFormat("%s\n", line.c_str());
}

// Below a narrow table: what its Predicted column's marks and blanks mean,
// each reason once with the rows it took.
void PrintNotes(std::string& out, const std::vector<Row>& rows) {
  // Reasons keep first-seen order, so the notes follow the table's rows; rows sharing a reason are
  // joined into one note.
  std::vector<std::pair<std::string, std::string>> reasons;  // reason, names; in the rows' order
  bool extrapolated = false;
  for (const Row& r : rows) {
    extrapolated = extrapolated || r.values.extrapolated;
    // A row with a prediction, or with no reason, adds nothing to the notes.
    if (r.values.predicted || r.values.reason.empty()) continue;
    auto found =
        std::find_if(reasons.begin(), reasons.end(), [&](const auto& x) { return x.first == r.values.reason; });
    if (found == reasons.end()) {
      reasons.emplace_back(r.values.reason, r.name);
    } else {
      found->second += ", " + r.name;
    }
  }
  if (extrapolated) {
    out += "* extrapolated: the patient is outside the ages or heights the equation was fitted on\n";
  }
  if (!reasons.empty()) out += "No predicted value:\n";
  for (const auto& [reason, names] : reasons) {
    // Strips the ten-character "no value: " prefix when the reason starts with it, since the "No
    // predicted value:" line already says so.
    const std::string why = reason.rfind("no value: ", 0) == 0 ? reason.substr(10) : reason;
    PrintWrapped(out, names + ": " + why);
  }
}

// The predicted value, and a mark for an extrapolated one when any is.
std::string PredictedCell(const Row& r, bool marks) {
  // Decimals are clamped to 0–6 whatever the catalogue holds.
  std::string text = Optional(r.values.predicted, std::clamp(r.decimals, 0, 6));
  // Once any row is marked, unmarked values get a trailing space so all numbers stay aligned in
  // the right-aligned column; the title gets the same extra space.
  if (marks) text += r.values.extrapolated ? "*" : " ";
  return text;
}

void PrintPfTable(std::string& out, const std::vector<Row>& rows, const std::string& setName, bool wide) {
  out += KplFormat("PF predicted values, set \"%s\"\n", setName.c_str());
  bool marks = false;
  // Marks appear only in the narrow layout; the wide one shows "extrapolated" in its Range column
  // instead.
  for (const Row& r : rows) marks = marks || (!wide && r.values.extrapolated);
  std::vector<TextTable::Column> columns;
  if (wide) columns.push_back({"Var", true, 0});
  columns.insert(columns.end(), {{"Name", false, wide ? 34u : kNameWidth},
                                 {"Unit", false, kUnitWidth},
                                 {"Measured", true, 0},
                                 {marks ? "Predicted " : "Predicted", true, 0}});
  if (wide) columns.push_back({"SD", true, 0});
  columns.push_back({"LLN", true, 0});
  if (wide) columns.push_back({"ULN", true, 0});
  columns.insert(columns.end(), {{"z", true, 0}, {"%Pred", true, 0}});
  if (wide) columns.insert(columns.end(), {{"By", false, 0}, {"Range", false, 0}, {"Note", false, 0}});
  TextTable table(std::move(columns));
  std::int32_t testType = -1;
  // testType starts at -1, so the first row gets a heading unless its own test type is -1; after
  // that, a heading appears whenever the test type changes.
  for (const Row& r : rows) {
    if (r.testType != testType) table.Heading("Test: " + r.test);
    testType = r.testType;
    const int d = std::clamp(r.decimals, 0, 6);
    const KPLResultValues& v = r.values;
    // Cells are pushed under the same `wide` conditions as the columns above, so each value lands
    // under its title.
    std::vector<std::string> cells;
    if (wide) cells.push_back(std::to_string(r.variable));
    cells.insert(cells.end(), {r.name, r.unit, Optional(v.measured, d), PredictedCell(r, marks)});
    if (wide) cells.push_back(Optional(v.sd, d));
    cells.push_back(Optional(v.lln, d));
    if (wide) cells.push_back(Optional(v.uln, d));
    cells.insert(cells.end(), {Optional(v.zScore, 2), Optional(v.percentPredicted, 0)});
    if (wide) cells.insert(cells.end(), {v.method, v.extrapolated ? "extrapolated" : "", v.reason});
    table.Add(std::move(cells));
  }
  table.Print(out);
  // Notes are printed only in the narrow layout; the wide table carries each reason in its Note
  // column.
  if (!wide) PrintNotes(out, rows);
}

void PrintGxTable(std::string& out, const std::vector<Row>& rows, const std::string& setName, bool wide) {
  out += KplFormat("GX predicted values, set \"%s\"\n", setName.c_str());
  bool marks = false;
  for (const Row& r : rows) marks = marks || (!wide && r.values.extrapolated);
  std::vector<TextTable::Column> columns = {{"Name", false, wide ? 34u : kNameWidth},
                                            {"Unit", false, kUnitWidth},
                                            {marks ? "Predicted " : "Predicted", true, 0}};
  if (wide) columns.insert(columns.end(), {{"Range", false, 0}, {"Note", false, 0}});
  TextTable table(std::move(columns));
  for (const Row& r : rows) {
    std::vector<std::string> cells = {r.name, r.unit, PredictedCell(r, marks)};
    if (wide) cells.insert(cells.end(), {r.values.extrapolated ? "extrapolated" : "", r.values.reason});
    table.Add(std::move(cells));
  }
  table.Print(out);
  if (!wide) PrintNotes(out, rows);
}

void PrintInterpretation(std::string& out, const KPLInterpretation& in) {
  // No sentences means no title either.
  if (in.sentences.empty()) return;
  out += "\nInterpretation (ERS/ATS 2022)\n";
  for (const auto& s : in.sentences) PrintWrapped(out, s);
}

}  // namespace

std::string VisitResultText(const VisitResult& result, bool wide) {
  std::string out;
  if (result.pf) PrintPfTable(out, result.rows, result.setName, wide);
  if (result.interpretation) PrintInterpretation(out, *result.interpretation);
  // The blank line separates the tables only when both are printed.
  if (result.pf && result.gxComputed) out += "\n";
  if (result.gxComputed) PrintGxTable(out, result.gxRows, result.gxSetName, wide);
  return out;
}

}  // namespace kpljobs
