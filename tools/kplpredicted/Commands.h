// The subcommands of kplpredicted. Each Add function registers one command
// group on the application; its callbacks set the exit status through
// SetExitStatus and print their own errors to standard error.
#pragma once

#include <CLI/CLI.hpp>

#include "KPLJobs/StoreJobs.h"

namespace kplcli {

void SetExitStatus(int status);

void AddSettingsCommands(CLI::App& app);
void AddFormulaCommand(CLI::App& app);
void AddStoreCommands(CLI::App& app);
void AddCalculateCommand(CLI::App& app);
void AddPefCommand(CLI::App& app);
void AddSpirometryCommand(CLI::App& app);
void AddBlobCommands(CLI::App& app);
void AddGraphCommand(CLI::App& app);
void AddSetsCommands(CLI::App& app);
void AddBatchCommand(CLI::App& app);
void AddVariablesCommand(CLI::App& app);
void AddReportCommand(CLI::App& app);
void AddServeCommand(CLI::App& app);

// The store the commands use without --store: <data folder>/predicted.db.
using kpljobs::DefaultStorePath;
// The help of --store: a file or a server's connection string, and the
// default (the settings' shared database first, for commands that read the settings).
[[nodiscard]] std::string StoreOptionHelp(bool settings = true);

}  // namespace kplcli
