#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace TarnService
{
enum class ArgumentsRead
{
    Ok,
    // message holds the command's help.
    Help,
    // message says what was wrong.
    Refused,
};

// Reads a service command's arguments (without the program's and the command's names) into
// the options the caller declared on app.
ArgumentsRead readArguments(CLI::App& app, const std::vector<std::string>& args, std::string& message);

// The same for a service's argument reader: true to go on (with "--help", *help holds the help and
// the caller prints it instead of running; without help that is refused), false with error.
bool readServiceArguments(CLI::App& app, const std::vector<std::string>& args, std::string& error, std::string* help);

// A check for options whose value may not be empty.
const CLI::Validator& nonEmpty();
} // namespace TarnService
