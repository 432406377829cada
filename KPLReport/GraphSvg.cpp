#include "KPLReport/GraphSvg.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLClassLibrary/KplLine.h"
#include "KPLDomainObjects/KplGraph.h"

namespace kplreport {
namespace {

constexpr double kHole = -DBL_MAX;  // separates polylines

struct Series {
  std::string label;
  std::string color;
  std::vector<double> x, y;
  enum Kind { kLine, kDashed, kArea, kMarkers } kind = kLine;
};

// The line that starts at `position` (ends at CR LF, as the reader splits) and where the next begins.
std::string LineAt(const std::string& text, std::size_t position, std::size_t& next) {
  std::size_t stop = position;
  for (;;) {
    stop = text.find('\r', stop);
    if (stop == std::string::npos || stop + 1 >= text.size()) {
      next = text.size();
      stop = text.size();
      break;
    }
    if (text[stop + 1] == '\n') {
      next = stop + 2;
      break;
    }
    ++stop;
  }
  return text.substr(position, stop - position);
}

std::string FirstToken(const std::string& lineText, int* tokenCount = nullptr) {
  KPLLine line;
  line.SetLine(lineText);
  std::string first;
  line.GetToken(first);
  if (tokenCount != nullptr) {
    *tokenCount = 0;
    for (std::string t = first; !t.empty(); line.GetToken(t)) ++*tokenCount;
  }
  return first;
}

// The first token of the next line with one at or after `position` ("" at the end),
// and where that line starts.
std::string PeekCommand(const std::string& text, std::size_t position, std::size_t& lineStart) {
  while (position < text.size()) {
    std::size_t next = 0;
    const std::string token = FirstToken(LineAt(text, position, next));
    if (!token.empty()) {
      lineStart = position;
      return token;
    }
    position = next;
  }
  return "";
}

// True when an N command comes later in the text.
bool PolygonAhead(const std::string& text, std::size_t position) {
  while (position < text.size()) {
    std::size_t next = 0;
    const std::string token = FirstToken(LineAt(text, position, next));
    if (!token.empty() && std::toupper(static_cast<unsigned char>(token[0])) == 'N') return true;
    position = next;
  }
  return false;
}

// Splits at hole points.
std::vector<std::pair<std::vector<double>, std::vector<double>>> Chains(const std::vector<double>& x,
                                                                        const std::vector<double>& y) {
  std::vector<std::pair<std::vector<double>, std::vector<double>>> chains(1);
  for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    if (x[i] == kHole && y[i] == kHole) {
      chains.emplace_back();
      continue;
    }
    chains.back().first.push_back(x[i]);
    chains.back().second.push_back(y[i]);
  }
  return chains;
}

// What the text holds, for the default title and axis names.
struct Content {
  std::vector<Series> series;
  bool plot = false, range = false, area = false, actual = false;
  bool expiration = false, inspiration = false, tidal = false;
  [[nodiscard]] bool FlowVolume() const { return expiration || inspiration || tidal; }
};

// The areas enclosed by the chains of the lower and upper range plots.
void AddRangeAreas(const std::vector<double>& lx, const std::vector<double>& ly, const std::vector<double>& ux,
                   const std::vector<double>& uy, std::vector<Series>& out) {
  const auto lower = Chains(lx, ly);
  const auto upper = Chains(ux, uy);
  for (std::size_t i = 0; i < std::min(lower.size(), upper.size()); ++i) {
    Series area{"normal range", "#9e9e9e", lower[i].first, lower[i].second, Series::kArea};
    area.x.insert(area.x.end(), upper[i].first.rbegin(), upper[i].first.rend());
    area.y.insert(area.y.end(), upper[i].second.rbegin(), upper[i].second.rend());
    if (!area.x.empty()) out.push_back(std::move(area));
  }
  out.push_back({"limits of normal", "#616161", lx, ly, Series::kDashed});
  out.push_back({"limits of normal", "#616161", ux, uy, Series::kDashed});
}

// Flow-volume sections hold whole millilitres and mL/s.
void ToLitres(std::vector<double>& values) {
  for (double& v : values) v /= 1000.0;
}

// Reads the whole text; false when a reader failed or could not go on.
bool ReadGraph(const std::string& text, Content& content, std::vector<std::string>& errors) {
  std::vector<Series>& series = content.series;
  const KPLBlobData blob(text);
  KPLGraph graph(blob);
  graph.SetHolePoints(kHole);
  Series plot{"plot", "#1565c0", {}, {}, Series::kLine};
  Series actual{"actual data", "#d84315", {}, {}, Series::kMarkers};
  int fvlSections = 0;
  for (;;) {
    const std::size_t position = graph.GetPosition();
    std::size_t lineStart = 0;
    const std::string token = PeekCommand(text, position, lineStart);
    if (token.empty()) break;
    const char command = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
    int ok = 1;
    if (command == 'V') {
      ok = graph.ReadScale();
    } else if (command == 'M' || command == 'L') {
      if (PolygonAhead(text, position)) {
        std::vector<double> lx, ly, ux, uy;
        ok = graph.ReadGraphPolygons(&lx, &ly, &ux, &uy, &plot.x, &plot.y);
        if (ok != 0) {
          AddRangeAreas(lx, ly, ux, uy, series);
          content.range = true;
        }
      } else {
        graph.ReadPlotData(&plot.x, &plot.y);
      }
    } else if (command == 'N') {
      Series area{"area", "#81c784", {}, {}, Series::kArea};
      graph.ReadPolygonPoints(&area.x, &area.y);
      series.push_back(std::move(area));
      content.area = true;
    } else if (command == 'C') {
      graph.ReadActualData(&actual.x, &actual.y);
    } else if (command == 'P' || command == 'R') {
      graph.SkipGraphDataUntilCommand(command);
    } else if (std::isdigit(static_cast<unsigned char>(command)) || command == '-' || command == '+') {
      // A flow-volume section: its data lines have three values (expiratory,
      // then inspiratory) or two (tidal).
      std::size_t next = 0;
      LineAt(text, lineStart, next);
      int columns = 0;
      FirstToken(LineAt(text, next, next), &columns);
      std::vector<double> a, b, c;
      static const char* const kColors[] = {"#2e7d32", "#c62828", "#6a1b9a"};
      std::string label;
      if (columns == 2) {
        ok = graph.ReadFVLTidalData(&a, &b);
        label = "tidal";
        content.tidal = true;
      } else if (fvlSections == 0) {
        ok = graph.ReadFVLExpiratoryData(&a, &b, &c);
        label = "expiratory";
        content.expiration = true;
      } else {
        ok = graph.ReadFVLInspiratoryData(&a, &b, &c);
        label = "inspiratory";
        content.inspiration = true;
      }
      if (ok == 0 && a.empty()) {
        errors.push_back(KplFormat("invalid flow-volume section at byte %zu", lineStart));
      }
      ToLitres(a);
      ToLitres(b);
      series.push_back({label, kColors[std::min(fvlSections, 2)], a, b, Series::kLine});
      ++fvlSections;
    } else {
      errors.push_back(KplFormat("unknown graph command at byte %zu: %s", lineStart, token.c_str()));
      return false;
    }
    if (ok == 0) return false;
    if (graph.GetPosition() <= position) {
      errors.push_back(KplFormat("the graph text does not go on at byte %zu", lineStart));
      return false;
    }
  }
  content.plot = !plot.x.empty();
  content.actual = !actual.x.empty();
  if (content.plot) series.push_back(std::move(plot));
  if (content.actual) series.push_back(std::move(actual));
  return true;
}

// "a", "a and b", "a, b and c".
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// A title that says what is drawn: "Flow-volume loop with tidal loop",
// "Plot with normal range and actual data".
std::string DefaultTitle(const Content& c) {
  std::vector<std::string> parts;
  if (c.expiration && c.inspiration) {
    parts.push_back("flow-volume loop");
  } else if (c.expiration) {
    parts.push_back("expiratory flow-volume curve");
  } else if (c.inspiration) {
    parts.push_back("inspiratory flow-volume curve");
  }
  if (c.tidal) parts.push_back(parts.empty() ? "tidal flow-volume loop" : "tidal loop");
  if (c.plot) parts.push_back("plot");
  if (c.range) parts.push_back("normal range");
  if (c.area) parts.push_back("polygon area");
  if (c.actual) parts.push_back("actual data");
  if (parts.empty()) return "";
  std::string title = parts[0];
  parts.erase(parts.begin());
  if (!parts.empty()) title += " with " + Join(parts);
  title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
  return title;
}

// One axis: the range drawn (the values' range widened to whole ticks, or
// with a margin where that is not finite), its ticks, and where a value falls
// on it. Halves keep every difference finite.
class Axis {
 public:
  Axis(double smallest, double largest) : smallest_(smallest), largest_(largest) {
    size_ = std::max(std::fabs(smallest), std::fabs(largest));
    const double half = largest / 2 - smallest / 2;
    // 5 % on each side; at least a billionth of the values' size, so that
    // the ticks of a narrow range far from 0 stay distinct doubles.
    const double pad = std::max({half > 0 ? 0.1 * half : std::max(1.0, 0.1 * size_), 1e-9 * size_, 1e-300});
    low_ = std::max(smallest - pad, -DBL_MAX);
    high_ = std::min(largest + pad, DBL_MAX);
    // A step of 1, 2 or 5 times a power of ten, for about eight intervals.
    const double raw = HalfSpan() / 4.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    autoStep_ = 10.0 * power;
    for (const double m : {5.0, 2.0, 1.0}) {
      if (raw <= m * power) autoStep_ = m * power;
    }
    UseStep(autoStep_);
  }

