// kplpredicted calculate VISIT.json: the main job.
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "KPLJobs/VisitCalculation.h"
#include "KPLJobs/VisitText.h"
#include "tools/kplpredicted/CliSettings.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"
#include "tools/kplpredicted/VisitLoad.h"

namespace kplcli {

namespace {

struct CalculateOptions {
  std::string visitFile;
  std::string type;  // pf, gx or both; empty: by the visit
  std::string store;
  std::string settings;
  bool json = false;
  bool all = false;
  bool wide = false;
};

int Calculate(const CalculateOptions& o) {
  LoadedVisit loaded;
  if (!LoadVisit(o.settings, o.store, o.visitFile, "nothing was calculated", loaded)) return 1;
  const auto result = kpljobs::CalculateVisit(loaded, o.visitFile, o.type, o.all, Say);
  if (!result) return 1;
  if (o.json) {
    // A text that is not UTF-8 (from a table file, say) cannot make the JSON invalid.
    const auto text = kpljobs::ResultJson(*result).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    return result->incomplete ? 1 : 0;
  }
  const std::string text = kpljobs::VisitResultText(*result, o.wide);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return result->incomplete ? 1 : 0;
}

}  // namespace

void AddCalculateCommand(CLI::App& app) {
  auto o = std::make_shared<CalculateOptions>();
  auto* calc = app.add_subcommand("calculate", "Compute the predicted values and SDs of a visit");
  calc->add_option("VISIT", o->visitFile, "Visit JSON file (see data/examples)")->required();
  calc->add_option("--type", o->type, "pf, gx or both (default: pf, both when the visit names a gxPredSetName)")
      ->transform(Choices({"pf", "gx", "both"}));
  calc->add_option("--store", o->store, StoreOptionHelp());
  calc->add_option("--settings", o->settings, "Settings file (default: " + DefaultSettingsPath() + ")");
  calc->add_flag("--json", o->json, "Print JSON");
  calc->add_flag("--all", o->all,
                 "List every variable of every test, also those the visit has no efforts of and those the set "
                 "gives no value; without --type, the GX values too");
  calc->add_flag("--wide", o->wide, "Also show the variable number, SD, ULN, z method (By), Range and Note");
  calc->callback([o] { SetExitStatus(Calculate(*o)); });
  SetExample(*calc, "kplpredicted calculate data/examples/adult-male.json");
}

}  // namespace kplcli
