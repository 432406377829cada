// kplpredicted spirometry EFFORT...: computes each FVC effort, then the best
// values and the reproducibility of all of them taken as one stage.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLJobs/SpirometryCodes.h"
#include "KPLJobs/SpirometrySession.h"
#include "KPLPlatform/FileSystem.h"
#include "KPLReport/SpirometryPlot.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {

using kpljobs::BestValue;
using kpljobs::CodeText;
using kpljobs::CriterionUnit;
using kpljobs::EffortResult;
using kpljobs::IsMissing;
using kpljobs::kNoBestPef;
using kpljobs::Shortfalls;
using kpljobs::SpirometrySession;
using kpl::platform::WriteFileBytes;
namespace {

// An unset `age` is passed on as an empty optional. An empty `plot` means no SVG file is written.
struct SpirometryOptions {
  std::vector<std::string> efforts;
  std::optional<double> age;
  bool json = false;
  std::string plot;
};

// If computing fails, RunSpirometry stops with status 1. If only the plot cannot be written, it
// still prints the results. It sets status 2 last when any effort is incomplete.
void RunSpirometry(const SpirometryOptions& options) {
  SpirometrySession s;
  // Say receives the messages produced while the efforts are computed.
  if (!kpljobs::ComputeSpirometry(options.efforts, options.age, Say, s)) {
    SetExitStatus(1);
    return;
  }
  if (!options.plot.empty() && !WriteFileBytes(options.plot, kplreport::SpirometryPlotSvg(kpljobs::PlotCurves(s)))) {
    Say("cannot write " + options.plot);
    SetExitStatus(1);
  }

  if (options.json) {
    // A file name that is not UTF-8 cannot make the JSON invalid.
    const auto text = kpljobs::SpirometryJson(s).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
  } else {
    const std::string text = kpljobs::SpirometryText(s);
    // Writes the text's bytes exactly as given, adding no newline of its own.
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  if (s.incomplete) SetExitStatus(2);
}

}  // namespace

void AddSpirometryCommand(CLI::App& app) {
  auto options = std::make_shared<SpirometryOptions>();
  CLI::App* command = app.add_subcommand("spirometry",
                                         "FVC efforts: spirometric variables, acceptability codes, best values, "
                                         "reproducibility and quality grades");
  command->add_option("EFFORT", options->efforts, "Curve blob (version 10) or CSV time_s,volume_l[,flow_l_s]")
      ->required();
  // CLI11 rejects ages outside 0 to 130 before RunSpirometry runs.
  command->add_option("--age", options->age, "Age in years (end-of-test limit: 3 s up to 10 years, else 6 s)")
      ->check(CLI::Range(0.0, 130.0));
  command->add_flag("--json", options->json, "Print JSON");
  SetExample(*command, "kplpredicted spirometry data/examples/fvc-acceptable.csv --age 45");
  command->add_option("--plot", options->plot, "Write the volume-time and flow-volume curves to an SVG file");
  command->callback([options] { RunSpirometry(*options); });
}

}  // namespace kplcli
