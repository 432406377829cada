/*
 * Draws a ReportContent onto a cairo context as one page. From top to bottom it draws the title
 * and visit, a three-column patient grid, the predicted set with its references, and a table per
 * test with a z-score chart beside its rows. Then come the optional volume-time and flow-volume
 * plots, the quality and interpretation blocks, and the footer. Painter wraps cairo for measuring,
 * fitting and wrapping text and for simple shapes. Draw keeps a running y; it measures the blocks
 * below the tables first, so the tables get what is left, squeezing rows before leaving any out,
 * and unused room grows the plots. All content text passes through CleanText before cairo sees it.
 */
#include "KPLReport/ReportPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <cairo.h>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLReport/PlotPanel.h"

namespace kplreport {
namespace {

constexpr const char* kModule = "KPLReport/ReportPage";
constexpr const char* kFont = "DejaVu Sans";

constexpr double kMargin = 36.0;
constexpr double kLeft = kMargin;
constexpr double kRight = ReportPage::kWidth - kMargin;
constexpr double kContentWidth = kRight - kLeft;
// Layout is in points from the page's top-left corner. The footer rule sits 10 points above the
// bottom margin, and the body must end above it.
constexpr double kFooterTop = ReportPage::kHeight - kMargin - 10.0;

constexpr double kBodySize = 9.0;
constexpr double kSmallSize = 7.5;
constexpr double kHeadingSize = 10.0;
constexpr double kLineHeight = 11.5;
constexpr double kSmallLineHeight = 9.0;
constexpr double kRowHeight = 14.0;     // a table row when the page has room
constexpr double kLeastRowHeight = 9.5; // rows are squeezed to this before any is left out
constexpr double kCurvesHeight = 185.0;  // grown into the room the tables leave, up to
constexpr double kLargestCurvesHeight = 250.0;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kInk{0.10, 0.10, 0.12};
constexpr Rgb kGrey{0.45, 0.45, 0.48};
constexpr Rgb kRule{0.75, 0.75, 0.78};
constexpr Rgb kNormalBand{0.86, 0.93, 0.86};
// Red for anything under the LLN: the LLN line and label, red z cells and their chart marks.
constexpr Rgb kBelow{0.75, 0.12, 0.10};
constexpr Rgb kWithin{0.10, 0.25, 0.55};
constexpr Rgb kCurve{0.10, 0.30, 0.65};

enum class Align { kLeft, kRight, kCentre };

// The table's columns: name, unit, then the numbers, then the chart.
struct Column {
  const char* title;
  double width;
  Align align;
};
// Widths in points; the name column has no title. Rows also advance by kMarkWidth after Predicted,
// and the z-score chart begins after all columns plus kChartGap.
constexpr Column kColumns[] = {
    {"", 86, Align::kLeft},          {"Unit", 68, Align::kLeft},  {"Measured", 42, Align::kRight},
    {"Predicted", 44, Align::kRight}, {"LLN", 40, Align::kRight}, {"ULN", 40, Align::kRight},
    {"z", 30, Align::kRight},        {"%Pred", 34, Align::kRight},
};
constexpr double kMarkWidth = 7.0;  // after the predicted value: the extrapolated mark
constexpr double kChartGap = 14.0;

// Text and shapes on the page, in points.
class Painter {
 public:
  explicit Painter(cairo_t* cr) : cr_(cr) {}

