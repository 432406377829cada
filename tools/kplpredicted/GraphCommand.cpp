// kplpredicted graph FILE.txt --svg OUT.svg: draws a graph text as an SVG
// picture (GraphSvg.h).
#include <cstdio>
#include <memory>
#include <string>

#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "KPLReport/GraphSvg.h"
#include "tools/kplpredicted/ReportCollector.h"

namespace kplcli {

using kplreport::DrawGraphText;
using kplreport::GraphLabels;
using kplreport::GraphPicture;
namespace {

struct GraphOptions {
  std::string text;
  std::string svg;
  GraphLabels labels;
};

// The number of the first line that ends with LF alone and has another line
// after it (0 when none): the reader would take the next line as part of it.
int LoneLineFeed(const std::string& text) {
  int line = 1;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (i == 0 || text[i - 1] != '\r') return line;
    ++line;
  }
  return 0;
}

void Draw(const GraphOptions& o) {
  std::string text;
  if (!ReadFileBytes(o.text, text)) {
    std::fprintf(stderr, "kplpredicted: cannot read %s\n", o.text.c_str());
    SetExitStatus(1);
    return;
  }
  if (const int line = LoneLineFeed(text); line != 0) {
    std::fprintf(stderr,
                 "kplpredicted: %s: line %d ends with LF alone, so the next would be read as part of it; the lines "
                 "of a graph text end with CR LF (convert with: sed -i 's/$/\\r/' %s); nothing written\n",
                 o.text.c_str(), line, o.text.c_str());
    SetExitStatus(1);
    return;
  }
  GraphPicture picture;
  {
    const ReportCollector reports;
    picture = DrawGraphText(text, o.labels);
    for (const std::string& error : picture.errors) std::fprintf(stderr, "kplpredicted: %s\n", error.c_str());
    if (reports.PrintAll() || !picture.valid) {
      std::fprintf(stderr, "kplpredicted: %s is not a valid graph text; nothing written\n", o.text.c_str());
      SetExitStatus(1);
      return;
    }
  }
  if (picture.svg.empty()) {
    std::fprintf(stderr, "kplpredicted: %s has no points to draw\n", o.text.c_str());
    SetExitStatus(1);
    return;
  }
  if (!WriteFileBytes(o.svg, picture.svg)) {
    std::fprintf(stderr, "kplpredicted: cannot write %s\n", o.svg.c_str());
    SetExitStatus(1);
  }
}

}  // namespace

void AddGraphCommand(CLI::App& app) {
  auto options = std::make_shared<GraphOptions>();
  auto* command = app.add_subcommand("graph", "Draw a graph command text as an SVG picture");
  command->add_option("FILE", options->text, "the graph text")->required();
  command->add_option("--svg", options->svg, "the SVG file to write")->required();
  command->add_option("--title", options->labels.title, "the title (default: says what the text holds)");
  command->add_option("--x-label", options->labels.x,
                      "the horizontal axis with its unit, e.g. \"Time (s)\" (flow-volume: Volume (L))");
  command->add_option("--y-label", options->labels.y,
                      "the vertical axis with its unit, e.g. \"Flow (L/s)\" (flow-volume: Flow (L/s))");
  SetExample(*command, "kplpredicted graph data/examples/graphs/flow-volume.txt --svg flow-volume.svg");
  command->callback([options] { Draw(*options); });
}

}  // namespace kplcli