  // Ticks every `step` (a multiple of the automatic one keeps them few). The
  // range becomes the values' range widened to whole steps where that is
  // finite and not empty, so an axis holding values of both signs has a
  // labelled tick on each side of 0, and one starting at 0 starts there.
  void UseStep(double step) {
    step_ = step;
    double low = std::floor(smallest_ / step) * step;
    double high = std::ceil(largest_ / step) * step;
    if (low > smallest_) low -= step;  // rounding of the product
    if (high < largest_) high += step;
    if (std::isfinite(low) && std::isfinite(high) && high / 2 - low / 2 > 0) {
      low_ = low;
      high_ = high;
    }
    // Counted in whole steps: adding the step to a value would stall below
    // the spacing of doubles and pile up rounding errors.
    firstTick_ = std::ceil(low_ / step);
    const double lastTick = std::floor(high_ / step);
    ticks_ = lastTick >= firstTick_ ? static_cast<int>(std::min(lastTick - firstTick_ + 1.0, kMaxTicks)) : 0;
    digits_ = std::clamp(static_cast<int>(std::ceil(std::log10(std::max(size_ / step, 1.0)))) + 2, 6, 17);
  }

  [[nodiscard]] double AutoStep() const { return autoStep_; }
  [[nodiscard]] double HalfSpan() const { return high_ / 2 - low_ / 2; }
  [[nodiscard]] bool HasZero() const { return low_ < 0 && high_ > 0; }
  [[nodiscard]] int Ticks() const { return ticks_; }
  [[nodiscard]] double Tick(int i) const { return (firstTick_ + i) * step_; }
  [[nodiscard]] double Fraction(double v) const { return (v / 2 - low_ / 2) / HalfSpan(); }
  // The tick's label: as many digits as tell neighbours apart, no "-0".
  [[nodiscard]] std::string Label(int i) const {
    const double v = Tick(i);
    const std::string s = KplFormat("%.*g", digits_, std::fabs(v) < step_ * 1e-9 ? 0.0 : v);
    return s == "-0" ? "0" : s;
  }