  void Font(double size, bool bold = false) {
    cairo_select_font_face(cr_, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
  }
  void Colour(Rgb c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
  // Measures with the font selected last, so callers choose the font before measuring as well as
  // before drawing.
  [[nodiscard]] double Width(const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    return extents.x_advance;
  }
  // `text` at baseline y; x is its left end, right end or centre.
  void Text(double x, double y, const std::string& text, Align align = Align::kLeft) {
    if (text.empty()) return;
    if (align == Align::kRight) x -= Width(text);
    if (align == Align::kCentre) x -= Width(text) / 2;
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, text.c_str());
  }
  // The text, cut at a character and ended with "…" when wider than `width`.
  [[nodiscard]] std::string Fit(const std::string& text, double width) {
    if (Width(text) <= width) return text;
    // Bytes are dropped from the end. The do-while removes trailing continuation bytes (10xxxxxx),
    // and a lead byte left at the end goes too, so for valid UTF-8 the cut ends on a whole
    // character before "…" is added. The result is empty when even "…" alone is too wide.
    std::string cut = text;
    while (!cut.empty()) {
      do {
        cut.pop_back();
      } while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
      if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80) != 0) cut.pop_back();
      if (Width(cut + "\u2026") <= width) return cut + "\u2026";
    }
    return "";
  }
  // The text in lines no wider than `width`, broken at spaces; a word wider
  // than a line is cut.
  [[nodiscard]] std::vector<std::string> Wrap(const std::string& text, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // `<=` lets the word after the last space be read. For "a b", the second pass finds no space,
    // takes "b" and sets at to 4. Runs of spaces give empty words, which are skipped, and an empty
    // text gives no lines.
    while (at <= text.size()) {
      std::size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(at, end - at);
      at = end + 1;
      if (word.empty()) continue;
      const std::string joined = line.empty() ? word : line + " " + word;
      // The first word of a line is taken even when too wide. Fit cuts it when the line is pushed.
      if (line.empty() || Width(joined) <= width) {
        line = joined;
      } else {
        lines.push_back(Fit(line, width));
        line = word;
      }
    }
    if (!line.empty()) lines.push_back(Fit(line, width));
    return lines;
  }
  void Line(double x0, double y0, double x1, double y1, double width, Rgb colour) {
    Colour(colour);
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
  }
  void Fill(double x, double y, double w, double h, Rgb colour) {
    Colour(colour);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
  }
  void Dot(double x, double y, double radius, Rgb colour) {
    Colour(colour);
    // A new sub-path keeps the arc from being joined to the current point by a straight line.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x, y, radius, 0, 2 * M_PI);
    cairo_fill(cr_);
  }
  // A triangle pointing left (direction -1) or right (+1) with its tip at x.
  void Arrow(double x, double y, double size, int direction, Rgb colour) {
    Colour(colour);
    cairo_move_to(cr_, x, y);
    // The base lies 1.6 × size behind the tip, on the side opposite `direction`, and is 2 × size
    // tall.
    cairo_line_to(cr_, x - direction * size * 1.6, y - size);
    cairo_line_to(cr_, x - direction * size * 1.6, y + size);
    cairo_close_path(cr_);
    cairo_fill(cr_);
  }
  [[nodiscard]] cairo_t* Cairo() const { return cr_; }

