#include "tools/kplpredicted/Messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "KPLClassLibrary/KplNearest.h"

namespace kplcli {
namespace {

// The long and short names of a command's options: "--json", "-o".
std::vector<std::string> OptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& n : option->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : option->get_snames()) names.push_back("-" + n);
  }
  return names;
}

std::vector<std::string> CommandNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : ", ") + w;
  return text;
}

}  // namespace

void Say(const std::string& text) { std::fprintf(stderr, "kplpredicted: %s\n", text.c_str()); }

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, n);
  if (std::ferror(file.get()) != 0) {
    // A folder opens but does not read.
    error = std::strerror(errno);
    return false;
  }
  return true;
}

CLI::IsMember Choices(std::vector<std::string> choices) { return CLI::IsMember(std::move(choices), CLI::ignore_case); }

std::string CommandLineRefusal(const CLI::App& app, int argc, const char* const* argv, const std::string& what) {
  const CLI::App* current = &app;
  std::string path = "kplpredicted";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() > 1 && arg[0] == '-') {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = current->get_option_no_throw(name);
      if (option == nullptr && current != &app) option = app.get_option_no_throw(name);
      if (option == nullptr && name != "-h" && name != "--help") {
        std::vector<std::string> known = OptionNames(*current);
        if (current == &app) known.push_back("--help");
        return "unknown option " + name + " of " + path + DidYouMean(name, known) + " (" + path +
               " --help lists the options)";
      }
      // The option's value is the next word unless written with '='.
      if (option != nullptr && option->get_type_size_max() > 0 && arg.find('=') == std::string::npos) ++i;
      continue;
    }
    const std::vector<std::string> commands = CommandNames(*current);
    bool found = false;
    for (const CLI::App* sub : current->get_subcommands([](const CLI::App*) { return true; })) {
      if (sub->get_name() == arg) {
        current = sub;
        path += " " + arg;
        found = true;
      }
    }
    if (found) continue;
    if (!commands.empty() && current->get_require_subcommand_min() > 0) {
      std::vector<std::string> known = commands;
      if (current == &app) known.push_back("--version");
      return "unknown command \"" + arg + "\"" + (current == &app ? "" : " of " + path) + DidYouMean(arg, known) +
             " (the commands: " + Join(commands) + ")";
    }
    if (!commands.empty()) break;  // an argument CLI11 will name
    // A leaf command's argument: its options may follow.
  }
  if (current->get_require_subcommand_min() > 0 && !CommandNames(*current).empty()) {
    return "give a command: " + Join(CommandNames(*current)) + " (" + path + " --help explains them)";
  }
  return what + " (" + path + " --help explains the command)";
}

void SetExample(CLI::App& command, const std::string& example) { command.footer("\nExample:\n  " + example); }

}  // namespace kplcli
