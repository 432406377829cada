// kplpredicted: the command-line face of the predicted-values library.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "KPLClassLibrary/KplGlobal.h"
#include "tools/kplpredicted/Commands.h"
#include "tools/kplpredicted/Messages.h"

namespace kplcli {
namespace {
int exitStatus = 0;
}  // namespace

void SetExitStatus(int status) {
  if (exitStatus == 0) exitStatus = status;
}

}  // namespace kplcli

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");  // numbers pass through text with '.' decimals

  CLI::App app{"kplpredicted: predicted values and measurement analysis for pulmonary-function and exercise tests"};
  app.set_version_flag("-V,--version", std::string("kplpredicted ") + kKplProductVersion);
  app.require_subcommand(1);

  kplcli::AddSettingsCommands(app);
  kplcli::AddFormulaCommand(app);
  kplcli::AddCalculateCommand(app);
  kplcli::AddPefCommand(app);
  kplcli::AddSpirometryCommand(app);
  kplcli::AddStoreCommands(app);
  kplcli::AddBlobCommands(app);
  kplcli::AddGraphCommand(app);
  kplcli::AddSetsCommands(app);
  kplcli::AddBatchCommand(app);
  kplcli::AddVariablesCommand(app);
  kplcli::AddReportCommand(app);
  kplcli::AddServeCommand(app);
  app.footer("\nExample:\n  kplpredicted calculate data/examples/adult-male.json\n"
             "'kplpredicted COMMAND --help' explains a command.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version are not failures; an unknown word is named with the nearest one known.
    if (e.get_exit_code() == 0) return app.exit(e);
    kplcli::Say(kplcli::CommandLineRefusal(app, argc, argv, e.what()));
    return e.get_exit_code();
  }
  // Output that never reached its file (a full disk, a closed pipe) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "kplpredicted: cannot write the output: %s\n", std::strerror(errno));
    return kplcli::exitStatus != 0 ? kplcli::exitStatus : 1;
  }
  return kplcli::exitStatus;
}