 private:
  cairo_t* cr_;
};

// A step of 1, 2 or 5 x 10^k giving about `intervals` intervals.
double NiceStep(double span, double intervals) {
  // Example: span 4.2 over 5 intervals gives raw 0.84 and power 0.1. Since 0.1, 0.2 and 0.5 are
  // all below 0.84, 1.0 is returned. A zero, negative or NaN span gives 1.
  if (!(span > 0)) return 1.0;
  const double raw = span / intervals;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

// "%g" of a tick, without "-0".
std::string Tick(double value, double step) {
  char text[32];
  // Rounding to a multiple of the step drops accumulated error, so 0.30000000000000004 prints as
  // "0.3". Adding 0.0 turns a negative zero into +0.
  std::snprintf(text, sizeof text, "%g", std::round(value / step) * step + 0.0);
  return text;
}

using Panel = PlotPanel;

void Axes(Painter& p, const Panel& panel, const std::string& title, const std::string& xLabel,
          const std::string& yLabel) {
  cairo_t* cr = p.Cairo();
  p.Font(kSmallSize);
  // Ticks fall at k × step for each integer k from the first multiple at or above x0. They are
  // recomputed from k rather than summed, so they don't drift, and the 1e-9 slack keeps ends that
  // are exact multiples.
  for (double k = std::ceil(panel.x0 / panel.xStep - 1e-9), x = k * panel.xStep; x <= panel.x1 + 1e-9;
       x = ++k * panel.xStep) {
    p.Line(panel.X(x), panel.top, panel.X(x), panel.top + panel.height, 0.4, kRule);
    p.Colour(kGrey);
    p.Text(panel.X(x), panel.top + panel.height + 8, Tick(x, panel.xStep), Align::kCentre);
  }
  for (double k = std::ceil(panel.y0 / panel.yStep - 1e-9), y = k * panel.yStep; y <= panel.y1 + 1e-9;
       y = ++k * panel.yStep) {
    // The tick within half a step of zero is drawn heavier and darker as the zero line.
    p.Line(panel.left, panel.Y(y), panel.left + panel.width, panel.Y(y), std::fabs(y) < panel.yStep / 2 ? 0.8 : 0.4,
           std::fabs(y) < panel.yStep / 2 ? kGrey : kRule);
    p.Colour(kGrey);
    p.Text(panel.left - 3, panel.Y(y) + 2.5, Tick(y, panel.yStep), Align::kRight);
  }
  p.Colour(kGrey);
  cairo_set_line_width(cr, 0.7);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  cairo_stroke(cr);
  p.Colour(kInk);
  p.Font(kBodySize, true);
  p.Text(panel.left, panel.top - 5, title);
  p.Font(kSmallSize);
  p.Text(panel.left + panel.width / 2, panel.top + panel.height + 17, xLabel, Align::kCentre);
  // The y label is drawn rotated a quarter turn about a point 18 points left of the panel's
  // middle. Save and restore keep the rotation from reaching later drawing.
  cairo_save(cr);
  cairo_move_to(cr, 0, 0);
  cairo_translate(cr, panel.left - 18, panel.top + panel.height / 2);
  cairo_rotate(cr, -M_PI / 2);
  p.Text(0, 0, yLabel, Align::kCentre);
  cairo_restore(cr);
}

void Curve(Painter& p, const Panel& panel, const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n == 0) return;
  cairo_t* cr = p.Cairo();
  cairo_save(cr);
  cairo_rectangle(cr, panel.left, panel.top, panel.width, panel.height);
  cairo_clip(cr);
  p.Colour(kCurve);
  cairo_set_line_width(cr, 1.1);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // About 1500 points a curve are more than the page resolves.
  const std::size_t step = std::max<std::size_t>(1, n / 1500);
  bool started = false;
  for (std::size_t i = 0; i < n; i += step) {
    // A non-finite sample is skipped, and the line joins its neighbours across it. Values are
    // clamped to one unit beyond the axes, so far-off samples stay near the panel, where the clip
    // hides them.
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    const double px = panel.X(std::clamp(x[i], panel.x0 - 1, panel.x1 + 1));
    const double py = panel.Y(std::clamp(y[i], panel.y0 - 1, panel.y1 + 1));
    if (started) {
      cairo_line_to(cr, px, py);
    } else {
      cairo_move_to(cr, px, py);
      started = true;
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// The scan starts from the given bound and ignores non-finite values, so an empty or all-NaN
// series gives the bound itself.
double Largest(const std::vector<double>& values, double floor) {
  for (const double v : values)
    if (std::isfinite(v)) floor = std::max(floor, v);
  return floor;
}
double Smallest(const std::vector<double>& values, double ceiling) {
  for (const double v : values)
    if (std::isfinite(v)) ceiling = std::min(ceiling, v);
  return ceiling;
}

// Volume-time beside flow-volume, within [top, top + height).
void DrawCurves(Painter& p, const ReportCurves& c, double top, double height) {
  if (!c.label.empty()) {
    p.Font(kSmallSize);
    p.Colour(kGrey);
    p.Text(kLeft, top + 8, p.Fit(ReportPage::CleanText(c.label), kContentWidth));
  }
  // 26 points above the panels hold the label and titles, and 26 below hold the tick labels and
  // axis titles. The two panels share the width with a 40-point gap and keep 28 points each for y
  // ticks.
  const double panelTop = top + 26;
  const double panelHeight = height - 26 - 26;
  const double half = (kContentWidth - 40) / 2;

  // Time runs from at least −0.5 s to at least 1 s, widened to whole seconds. Volume runs from 0
  // to the largest volume plus 5%, rounded up to its step. Example: 4.0 L gives vHigh 4.2, vStep 1
  // and an axis to 5 L.
  const double tLow = std::min(-0.5, std::floor(Smallest(c.time, 0.0)));
  const double tHigh = std::max(1.0, std::ceil(Largest(c.time, 1.0)));
  const double vHigh = std::max({1.0, Largest(c.volume, 0.0), Largest(c.inspiredVolume, 0.0)}) * 1.05;
  const double vStep = NiceStep(vHigh, 5.0);
  const Panel volumeTime{kLeft + 28, panelTop, half - 28, panelHeight, tLow, tHigh, 0.0,
                         std::ceil(vHigh / vStep) * vStep, NiceStep(tHigh - tLow, 6.0), vStep};
  Axes(p, volumeTime, "Volume-time", "Time from time zero (s)", "Volume (L)");
  Curve(p, volumeTime, c.time, c.volume);

  // 1 L of volume as long as 2 L/s of flow, as large as the box allows.
  const double fHigh = std::max(1.0, Largest(c.flow, 1.0)) * 1.05;
  const double fLow = std::min(-1.0, Smallest(c.inspiredFlow, -1.0)) * 1.05;
  // Volume ticks every s litres and flow ticks every 2s L/s make square grid cells. Example: flows
  // from −6 to 8 L/s give fLow −6.3 and fHigh 8.4, and NiceStep(14.7, 8) is 2. With vStep 1, s is
  // 1, so volume ends at 5 L and flow runs from −8 to 10 L/s.
  const double s = std::max(vStep, NiceStep(fHigh - fLow, 8.0) / 2);
  Panel flowVolume{kLeft + half + 40 + 28, panelTop, half - 28, panelHeight, 0.0, std::ceil(vHigh / s) * s,
                   std::floor(fLow / (2 * s)) * 2 * s, std::ceil(fHigh / (2 * s)) * 2 * s, s, 2 * s};
  // The smaller scale wins and the other side shrinks, keeping 1 L as long as 2 L/s. The panel
  // stays anchored at its top-left, so freed room is left at its right or bottom.
  const double perLitre = std::min(flowVolume.width / (flowVolume.x1 - flowVolume.x0),
                                   2 * flowVolume.height / (flowVolume.y1 - flowVolume.y0));
  flowVolume.width = perLitre * (flowVolume.x1 - flowVolume.x0);
  flowVolume.height = perLitre / 2 * (flowVolume.y1 - flowVolume.y0);
  Axes(p, flowVolume, "Flow-volume", "Volume (L)", "Flow (L/s)");
  Curve(p, flowVolume, c.volume, c.flow);
  Curve(p, flowVolume, c.inspiredVolume, c.inspiredFlow);
}

// A block heading and its lines, or "Not assessed".
double DrawBlock(Painter& p, const std::string& heading, const std::vector<std::vector<std::string>>& lines,
                 double top) {
  p.Colour(kInk);
  p.Font(kHeadingSize, true);
  p.Text(kLeft, top + 10, heading);
  double y = top + 10 + kLineHeight;
  p.Font(kBodySize);
  if (lines.empty()) {
    p.Colour(kGrey);
    p.Text(kLeft, y, "Not assessed");
    return y + 6;
  }
  for (const auto& wrapped : lines) {
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
      p.Text(kLeft + (i == 0 ? 0 : 10), y, wrapped[i]);
      y += kLineHeight;
    }
  }
  // Returns 6 points below the last baseline. With the caller's 8, this matches blockHeight in
  // Draw: 10 plus n line heights plus 14 for n lines, where "Not assessed" counts as one line.
  return y - kLineHeight + 6;
}

}  // namespace

std::string ReportPage::CleanText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    // The length of a well-formed sequence, or 0.
    std::size_t length = 0;
    std::uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
    }
    bool good = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; good && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    good = good && code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (good) {
      out.append(text, i, length);
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string ReportPage::Number(const std::optional<double>& value, int decimals) {
  if (!value || !std::isfinite(*value)) return "";
  // Decimals are clamped to 0–6, so 9 prints as "%.6f". An absent, NaN or infinite value gives an
  // empty cell.
  return KplFormat("%.*f", std::clamp(decimals, 0, 6), *value);
}

bool ReportPage::Draw(cairo_t* cr) const {
  // A context already in error is refused. cairo keeps a context's error, so the status check at
  // the end catches any failure during drawing.
  if (cr == nullptr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    KPL_REPORT(kModule, "no cairo context to draw the report on");
    return false;
  }
  Painter p(cr);
  p.Fill(0, 0, kWidth, kHeight, {1, 1, 1});
  const ReportContent& c = content_;

  // Title and visit.
  double y = kMargin;
  p.Colour(kInk);
  const std::string visit = CleanText(c.visit);
  p.Font(kBodySize);
  // The visit is measured in its own font before the title font is chosen. The title is then
  // fitted into the width left, with 12 points between them.
  const double visitWidth = p.Width(visit);
  p.Text(kRight, y + 13, visit, Align::kRight);
  p.Font(15, true);
  p.Text(kLeft, y + 13, p.Fit(CleanText(c.title), kContentWidth - visitWidth - 12));
  y += 20;
  p.Line(kLeft, y, kRight, y, 0.8, kInk);
  y += 4;

  // Patient: label and text pairs in three columns.
  const double third = kContentWidth / 3;
  p.Font(kBodySize, true);
  double labelWidth = 0;
  for (const auto& [label, text] : c.patient) labelWidth = std::max(labelWidth, p.Width(CleanText(label)));
  // All labels share one width, the widest plus 5 but at most half a column, so texts in a column
  // start together.
  labelWidth = std::min(labelWidth + 5, third / 2);
  // Entry i goes to column i % 3 and row i / 3. Seven entries take three rows, as (7 + 2) / 3
  // counts below.
  for (std::size_t i = 0; i < c.patient.size(); ++i) {
    const double x = kLeft + third * static_cast<double>(i % 3);
    const double baseline = y + 10 + kLineHeight * static_cast<double>(i / 3);
    p.Colour(kGrey);
    p.Font(kBodySize, true);
    p.Text(x, baseline, p.Fit(CleanText(c.patient[i].first), labelWidth - 5));
    p.Colour(kInk);
    p.Font(kBodySize);
    p.Text(x + labelWidth, baseline, p.Fit(CleanText(c.patient[i].second), third - labelWidth - 6));
  }
  y += kLineHeight * static_cast<double>((c.patient.size() + 2) / 3) + 4;

  // Predicted set and its reference equations.
  p.Font(kBodySize, true);
  p.Colour(kGrey);
  const std::string setLabel = "Predicted set";
  p.Text(kLeft, y + 10, setLabel);
  const double setIndent = p.Width(setLabel) + 6;
  p.Font(kBodySize);
  p.Colour(kInk);
  p.Text(kLeft + setIndent, y + 10, p.Fit(CleanText(c.predictedSet), kContentWidth - setIndent));
  y += kLineHeight;
  p.Font(kSmallSize);
  for (const std::string& reference : c.references) {
    for (const std::string& line : p.Wrap(CleanText(reference), kContentWidth - setIndent)) {
      p.Text(kLeft + setIndent, y + 9, line);
      y += kSmallLineHeight;
    }
  }
  y += 4;
  p.Line(kLeft, y, kRight, y, 0.5, kRule);
  y += 4;

  // The blocks below the tables, measured first: the tables get the room left.
  p.Font(kBodySize);
  const double textWidth = kContentWidth - 10;
  const auto wrapAll = [&](const std::vector<std::string>& texts) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& t : texts) lines.push_back(p.Wrap(CleanText(t), textWidth));
    return lines;
  };
  const auto quality = wrapAll(c.quality);
  const auto interpretation = wrapAll(c.interpretation);
  const auto blockHeight = [](const std::vector<std::vector<std::string>>& lines) {
    std::size_t count = 0;
    for (const auto& l : lines) count += l.size();
    return 10 + kLineHeight * static_cast<double>(std::max<std::size_t>(count, 1)) + 6 + 8;
  };
  const double below = (c.curves ? kCurvesHeight + 6 : 0.0) + blockHeight(quality) + blockHeight(interpretation);