  static constexpr double kMaxTicks = 20.0;

 private:
  double smallest_;
  double largest_;
  double size_ = 0.0;
  double low_ = 0.0;
  double high_ = 0.0;
  double autoStep_ = 0.0;
  double step_ = 0.0;
  double firstTick_ = 0.0;  // in steps
  int ticks_ = 0;
  int digits_ = 6;  // significant digits that tell neighbouring ticks apart
};

// The legend's key of a series: a line, a dashed line, a filled box or a dot.
std::string LegendKey(const Series& s, double x, double y) {
  switch (s.kind) {
    case Series::kArea:
      return KplFormat("<rect x=\"%g\" y=\"%.1f\" width=\"18\" height=\"10\" fill=\"%s\" fill-opacity=\"0.35\"/>", x,
                       y - 9, s.color.c_str());
    case Series::kMarkers:
      return KplFormat("<circle cx=\"%g\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>", x + 9, y - 4, s.color.c_str());
    case Series::kDashed:
    case Series::kLine:
      break;
  }
  return KplFormat("<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1.5\"%s/>", x,
                   y - 4, x + 18, y - 4, s.color.c_str(), s.kind == Series::kDashed ? " stroke-dasharray=\"5 3\"" : "");
}

std::string Svg(const Content& content, const GraphLabels& given) {
  const std::vector<Series>& series = content.series;
  double xMin = DBL_MAX, xMax = -DBL_MAX, yMin = DBL_MAX, yMax = -DBL_MAX;
  for (const Series& s : series) {
    for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
      if (s.x[i] == kHole || !std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
      xMin = std::min(xMin, s.x[i]);
      xMax = std::max(xMax, s.x[i]);
      yMin = std::min(yMin, s.y[i]);
      yMax = std::max(yMax, s.y[i]);
    }
  }
  if (xMin > xMax) return "";
  Axis xAxis(xMin, xMax);
  Axis yAxis(yMin, yMax);

  // The frame; the values are drawn kInset inside it, so that none touches it.
  constexpr double kWidth = 800, kHeight = 600, kLeft = 90, kRight = 170, kTop = 44, kBottom = 60, kInset = 8;
  double plotW = kWidth - kLeft - kRight - 2 * kInset, plotH = kHeight - kTop - kBottom - 2 * kInset;
  const bool flowVolume = content.FlowVolume();
  if (flowVolume) {
    // 1 L of volume as long as 2 L/s of flow; a volume tick every s L and a
    // flow tick every 2s L/s make the grid square.
    const double step = std::max(xAxis.AutoStep(), yAxis.AutoStep() / 2);
    if (std::isfinite(2 * step)) {
      xAxis.UseStep(step);
      yAxis.UseStep(2 * step);
    }
    // Divided and multiplied in this order, any finite half span gives a finite size.
    const double perFlowUnit = std::min(plotW / 4 / xAxis.HalfSpan(), plotH / 2 / yAxis.HalfSpan());
    plotW = xAxis.HalfSpan() * perFlowUnit * 4;
    plotH = yAxis.HalfSpan() * perFlowUnit * 2;
  }
  const double frameW = plotW + 2 * kInset, frameH = plotH + 2 * kInset;
  const double right = kLeft + frameW, bottom = kTop + frameH;
  auto px = [&](double x) { return kLeft + kInset + xAxis.Fraction(x) * plotW; };
  auto py = [&](double y) { return kTop + kInset + (1.0 - yAxis.Fraction(y)) * plotH; };

  GraphLabels labels = given;
  if (labels.title.empty()) labels.title = DefaultTitle(content);
  if (labels.x.empty()) labels.x = flowVolume ? "Volume (L)" : "x (units of the graph text)";
  if (labels.y.empty()) labels.y = flowVolume ? "Flow (L/s)" : "y (units of the graph text)";

  std::string svg = KplFormat(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      kWidth, kHeight, kWidth, kHeight);
  svg += KplFormat("<text class=\"title\" x=\"%g\" y=\"26\" font-size=\"15\">%s</text>\n", kLeft,
                   KplEscapeXml(labels.title).c_str());

  // Grid, ticks and axes.
  for (int i = 0; i < xAxis.Ticks(); ++i) {
    const double x = px(xAxis.Tick(i));
    svg += KplFormat("<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e0e0e0\"/>\n", x, kTop, x,
                     bottom);
    svg += KplFormat("<text class=\"x-tick\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", x,
                     bottom + 18, xAxis.Label(i).c_str());
  }
  for (int i = 0; i < yAxis.Ticks(); ++i) {
    const double y = py(yAxis.Tick(i));
    svg += KplFormat("<line x1=\"%g\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e0e0e0\"/>\n", kLeft, y,
                     right, y);
    svg += KplFormat("<text class=\"y-tick\" x=\"%g\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLeft - 6, y + 4,
                     yAxis.Label(i).c_str());
  }
  if (xAxis.HasZero()) {
    svg += KplFormat("<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#424242\"/>\n", px(0), kTop, px(0),
                     bottom);
  }
  if (yAxis.HasZero()) {
    svg += KplFormat("<line x1=\"%g\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#424242\"/>\n", kLeft, py(0),
                     right, py(0));
  }
  svg += KplFormat("<rect x=\"%g\" y=\"%g\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#424242\"/>\n",
                   kLeft, kTop, frameW, frameH);
  svg += KplFormat("<text class=\"x-label\" x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                   kLeft + frameW / 2, bottom + 40, KplEscapeXml(labels.x).c_str());
  svg += KplFormat("<text class=\"y-label\" x=\"24\" y=\"%.1f\" text-anchor=\"middle\" "
                   "transform=\"rotate(-90 24 %.1f)\">%s</text>\n",
                   kTop + frameH / 2, kTop + frameH / 2, KplEscapeXml(labels.y).c_str());

  // Series: areas first, then lines, then markers; each label once in the legend.
  std::vector<std::string> listed;
  double legendY = kTop + 10;
  for (int pass = 0; pass < 3; ++pass) {
    for (const Series& s : series) {
      const int wanted = s.kind == Series::kArea ? 0 : s.kind == Series::kMarkers ? 2 : 1;
      if (wanted != pass) continue;
      std::string body;
      if (s.kind == Series::kMarkers) {
        for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
          if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i]) || s.x[i] == kHole) continue;
          body += KplFormat("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"%s\"/>\n", px(s.x[i]), py(s.y[i]),
                            s.color.c_str());
        }
      } else {
        std::string d;
        bool pen = false;
        for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
          if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i]) || s.x[i] == kHole) {
            pen = false;
            continue;
          }
          d += KplFormat("%s%.2f %.2f ", pen ? "L" : "M", px(s.x[i]), py(s.y[i]));
          pen = true;
        }
        if (d.empty()) continue;
        if (s.kind == Series::kArea) {
          body = KplFormat("<path d=\"%sZ\" fill=\"%s\" fill-opacity=\"0.35\" stroke=\"none\"/>\n", d.c_str(),
                           s.color.c_str());
        } else {
          body = KplFormat("<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s/>\n", d.c_str(),
                           s.color.c_str(), s.kind == Series::kDashed ? " stroke-dasharray=\"5 3\"" : "");
        }
      }
      svg += KplFormat("<g><title>%s</title>\n", s.label.c_str()) + body + "</g>\n";
      if (std::find(listed.begin(), listed.end(), s.label) != listed.end()) continue;
      listed.push_back(s.label);
      const double keyX = right + 14;
      svg += LegendKey(s, keyX, legendY) + KplFormat("<text class=\"legend\" x=\"%g\" y=\"%.1f\">%s</text>\n",
                                                      keyX + 24, legendY, s.label.c_str());
      legendY += 18;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace

GraphPicture DrawGraphText(const std::string& text, const GraphLabels& labels) {
  GraphPicture picture;
  Content content;
  picture.valid = ReadGraph(text, content, picture.errors);
  if (picture.valid) picture.svg = Svg(content, labels);
  return picture;
}

}  // namespace kplreport
