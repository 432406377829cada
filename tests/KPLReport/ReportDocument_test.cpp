// The report's file formats, its text cleaning and escaping, and a page
// with more values than it holds.
#include "KPLReport/ReportDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "KPLReport/ReportPage.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using kplreport::ReportContent;
using kplreport::ReportDocument;
using kplreport::ReportFormat;
using kplreport::ReportPage;
using kpl::testing::RunProgram;
using kpl::testing::ShellQuote;
using kpl::testing::TempDir;

// FormatOf decides by the last extension alone, ignoring case. "R.PDF" gives PDF, and both ".htm"
// and ".html" give HTML. A path whose last extension is unknown gets no format, as with
// "r.pdf.txt" or "r.png". So do a bare "pdf" with no dot and an empty path.
TEST(ReportDocument, FormatComesFromTheExtension) {
  const struct {
    const char* path;
    std::optional<ReportFormat> format;
  } cases[] = {
      {"r.pdf", ReportFormat::kPdf},   {"R.PDF", ReportFormat::kPdf},   {"a/b.svg", ReportFormat::kSvg},
      {"r.html", ReportFormat::kHtml}, {"r.htm", ReportFormat::kHtml},  {"r.pdf.txt", std::nullopt},
      {"pdf", std::nullopt},           {"", std::nullopt},              {"r.png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportDocument::FormatOf(c.path), c.format) << c.path;
}

TEST(ReportPage, CleanTextKeepsUtf8AndReplacesWhatCairoRefuses) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Müller ≥ 1.645", "Müller ≥ 1.645"},
      {"a\tb\nc", "a b c"},
      {"bad \xff byte", "bad ? byte"},
      {"cut \xc3", "cut ?"},              // a sequence missing its end
      {"over \xc0\xaf", "over ??"},       // an overlong '/'
      {"half \xed\xa0\x80", "half ???"},  // a UTF-16 surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(ReportPage::CleanText(c.in), c.out) << c.in;
}

// Tricky puts <, >, & and quotes into every kind of text the report carries: title, patient field,
// set name, test name, value label, unit, note, quality and interpretation. Any text that escapes
// unescaped then shows up in the HTML.
ReportContent Tricky() {
  ReportContent c;
  c.title = "Report <b>";
  c.patient = {{"Name", "O'Brien & <Sons>"}};
  c.predictedSet = "Set \"x\"";
  c.tests = {{"Test <1>", {{"FEV1<", "L&", 2, 3.0, 3.5, 2.8, 4.2, -1.2, 86.0, false}}, {"note <n>"}}};
  c.quality = {"grade <A>"};
  c.interpretation = {"normal & fine"};
  return c;
}

TEST(ReportDocument, HtmlEscapesEveryText) {
  const std::string html = ReportDocument(Tricky()).Render(ReportFormat::kHtml);
  ASSERT_FALSE(html.empty());
  // Any raw fragment found in the output means some text went out unescaped. The escaped forms
  // checked below show that an apostrophe becomes &#39; and an ampersand becomes &amp;.
  for (const char* raw : {"<b>", "<Sons>", "<1>", "FEV1<", "L&<", "<n>", "<A>", "& fine", "\"x\""})
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  for (const char* escaped : {"O&#39;Brien &amp; &lt;Sons&gt;", "Test &lt;1&gt;", "grade &lt;A&gt;", "normal &amp; fine"})
    EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
  EXPECT_NE(html.find("<svg"), std::string::npos);
}

// Rows squeeze to fit; past the least row height the rest are left out, said.
TEST(ReportPage, ValuesBeyondThePageAreLeftOutWithALine) {
  // The PDF is read back as text through pdftotext, so the test is skipped where the shell cannot
  // find that program.
  if (RunProgram("command -v pdftotext >/dev/null").status != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is missing: scripts/bootstrap installs it";
  // With 30 values every row fits: "V29" appears and no note is written. With 90 values the last
  // row "V89" is missing and the note line appears in its place.
  for (const int count : {30, 90}) {
    SCOPED_TRACE(count);
    ReportContent c;
    c.tests.push_back({"Many", {}, {}});
    for (int i = 0; i < count; ++i)
      c.tests.back().values.push_back({"V" + std::to_string(i), "L", 2, 1.0 + i, 2.0, 1.5, 2.5, -0.5, 50.0, false});
    TempDir dir;
    std::string error;
    ASSERT_TRUE(ReportDocument(c).Write(dir.File("r.pdf"), error)) << error;
    const auto text = RunProgram("pdftotext -layout " + ShellQuote(dir.File("r.pdf")) + " -");
    // The leading newline and the trailing space make the match a whole label at the start of a
    // line. So "V2" cannot match inside "V29".
    const bool all = text.out.find("\nV" + std::to_string(count - 1) + " ") != std::string::npos;
    const bool said = text.out.find("more values do not fit on this page") != std::string::npos;
    EXPECT_EQ(all, count == 30) << text.out;
    EXPECT_EQ(said, count == 90) << text.out;
  }
}

}  // namespace
