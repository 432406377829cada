// ReportPage: the one-page report of a visit (A4 portrait), drawn with cairo
// on any surface: the same drawing makes the PDF, the SVG and the picture in
// the HTML page. Top to bottom: title and visit, patient, predicted set and
// its reference equations, a table per test with the z-score chart beside
// it, the reported effort's volume-time and flow-volume curves, the quality
// grades, the interpretation, a footer. Values that do not fit the page are
// left out with a line saying how many.
#pragma once

#include <string>
#include <vector>

#include "KPLReport/ReportContent.h"

typedef struct _cairo cairo_t;

namespace kplreport {

class ReportPage {
 public:
  // A4 in points (1/72 in).
  static constexpr double kWidth = 595.28;
  static constexpr double kHeight = 841.89;
  // The z-score chart's scale.
  static constexpr double kChartLowest = -5.0;
  static constexpr double kChartHighest = 3.0;
  static constexpr double kLlnZ = -1.645;

  explicit ReportPage(const ReportContent& content) : content_(content) {}

  // Draws the page on `cr`, whose user space is the page in points. False,
  // reported, when cairo failed.
  [[nodiscard]] bool Draw(cairo_t* cr) const;

  // A text cairo can show: invalid UTF-8 and control characters become '?'
  // and ' '.
  [[nodiscard]] static std::string CleanText(const std::string& text);
  // "%.*f" of the value; "" without one.
  [[nodiscard]] static std::string Number(const std::optional<double>& value, int decimals);

 private:
  const ReportContent& content_;
};

}  // namespace kplreport
