// kplpredicted report VISIT.json -o REPORT.pdf|.svg|.html: the one-page
// report of a visit, with the curves of its reported effort when given.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KPLJobs/VisitReport.h"
#include "KPLReport/ReportDocument.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "tools/kplpredicted/VisitLoad.h"

namespace kplcli {

namespace {

using kplreport::ReportContent;

struct ReportOptions {
  std::string visitFile;
  std::vector<std::string> efforts;
  std::string store;
  std::string settings;
  std::string output;
};

int Report(const ReportOptions& o) {
  if (!kplreport::ReportDocument::FormatOf(o.output)) {
    Say("cannot tell the format of " + o.output + ": end the name with .pdf, .svg or .html; nothing was written");
    return 1;
  }
  const std::string nothing = "nothing was written";
  LoadedVisit loaded;
  if (!LoadVisit(o.settings, o.store, o.visitFile, nothing, loaded)) return 1;
  bool incomplete = false;
  auto computed = kpljobs::ComputeVisitReport(loaded, o.visitFile, nothing, Say, incomplete);
  if (!computed) return 1;
  ReportContent content = std::move(*computed);
  if (!o.efforts.empty()) {
    bool failed = false;
    content.curves = kpljobs::ReportedCurves(o.efforts, loaded.doc->visit.age, content.quality, failed, Say);
    if (failed) {
      Say("nothing was written");
      return 1;
    }
  }

  std::string error;
  if (!kplreport::ReportDocument(std::move(content)).Write(o.output, error)) {
    Say(error + "; nothing was written");
    return 1;
  }
  return incomplete ? 1 : 0;
}

}  // namespace

void AddReportCommand(CLI::App& app) {
  auto o = std::make_shared<ReportOptions>();
  auto* command = app.add_subcommand(
      "report", "Write the one-page report of a visit (PDF, SVG or HTML): values, z-score chart and curves");
  command->add_option("VISIT", o->visitFile, "Visit JSON file (see data/examples)")->required();
  command->add_option("--efforts", o->efforts,
                      "FVC efforts (curve blob or CSV, as for spirometry): the curves of the reported effort");
  command->add_option("--store", o->store, StoreOptionHelp());
  command->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  command->add_option("-o,--output", o->output, "The report file: .pdf, .svg or .html")->required();
  command->callback([o] { SetExitStatus(Report(*o)); });
  SetExample(*command, "kplpredicted report data/examples/adult-male.json --efforts data/examples/curves/forced-expiration.csv -o report.pdf");
}

}  // namespace kplcli
