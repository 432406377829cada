#include "tools/kplpredicted/GraphSvg.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLClassLibrary/KplLine.h"
#include "KPLDomainObjects/KplGraph.h"

namespace kplcli {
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
  out.push_back({"lower limit", "#616161", lx, ly, Series::kDashed});
  out.push_back({"upper limit", "#616161", ux, uy, Series::kDashed});
}

// Reads the whole text; false when a reader failed or could not go on.
bool ReadGraph(const std::string& text, std::vector<Series>& series, std::vector<std::string>& errors) {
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
        if (ok != 0) AddRangeAreas(lx, ly, ux, uy, series);
      } else {
        graph.ReadPlotData(&plot.x, &plot.y);
      }
    } else if (command == 'N') {
      Series area{"area", "#81c784", {}, {}, Series::kArea};
      graph.ReadPolygonPoints(&area.x, &area.y);
      series.push_back(std::move(area));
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
      } else if (fvlSections == 0) {
        ok = graph.ReadFVLExpiratoryData(&a, &b, &c);
        label = "expiratory";
      } else {
        ok = graph.ReadFVLInspiratoryData(&a, &b, &c);
        label = "inspiratory";
      }
      if (ok == 0 && a.empty()) {
        errors.push_back(KplFormat("invalid flow-volume section at byte %zu", lineStart));
      }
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
  if (!plot.x.empty()) series.push_back(std::move(plot));
  if (!actual.x.empty()) series.push_back(std::move(actual));
  return true;
}

// One axis: the range drawn (the values' range with a margin), its ticks,
// and where a value falls on it. Halves keep every difference finite.
struct Axis {
  double low = 0.0;
  double high = 0.0;
  double step = 0.0;
  double firstTick = 0.0;  // in steps
  int ticks = 0;
  int digits = 6;  // significant digits that tell neighbouring ticks apart

  Axis(double smallest, double largest) {
    const double size = std::max(std::fabs(smallest), std::fabs(largest));
    const double half = largest / 2 - smallest / 2;
    // 5 % on each side; at least a billionth of the values' size, so that
    // the ticks of a narrow range far from 0 stay distinct doubles.
    const double pad = std::max({half > 0 ? 0.1 * half : std::max(1.0, 0.1 * size), 1e-9 * size, 1e-300});
    low = std::max(smallest - pad, -DBL_MAX);
    high = std::min(largest + pad, DBL_MAX);
    // A step of 1, 2 or 5 times a power of ten, for about six ticks.
    const double raw = (high / 2 - low / 2) / 3.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    step = 10.0 * power;
    for (const double m : {5.0, 2.0, 1.0}) {
      if (raw <= m * power) step = m * power;
    }
    // Counted in whole steps: adding the step to a value would stall below
    // the spacing of doubles and pile up rounding errors.
    firstTick = std::ceil(low / step);
    const double lastTick = std::floor(high / step);
    if (lastTick >= firstTick) ticks = static_cast<int>(std::min(lastTick - firstTick + 1.0, kMaxTicks));
    digits = std::clamp(static_cast<int>(std::ceil(std::log10(std::max(size / step, 1.0)))) + 2, 6, 17);
  }
  [[nodiscard]] double Tick(int i) const { return (firstTick + i) * step; }
  [[nodiscard]] double Fraction(double v) const { return (v / 2 - low / 2) / (high / 2 - low / 2); }

  static constexpr double kMaxTicks = 20.0;
};

std::string Number(double v, int digits) {
  std::string s = KplFormat("%.*g", digits, v);
  return s == "-0" ? "0" : s;
}

std::string Svg(const std::vector<Series>& series, const std::string& title) {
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
  const Axis xAxis(xMin, xMax);
  const Axis yAxis(yMin, yMax);

  constexpr double kWidth = 800, kHeight = 600, kLeft = 80, kRight = 160, kTop = 40, kBottom = 60;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  auto px = [&](double x) { return kLeft + xAxis.Fraction(x) * plotW; };
  auto py = [&](double y) { return kTop + (1.0 - yAxis.Fraction(y)) * plotH; };

  std::string svg = KplFormat(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      kWidth, kHeight, kWidth, kHeight);
  std::string escaped;
  for (char c : title) {
    if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else if (c == '&') escaped += "&amp;";
    else escaped += c;
  }
  svg += KplFormat("<text x=\"%g\" y=\"24\" font-size=\"15\">%s</text>\n", kLeft, escaped.c_str());

  // Grid, ticks and axes.
  for (int i = 0; i < xAxis.ticks; ++i) {
    const double x = xAxis.Tick(i);
    svg += KplFormat("<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\" stroke=\"#e0e0e0\"/>\n", px(x), kTop, px(x),
                     kTop + plotH);
    svg += KplFormat("<text x=\"%.1f\" y=\"%g\" text-anchor=\"middle\">%s</text>\n", px(x), kTop + plotH + 18,
                     Number(std::fabs(x) < xAxis.step * 1e-9 ? 0.0 : x, xAxis.digits).c_str());
  }
  for (int i = 0; i < yAxis.ticks; ++i) {
    const double y = yAxis.Tick(i);
    svg += KplFormat("<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"#e0e0e0\"/>\n", kLeft, py(y),
                     kLeft + plotW, py(y));
    svg += KplFormat("<text x=\"%g\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLeft - 6, py(y) + 4,
                     Number(std::fabs(y) < yAxis.step * 1e-9 ? 0.0 : y, yAxis.digits).c_str());
  }
  if (xAxis.low < 0 && xAxis.high > 0) {
    svg += KplFormat("<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\" stroke=\"#424242\"/>\n", px(0), kTop, px(0),
                     kTop + plotH);
  }
  if (yAxis.low < 0 && yAxis.high > 0) {
    svg += KplFormat("<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\" stroke=\"#424242\"/>\n", kLeft, py(0),
                     kLeft + plotW, py(0));
  }
  svg += KplFormat("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"#424242\"/>\n", kLeft,
                   kTop, plotW, plotH);
  svg += KplFormat("<text x=\"%g\" y=\"%g\" text-anchor=\"middle\">x</text>\n", kLeft + plotW / 2, kHeight - 16);
  svg += KplFormat("<text x=\"20\" y=\"%g\" text-anchor=\"middle\">y</text>\n", kTop + plotH / 2);

  // Series: areas first, then lines, then markers.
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
      svg += KplFormat("<rect x=\"%g\" y=\"%.1f\" width=\"14\" height=\"4\" fill=\"%s\"/>"
                       "<text x=\"%g\" y=\"%.1f\">%s</text>\n",
                       kLeft + plotW + 12, legendY - 4, s.color.c_str(), kLeft + plotW + 32, legendY,
                       s.label.c_str());
      legendY += 18;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace

GraphPicture DrawGraphText(const std::string& text, const std::string& title) {
  GraphPicture picture;
  std::vector<Series> series;
  picture.valid = ReadGraph(text, series, picture.errors);
  if (picture.valid) picture.svg = Svg(series, title);
  return picture;
}

}  // namespace kplcli