  // The tables: a heading, a title row and the notes of each test are fixed;
  // the rows share what is left.
  p.Font(kSmallSize);
  std::vector<std::vector<std::string>> notes(c.tests.size());
  double fixed = 0;
  std::size_t rows = 0;
  for (std::size_t t = 0; t < c.tests.size(); ++t) {
    const ReportTest& test = c.tests[t];
    bool extrapolated = false;
    for (const ReportValue& v : test.values) extrapolated = extrapolated || v.extrapolated;
    std::vector<std::string> texts = test.notes;
    if (extrapolated)
      texts.insert(texts.begin(), "* extrapolated: the patient is outside the ages or heights the equation was fitted on");
    for (const std::string& text : texts)
      for (std::string& line : p.Wrap(CleanText(text), kContentWidth)) notes[t].push_back(std::move(line));
    // Each test takes 14 for its heading, 11 for the column titles, its note lines, and 6 for the
    // gaps around the notes.
    fixed += 14 + 11 + kSmallLineHeight * static_cast<double>(notes[t].size()) + 6;
    rows += test.values.size();
  }
  const double room = kFooterTop - 8 - y - below - fixed - kSmallLineHeight;  // a line for "not shown"
  double rowHeight = kRowHeight;
  std::size_t shown = rows;
  // Rows are squeezed before any is left out. Example: room 200 and 25 rows would need 350 at 14
  // points; 200 / 25 is 8, raised to 9.5, so floor(200 / 9.5) = 21 rows are shown. Negative room
  // shows none.
  if (rows > 0 && room < kRowHeight * static_cast<double>(rows)) {
    rowHeight = std::max(kLeastRowHeight, room / static_cast<double>(rows));
    shown = static_cast<std::size_t>(std::max(0.0, std::floor(room / rowHeight)));
    shown = std::min(shown, rows);
  }
  // Row text scales with the row, up to the body size: a 9.5-point row gets 6.46-point text.
  const double rowSize = std::min(kBodySize, rowHeight * 0.68);
  const double spare = std::max(0.0, room - rowHeight * static_cast<double>(rows));
  // Room the rows leave at their final height grows the curves, up to kLargestCurvesHeight.
  const double curvesHeight = std::min(kLargestCurvesHeight, kCurvesHeight + spare);

