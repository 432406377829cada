// kplpredicted report VISIT.json -o REPORT.pdf|.svg|.html: the one-page
// report of a visit, with the curves of its reported effort when given.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KPLClassLibrary/KPLRegistry.h"
#include "KPLClassLibrary/KplGlobal.h"
#include "KPLDomainObjects/KPLPredSet.h"
#include "KPLDomainObjects/KPLVariablesCollection.h"
#include "KPLJobs/VisitReport.h"
#include "KPLJobs/VisitRows.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"
#include "KPLPredicted/KPLPredicted.h"
#include "KPLReport/ReportDocument.h"
#include "KPLSqliteStore/KPLSqliteStore.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "tools/kplpredicted/VisitLoad.h"

namespace kplcli {

using kpljobs::AskedFor;
using kpljobs::Collect;
using kpljobs::MeasuredTests;
using kpljobs::Row;
namespace {

using kplreport::ReportContent;

struct ReportOptions {
  std::string visitFile;
  std::vector<std::string> efforts;
  std::string store;
  std::string settings;
  std::string output;
};

// The calculator's messages, each once.
class OncePrompt final : public kpl::platform::Prompt {
 public:
  kpl::platform::PromptAnswer Ask(const kpl::platform::PromptRequest& request) override {
    if (said_.insert(request.text).second) Say(request.text);
    return request.defaultAnswer;
  }

 private:
  std::set<std::string> said_;
};

int Report(const ReportOptions& o) {
  if (!kplreport::ReportDocument::FormatOf(o.output)) {
    Say("cannot tell the format of " + o.output + ": end the name with .pdf, .svg or .html; nothing was written");
    return 1;
  }
  const std::string nothing = "nothing was written";
  LoadedVisit loaded;
  if (!LoadVisit(o.settings, o.store, o.visitFile, nothing, loaded)) return 1;
  KPLRegistry& settings = loaded.settings;
  KPLSqliteStore& store = loaded.store;
  const std::unique_ptr<VisitDocument>& doc = loaded.doc;
  const auto storeFailed = [&](const char* what, KPLDataStore::DS_LOAD_RETURN result) {
    return StoreFailed(loaded, what, result, nothing);
  };
  const std::string setName = doc->visit.PfSetName();
  const std::set<std::int32_t> measuredTests = MeasuredTests(doc->visit);

  const KPLDataStore::ReadSnapshot snapshot(store);
  if (snapshot.Result() != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted sets", snapshot.Result());
  MeasuredChecks measuredChecks;
  if (!CheckMeasured(loaded, o.visitFile, nothing, measuredChecks)) return 1;

  const auto prompt = std::make_shared<OncePrompt>();
  const kpl::platform::ScopedInstall<kpl::platform::Prompt> installed(prompt);
  CKPLPredictedDll entry;
  KPLCalculationNotes notes;
  if (const auto result = entry.Calculate(&store, &settings, &doc->visit, CKPLPredictedDll::PRED_PF, &notes);
      result != CKPLPredictedDll::PRED_COMPUTED) {
    if (result == CKPLPredictedDll::PRED_UNKNOWN_SET) {
      prompt->Ask({KplFormat("Unknown Predicted Set: %s.", setName.c_str())});
      std::vector<std::string> sets;
      if (store.LoadSetNames(&sets, false) == KPLDataStore::DS_LOAD_OK) Say(SetChoices(setName, sets, false));
    }
    Say("nothing was calculated; nothing was written");
    return 1;
  }
  KPLVariablesCollection variables;
  variables.variableSet = KPLVariablesCollection::kPFVariables;
  if (const auto r = store.Load(&variables, 1); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the PF variables", r);
  KPLPredSet set;
  set.name = setName;
  if (const auto r = store.Load(&set); r != KPLDataStore::DS_LOAD_OK) return storeFailed("the predicted set", r);
  const std::vector<Row> rows =
      Collect(doc->visit, variables, AskedFor(set), measuredChecks.Ranges(), notes, measuredTests, false);

  ReportContent content = kpljobs::VisitReportContent(*doc, set, rows);
  bool incomplete = false;
  for (const auto& test : content.tests)
    for (const auto& note : test.notes)
      if (note.find(": no predicted value: ") != std::string::npos) {
        Say(note);
        incomplete = true;
      }
  if (content.tests.empty()) Say("the visit " + o.visitFile + " has no measured values: the report shows none");
  if (!o.efforts.empty()) {
    bool failed = false;
    content.curves = kpljobs::ReportedCurves(o.efforts, doc->visit.age, content.quality, failed, Say);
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
  command->add_option("--store", o->store, "Store file (default: " + DefaultStorePath() + ")");
  command->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  command->add_option("-o,--output", o->output, "The report file: .pdf, .svg or .html")->required();
  command->callback([o] { SetExitStatus(Report(*o)); });
  SetExample(*command, "kplpredicted report data/examples/adult-male.json --efforts data/examples/curves/forced-expiration.csv -o report.pdf");
}

}  // namespace kplcli
