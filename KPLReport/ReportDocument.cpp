/*
 * Turns a visit's ReportContent into the bytes of a file and writes them. PDF and SVG come from
 * ReportPage drawing onto a cairo stream surface whose callback appends into a std::string. HTML
 * takes that SVG, drops its XML declaration, and follows it with the same content as escaped text.
 * Write picks the format from the extension, renders, and writes a temporary file beside the
 * target, which is moved over the target only when complete. An empty string stands for a failed
 * render throughout.
 */
#include "KPLReport/ReportDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLReport/ReportPage.h"

namespace kplreport {
namespace {

constexpr const char* kModule = "KPLReport/ReportDocument";

// cairo's write callback. The closure is the std::string given at surface creation, and chunks are
// appended in order. It never reports failure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The page drawn on a PDF or SVG surface writing into a text.
std::string Draw(const ReportContent& content, ReportFormat format) {
  // The surface writes into `bytes` until it is finished, so the text must outlive the surface and
  // is read only after cairo_surface_finish below.
  std::string bytes;
  cairo_surface_t* surface =
      format == ReportFormat::kPdf
          ? cairo_pdf_surface_create_for_stream(Append, &bytes, ReportPage::kWidth, ReportPage::kHeight)
          : cairo_svg_surface_create_for_stream(Append, &bytes, ReportPage::kWidth, ReportPage::kHeight);
  if (format == ReportFormat::kPdf) {
    // Metadata exists only for PDF. The title is cleaned first, so control characters and broken
    // UTF-8 don't reach it.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, ReportPage::CleanText(content.title).c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kplpredicted");
  } else {
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
  }
  cairo_t* cr = cairo_create(surface);
  const bool drawn = ReportPage(content).Draw(cr);
  // The page is shown and the surface finished before the status is read: finishing flushes the
  // last output through Append, and errors met while writing show only then.
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // ReportPage::Draw reports its own failures, so only a finishing error is reported here.
  if (!drawn) return "";
  if (status != CAIRO_STATUS_SUCCESS) {
    KPL_REPORT(kModule, std::string("cannot finish the report: ") + cairo_status_to_string(status));
    return "";
  }
  return bytes;
}

// Case-blind suffix test: "Visit.PDF" ends with ".pdf". A text shorter than the suffix never
// matches.
bool EndsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return KplEqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

std::optional<ReportFormat> ReportDocument::FormatOf(std::string_view path) {
  if (EndsWith(path, ".pdf")) return ReportFormat::kPdf;
  if (EndsWith(path, ".svg")) return ReportFormat::kSvg;
  if (EndsWith(path, ".html") || EndsWith(path, ".htm")) return ReportFormat::kHtml;
  return std::nullopt;
}

std::string ReportDocument::Render(ReportFormat format) const {
  if (format == ReportFormat::kHtml) return Html();
  return Draw(content_, format);
}

std::string ReportDocument::Html() const {
  std::string svg = Draw(content_, ReportFormat::kSvg);
  if (svg.empty()) return "";
  // Inline, the picture needs no XML declaration.
  if (svg.rfind("<?xml", 0) == 0) svg.erase(0, svg.find('\n') + 1);
  // Every content string is cleaned as on the page, then escaped for XML, so the text matches what
  // the picture shows.
  const auto text = [](const std::string& t) { return KplEscapeXml(ReportPage::CleanText(t)); };
  const ReportContent& c = content_;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + text(c.title);
  // Each non-empty "Name" entry is appended to the title, so two such entries give two suffixes.
  for (const auto& [label, value] : c.patient)
    if (label == "Name" && !value.empty()) html += ": " + text(value);
  html +=
      "</title>\n<style>\n"
      "body { margin: 0; background: #e8e8ea; font-family: 'DejaVu Sans', sans-serif; font-size: 10pt; }\n"
      "figure { margin: 16px auto; width: 595pt; background: white; box-shadow: 0 1px 4px #888; }\n"
      "figure svg { display: block; width: 100%; height: auto; }\n"
      "section { margin: 16px auto; width: 595pt; }\n"
      "table { border-collapse: collapse; } td, th { padding: 1px 6px; text-align: right; }\n"
      "td:first-child, th:first-child { text-align: left; }\n"
      "</style>\n</head>\n<body>\n<figure aria-label=\"" + text(c.title) + "\">\n" + svg + "</figure>\n";
  // The same content as text: for search, copy and screen readers.
  html += "<section>\n<details>\n<summary>The report as text</summary>\n<p>" + text(c.visit) + "</p>\n<dl>\n";
  for (const auto& [label, value] : c.patient) html += "<dt>" + text(label) + "</dt><dd>" + text(value) + "</dd>\n";
  html += "<dt>Predicted set</dt><dd>" + text(c.predictedSet) + "</dd>\n";
  for (const std::string& r : c.references) html += "<dd>" + text(r) + "</dd>\n";
  html += "</dl>\n";
  for (const ReportTest& t : c.tests) {
    html += "<h2>" + text(t.title) +
            "</h2>\n<table>\n<tr><th>Name</th><th>Unit</th><th>Measured</th><th>Predicted</th><th>LLN</th>"
            "<th>ULN</th><th>z</th><th>%Pred</th></tr>\n";
    for (const ReportValue& v : t.values) {
      // Numbers go through ReportPage::Number as on the page. Absent or non-finite values become
      // empty cells, z gets 2 decimals and %Pred 0. The asterisk marks an extrapolated predicted
      // value.
      html += "<tr><td>" + text(v.name) + "</td><td>" + text(v.unit) + "</td><td>" +
              ReportPage::Number(v.measured, v.decimals) + "</td><td>" + ReportPage::Number(v.predicted, v.decimals) +
              (v.extrapolated ? "*" : "") + "</td><td>" + ReportPage::Number(v.lln, v.decimals) + "</td><td>" +
              ReportPage::Number(v.uln, v.decimals) + "</td><td>" + ReportPage::Number(v.zScore, 2) + "</td><td>" +
              ReportPage::Number(v.percentPredicted, 0) + "</td></tr>\n";
    }
    html += "</table>\n";
    for (const std::string& n : t.notes) html += "<p>" + text(n) + "</p>\n";
  }
  const auto block = [&](const char* heading, const std::vector<std::string>& lines) {
    html += std::string("<h2>") + heading + "</h2>\n";
    // With no lines the heading is followed by "Not assessed", as the page does.
    if (lines.empty()) html += "<p>Not assessed</p>\n";
    for (const std::string& l : lines) html += "<p>" + text(l) + "</p>\n";
  };
  block("Quality", c.quality);
  block("Interpretation", c.interpretation);
  html += "<p>" + text(c.footer) + "</p>\n</details>\n</section>\n</body>\n</html>\n";
  return html;
}

bool ReportDocument::Write(const std::string& path, std::string& error) const {
  const std::optional<ReportFormat> format = FormatOf(path);
  if (!format) {
    error = "cannot tell the format of " + path + ": end the name with .pdf, .svg or .html";
    return false;
  }
  const std::string bytes = Render(*format);
  if (bytes.empty()) {
    error = "cannot draw the report " + path;
    return false;
  }
  // The whole file goes to a temporary path beside `path`, so `path` is not touched until the move
  // below.
  const std::string temporary = kpl::platform::SiblingTemporaryPath(path);
  kpl::platform::BufferedFile file;
  if (!file.Open(temporary, {.write = true, .create = true, .truncate = true})) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = file.Write(bytes) && file.Flush();
  // errno is kept right after writing because Close may change it. When writing succeeded but
  // closing failed, the later errno is reported instead.
  const int writeError = errno;
  const bool closed = file.Close();
  if (!written || !closed) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
    (void)kpl::platform::RemoveFile(temporary);
    return false;
  }
  std::string why;
  if (!kpl::platform::MoveFileOver(temporary, path, why)) {
    error = "cannot write " + path + ": " + why;
    (void)kpl::platform::RemoveFile(temporary);
    return false;
  }
  return true;
}

}  // namespace kplreport
