/*
 * Builds the spirometry plot as SVG text: a volume-time panel and a flow-volume panel side by
 * side, with one legend row per curve below them. SpirometryPlotSvg first scans every curve to
 * size both panels, then Axes draws each panel's frame and grid, and Polyline draws each curve
 * through the panel's X and Y mapping. Time counts from each effort's time zero, and volume from
 * the first expiration sample.
 */
#include "KPLReport/SpirometryPlot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLReport/PlotPanel.h"

namespace kplreport {
namespace {

// Picked by curve index and reused from the start once there are more than seven curves.
constexpr const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2"};

using Panel = PlotPanel;

// A step of 1, 2 or 5 × 10^k giving about `intervals` intervals.
double NiceStep(double span, double intervals) {
  // Example: span 6.3 over 5 intervals gives raw 1.26 and power 1; 1 is below 1.26, so the step is
  // 2. The final 10 × power is reached only when raw lies above 5 × power; raw 7 gives 10.
  const double raw = span / intervals;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

// A file's name without its folders; where two files share a name, as many
// folders as tell them apart.
std::vector<std::string> LegendNames(const std::vector<PlotCurve>& curves) {
  // The last `parts` slash-separated pieces of a path, or the whole path when it has fewer. For
  // "a/b/run.csv", 1 gives "run.csv" and 2 gives "b/run.csv".
  auto tail = [](const std::string& path, int parts) {
    std::size_t cut = path.size();
    for (int i = 0; i < parts; ++i) {
      if (cut == 0) return path;
      cut = path.find_last_of('/', cut - 1);
      if (cut == std::string::npos) return path;
    }
    return path.substr(cut + 1);
  };
  std::vector<std::string> names;
  for (const PlotCurve& c : curves) {
    std::string name;
    // Adds one folder at a time until no other label ends the same way, or until the name is the
    // whole label. "x/run.csv" and "y/run.csv" clash at one part, so both keep their full labels.
    // Identical labels do not count as clashing, so they share one short name.
    for (int parts = 1;; ++parts) {
      name = tail(c.label, parts);
      if (name == c.label) break;
      const bool shared = std::any_of(curves.begin(), curves.end(), [&](const PlotCurve& other) {
        return other.label != c.label && tail(other.label, parts) == name;
      });
      if (!shared) break;
    }
    names.push_back(name);
  }
  return names;
}

// The panel's frame, grid, labelled ticks and names, as a group `id`.
void Axes(std::ostringstream& svg, const Panel& p, const char* id, const char* title, const char* xLabel,
          const char* yLabel) {
  svg << "<g id='" << id << "'>\n";
  svg << KplFormat("<rect x='%.1f' y='%.1f' width='%.1f' height='%.1f' fill='none' stroke='#444'/>\n", p.left, p.top,
                   p.width, p.height);
  const double xs = p.xStep;
  // Ticks counted in whole steps: adding the step would pile up rounding errors.
  for (double k = std::ceil(p.x0 / xs), x = k * xs; x <= p.x1 + 1e-9; x = ++k * xs) {
    svg << KplFormat("<line x1='%.1f' y1='%.1f' x2='%.1f' y2='%.1f' stroke='#ddd'/>\n", p.X(x), p.top, p.X(x),
                     p.top + p.height);
    // Rounding to the step drops rounding noise from the label, and adding 0.0 turns -0.0 into 0,
    // so "%g" never prints "-0".
    svg << KplFormat("<text class='x-tick' x='%.1f' y='%.1f' font-size='11' text-anchor='middle'>%g</text>\n",
                     p.X(x), p.top + p.height + 14, std::round(x / xs) * xs + 0.0);
  }
  const double ys = p.yStep;
  for (double k = std::ceil(p.y0 / ys), y = k * ys; y <= p.y1 + 1e-9; y = ++k * ys) {
    svg << KplFormat("<line x1='%.1f' y1='%.1f' x2='%.1f' y2='%.1f' stroke='%s'/>\n", p.left, p.Y(y),
                     p.left + p.width, p.Y(y), std::fabs(y) < ys / 2 ? "#888" : "#ddd");
    svg << KplFormat("<text class='y-tick' x='%.1f' y='%.1f' font-size='11' text-anchor='end'>%g</text>\n",
                     p.left - 4, p.Y(y) + 4,
                     std::round(y / ys) * ys + 0.0);
  }
  svg << KplFormat("<text class='title' x='%.1f' y='%.1f' font-size='14' text-anchor='middle'>%s</text>\n",
                   p.left + p.width / 2, p.top - 10, title);
  svg << KplFormat("<text class='x-label' x='%.1f' y='%.1f' font-size='12' text-anchor='middle'>%s</text>\n",
                   p.left + p.width / 2, p.top + p.height + 32, xLabel);
  svg << KplFormat(
      "<text class='y-label' x='%.1f' y='%.1f' font-size='12' text-anchor='middle' "
      "transform='rotate(-90 %.1f %.1f)'>%s</text>\n",
      p.left - 38, p.top + p.height / 2, p.left - 38, p.top + p.height / 2, yLabel);
  svg << "</g>\n";
}

// Shifts each sample by xShift and yShift, then clamps it to the panel's range, so points outside
// it sit on the frame. y is read at x's positions, so it must be at least as long as x. Example:
// 5000 samples give a step of 2, which writes 2500 points.
void Polyline(std::ostringstream& svg, const Panel& p, const std::vector<double>& x, const std::vector<double>& y,
              double xShift, double yShift, const char* colour, bool best) {
  if (x.empty()) return;
  svg << "<polyline fill='none' stroke='" << colour << "' stroke-width='" << (best ? "2.5" : "1.2") << "' points='";
  // At most ~2000 points per curve keeps the file small.
  const std::size_t step = std::max<std::size_t>(1, x.size() / 2000);
  for (std::size_t i = 0; i < x.size(); i += step) {
    svg << KplFormat("%.1f,%.1f ", p.X(std::clamp(x[i] - xShift, p.x0, p.x1)),
                     p.Y(std::clamp(y[i] - yShift, p.y0, p.y1)));
  }
  svg << "'/>\n";
}

}  // namespace

std::string SpirometryPlotSvg(const std::vector<PlotCurve>& curves) {
  // The ranges start at 1 s, 1 L, 1 L/s and -1 L/s, so flat curves, or no curves, still give
  // nonzero spans.
  double tMax = 1.0;
  double vMax = 1.0;
  double fMax = 1.0;
  double fMin = -1.0;
  for (const PlotCurve& c : curves) {
    const auto& e = *c.expiration;
    // Time zero lies FET seconds before the last expiration sample, so the span after it is the
    // FET. Every curve needs its expiration, inspiration and effort set, and at least one
    // expiration sample.
    const double t0 = e.t.back() - c.effort->GetVariable(KPLFVCEffort::kFET);
    tMax = std::max(tMax, e.t.back() - t0);
    for (const double v : e.v) vMax = std::max(vMax, v - e.v.front());
    for (const double f : e.f) fMax = std::max(fMax, f);
    for (const double v : c.inspiration->v) vMax = std::max(vMax, v - e.v.front());
    for (const double f : c.inspiration->f) fMin = std::min(fMin, f);
  }
  const double vTop = vMax * 1.05;
  const double vStep = NiceStep(vTop, 5.0);
  const double tTop = std::ceil(tMax);
  const Panel volumeTime{70, 50, 480, 360, -0.5, tTop, 0.0, std::ceil(vTop / vStep) * vStep,
                         NiceStep(tTop + 0.5, 5.0), vStep};
  // Flow-volume: 1 L of volume as long as 2 L/s of flow, within the panel's
  // room. A flow tick every 2s L/s and a volume tick every s L keep the grid
  // square; the flow range starts and ends at a tick, below 0 as above.
  const double s = std::max(vStep, NiceStep(fMax * 1.05 - fMin * 1.05, 8.0) / 2);
  Panel flowVolume{650, 50, 420, 360, 0.0, std::ceil(vTop / s) * s, std::floor(fMin * 1.05 / (2 * s)) * 2 * s,
                   std::ceil(fMax * 1.05 / (2 * s)) * 2 * s, s, 2 * s};
  // Continuing the example, 420 / 6 = 70 and 2 × 360 / 20 = 36 pixels per litre. The smaller wins,
  // so the panel shrinks to 216 by 360 and 1 L stays as long as 2 L/s.
  const double pixelsPerLitre = std::min(flowVolume.width / (flowVolume.x1 - flowVolume.x0),
                                         2 * flowVolume.height / (flowVolume.y1 - flowVolume.y0));
  flowVolume.width = pixelsPerLitre * (flowVolume.x1 - flowVolume.x0);
  flowVolume.height = pixelsPerLitre / 2 * (flowVolume.y1 - flowVolume.y0);
  const std::vector<std::string> names = LegendNames(curves);
  std::ostringstream svg;
  svg << "<?xml version='1.0' encoding='UTF-8'?>\n"
         "<svg xmlns='http://www.w3.org/2000/svg' width='1120' height='"
      << 480 + 18 * curves.size() << "' font-family='sans-serif'>\n<rect width='100%' height='100%' fill='white'/>\n";
  Axes(svg, volumeTime, "volume-time", "Volume-time", "Time from time zero (s)", "Volume (L)");
  Axes(svg, flowVolume, "flow-volume", "Flow-volume", "Volume (L)", "Flow (L/s)");
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const PlotCurve& c = curves[i];
    const char* colour = kColours[i % std::size(kColours)];
    const auto& e = *c.expiration;
    const double t0 = e.t.back() - c.effort->GetVariable(KPLFVCEffort::kFET);
    Polyline(svg, volumeTime, e.t, e.v, t0, e.v.front(), colour, c.best);
    Polyline(svg, flowVolume, e.v, e.f, e.v.front(), 0.0, colour, c.best);
    const auto& in = *c.inspiration;
    Polyline(svg, flowVolume, in.v, in.f, e.v.front(), 0.0, colour, c.best);
    svg << KplFormat("<line x1='70' y1='%zu' x2='100' y2='%zu' stroke='%s' stroke-width='%s'/>\n", 470 + 18 * i,
                     470 + 18 * i, colour, c.best ? "2.5" : "1.2");
    svg << KplFormat("<text class='legend' x='108' y='%zu' font-size='12'>%s%s</text>\n", 474 + 18 * i,
                     KplEscapeXml(names[i]).c_str(), c.best ? " (best: largest FVC + FEV1)" : "");
  }
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace kplreport
