// A graph's panel: data coordinates mapped onto its rectangle of the
// drawing (y upwards), with a tick every xStep and yStep.
#pragma once

namespace kplreport {

struct PlotPanel {
  double left, top, width, height;
  double x0, x1, y0, y1;
  double xStep, yStep;
  [[nodiscard]] double X(double x) const { return left + (x - x0) / (x1 - x0) * width; }
  [[nodiscard]] double Y(double y) const { return top + height - (y - y0) / (y1 - y0) * height; }
};

}  // namespace kplreport