  double chartLeft = kLeft;
  for (const Column& column : kColumns) chartLeft += column.width;
  chartLeft += kMarkWidth + kChartGap;
  const double chartWidth = kRight - 6 - chartLeft;
  const auto zX = [&](double z) { return chartLeft + (z - kChartLowest) / (kChartHighest - kChartLowest) * chartWidth; };

  std::size_t drawn = 0;
  for (std::size_t t = 0; t < c.tests.size(); ++t) {
    const ReportTest& test = c.tests[t];
    // Once every shown row is drawn, the first test with values ends the loop; tests without
    // values still get their heading and notes. A test can be cut part way, since count takes only
    // what remains of `shown`.
    if (drawn == shown && !test.values.empty()) break;
    p.Colour(kInk);
    p.Font(kHeadingSize, true);
    p.Text(kLeft, y + 11, p.Fit(CleanText(test.title), chartLeft - kLeft - 10));
    p.Font(kSmallSize);
    p.Colour(kBelow);
    p.Text(zX(kLlnZ), y + 11, "LLN", Align::kCentre);
    y += 14;
    // Titles, and the chart's scale.
    p.Font(kSmallSize, true);
    p.Colour(kGrey);
    double x = kLeft;
    for (const Column& column : kColumns) {
      p.Text(column.align == Align::kRight ? x + column.width : x, y + 8, column.title, column.align);
      x += column.width;
    }
    p.Font(kSmallSize);
    for (int z = static_cast<int>(kChartLowest); z <= static_cast<int>(kChartHighest); ++z)
      p.Text(zX(z), y + 8, z > 0 ? "+" + std::to_string(z) : std::to_string(z), Align::kCentre);
    y += 11;
    const std::size_t count = std::min(test.values.size(), shown - drawn);
    const double rowsTop = y;
    const double rowsBottom = y + rowHeight * static_cast<double>(count);
    // Normal range shaded, LLN marked, across the test's rows.
    if (count > 0) {
      // The normal range is shaded from the LLN to the chart's right end, drawn first so the rows'
      // lines and marks lie over it.
      p.Fill(zX(kLlnZ), rowsTop, zX(kChartHighest) - zX(kLlnZ), rowsBottom - rowsTop, kNormalBand);
      for (int z = static_cast<int>(kChartLowest); z <= static_cast<int>(kChartHighest); ++z)
        p.Line(zX(z), rowsTop, zX(z), rowsBottom, 0.3, kRule);
      p.Line(zX(kLlnZ), rowsTop - 2, zX(kLlnZ), rowsBottom + 2, 1.0, kBelow);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const ReportValue& v = test.values[i];
      const double top = y;
      const double baseline = top + rowHeight / 2 + rowSize * 0.36;
      if (i % 2 == 1) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.04);
        cairo_rectangle(cr, kLeft, top, chartLeft - kChartGap / 2 - kLeft, rowHeight);
        cairo_fill(cr);
      }
      const std::string cells[] = {CleanText(v.name),
                                   CleanText(v.unit),
                                   Number(v.measured, v.decimals),
                                   Number(v.predicted, v.decimals),
                                   Number(v.lln, v.decimals),
                                   Number(v.uln, v.decimals),
                                   Number(v.zScore, 2),
                                   Number(v.percentPredicted, 0)};
      x = kLeft;
      for (std::size_t k = 0; k < std::size(kColumns); ++k) {
        const Column& column = kColumns[k];
        p.Font(rowSize, k == 0);
        // A unit is smaller rather than cut ("mmol/min/kPa/L"): a cut one could be another.
        for (double size = rowSize; k == 1 && size > kSmallSize && p.Width(cells[k]) > column.width - 4; size -= 0.5)
          p.Font(size - 0.5);
        // Only the z cell turns red, and only for a z below the LLN. A NaN z compares false and
        // stays in ink.
        const bool low = k == 6 && v.zScore && *v.zScore < kLlnZ;
        p.Colour(low ? kBelow : kInk);
        const std::string text = p.Fit(cells[k], column.width - 4);
        p.Text(column.align == Align::kRight ? x + column.width : x, baseline, text, column.align);
        x += column.width;
        // The asterisk sits in the kMarkWidth slot after Predicted, and the x shift below moves
        // every later cell past that slot.
        if (k == 3 && v.extrapolated) {
          p.Colour(kInk);
          p.Text(x + 1.5, baseline, "*");
        }
        if (k == 3) x += kMarkWidth;
      }
      // The value's line on the chart and its z.
      const double mid = top + rowHeight / 2;
      p.Line(zX(kChartLowest), mid, zX(kChartHighest), mid, 0.5, kGrey);
      const double radius = std::min(3.0, rowHeight * 0.26);
      if (v.zScore && std::isfinite(*v.zScore)) {
        const double z = *v.zScore;
        const Rgb colour = z < kLlnZ ? kBelow : kWithin;
        // A z beyond the chart becomes an arrow at the nearer end, pointing outwards, in the
        // colour its side of the LLN gives.
        if (z < kChartLowest) {
          p.Arrow(zX(kChartLowest) - 1, mid, radius, -1, colour);
        } else if (z > kChartHighest) {
          p.Arrow(zX(kChartHighest) + 1, mid, radius, 1, colour);
        } else {
          p.Dot(zX(z), mid, radius, colour);
        }
      } else {
        // Without a finite z, "no z-score" is written mid-chart on a white patch that hides the
        // grey line beneath it.
        p.Font(kSmallSize);
        p.Colour(kGrey);
        const double middle = (zX(kChartLowest) + zX(kChartHighest)) / 2;
        const std::string text = "no z-score";
        p.Fill(middle - p.Width(text) / 2 - 2, mid - 4, p.Width(text) + 4, 8, {1, 1, 1});
        p.Colour(kGrey);
        p.Text(middle, mid + 2.5, text, Align::kCentre);
      }
      y += rowHeight;
    }
    drawn += count;
    p.Font(kSmallSize);
    p.Colour(kGrey);
    y += 2;
    for (const std::string& line : notes[t]) {
      p.Text(kLeft, y + 7, line);
      y += kSmallLineHeight;
    }
    y += 4;
  }
  if (c.tests.empty()) {
    p.Font(kBodySize);
    p.Colour(kGrey);
    p.Text(kLeft, y + 10, "No measured values");
    y += kLineHeight + 4;
  }
  if (shown < rows) {
    p.Font(kSmallSize);
    p.Colour(kBelow);
    p.Text(kLeft, y + 7,
           KplFormat("%zu more values do not fit on this page: see kplpredicted calculate", rows - shown));
    y += kSmallLineHeight;
  }

  // Curves, quality, interpretation.
  y += 2;
  if (c.curves) {
    p.Line(kLeft, y, kRight, y, 0.5, kRule);
    // The curves get curvesHeight, grown from the spare room, rather than the kCurvesHeight
    // reserved in `below`.
    DrawCurves(p, *c.curves, y + 4, curvesHeight);
    y += curvesHeight + 6;
  }
  p.Line(kLeft, y, kRight, y, 0.5, kRule);
  y = DrawBlock(p, "Quality", quality, y + 4) + 8;
  p.Line(kLeft, y, kRight, y, 0.5, kRule);
  (void)DrawBlock(p, "Interpretation", interpretation, y + 4);

  // Footer.
  p.Line(kLeft, kFooterTop, kRight, kFooterTop, 0.5, kRule);
  p.Font(kSmallSize);
  p.Colour(kGrey);
  const std::string legend =
      "z-score chart: shaded = within normal limits (z \u2265 \u22121.645), red line = LLN, red = below the LLN";
  p.Text(kRight, kFooterTop + 9, legend, Align::kRight);
  // The footer text is fitted into the width the right-aligned legend leaves, with 12 points
  // between them.
  p.Text(kLeft, kFooterTop + 9, p.Fit(CleanText(c.footer), kContentWidth - p.Width(legend) - 12));

  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    KPL_REPORT(kModule, std::string("cannot draw the report: ") + cairo_status_to_string(cairo_status(cr)));
    return false;
  }
  return true;
}

}  // namespace kplreport
