// ReportDocument: the report of a visit as a file: PDF or SVG drawn by
// ReportPage through cairo, or an HTML page holding that SVG inline with the
// patient, values and texts also as (escaped) text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "KPLReport/ReportContent.h"

namespace kplreport {

enum class ReportFormat { kPdf, kSvg, kHtml };

class ReportDocument {
 public:
  explicit ReportDocument(ReportContent content) : content_(std::move(content)) {}

  // The format a file name asks for by its extension (".pdf", ".svg",
  // ".html" or ".htm", any case); none for another.
  [[nodiscard]] static std::optional<ReportFormat> FormatOf(std::string_view path);

  // The file's bytes; empty, reported, when drawing failed.
  [[nodiscard]] std::string Render(ReportFormat format) const;

  // Renders in the format of `path` into a temporary file beside it, renamed
  // to `path` when complete: a failure leaves no partial file. False with
  // `error` set.
  [[nodiscard]] bool Write(const std::string& path, std::string& error) const;

  [[nodiscard]] const ReportContent& Content() const { return content_; }

 private:
  [[nodiscard]] std::string Html() const;

  ReportContent content_;
};

}  // namespace kplreport
