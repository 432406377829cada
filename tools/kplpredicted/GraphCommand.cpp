// kplpredicted graph FILE.txt --svg OUT.svg: draws a graph text as an SVG
// picture (GraphSvg.h).
#include <cstdio>
#include <memory>
#include <string>

#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "tools/kplpredicted/GraphSvg.h"
#include "tools/kplpredicted/ReportCollector.h"

namespace kplcli {
namespace {

struct GraphOptions {
  std::string text;
  std::string svg;
};

void Draw(const GraphOptions& o) {
  std::string text;
  if (!ReadFileBytes(o.text, text)) {
    std::fprintf(stderr, "kplpredicted: cannot read %s\n", o.text.c_str());
    SetExitStatus(1);
    return;
  }
  GraphPicture picture;
  {
    const ReportCollector reports;
    picture = DrawGraphText(text, o.text.substr(o.text.find_last_of('/') + 1));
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
  SetExample(*command, "kplpredicted graph data/examples/graphs/flow-volume.txt --svg flow-volume.svg");
  command->callback([options] { Draw(*options); });
}

}  // namespace kplcli
