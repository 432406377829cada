// What every command says on standard error, and how: one prefix
// ("kplpredicted: "), the system's reason for a file that cannot be read,
// and the nearest of the words the program knows for one it does not.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "KPLJobs/SetChoices.h"

namespace kplcli {

using kpljobs::DidYouMean;
using kpljobs::SetChoices;

// "kplpredicted: <text>" and a line end, on standard error.
void Say(const std::string& text);

// The whole of a file; false with the system's reason in `error`.
[[nodiscard]] bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

// An option's choices, taken in any case and passed on as written here.
[[nodiscard]] CLI::IsMember Choices(std::vector<std::string> choices);

// The message of a command line CLI11 refused: the unknown word named with
// the nearest command or option, the commands when none was given, else
// CLI11's `what` with the help to read.
[[nodiscard]] std::string CommandLineRefusal(const CLI::App& app, int argc, const char* const* argv,
                                             const std::string& what);

// Shown below a command's help: an example that runs as written from the
// source folder.
void SetExample(CLI::App& command, const std::string& example);

}  // namespace kplcli
