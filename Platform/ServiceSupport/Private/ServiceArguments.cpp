/*
 * Runs CLI11 over an argument list and turns its exceptions into a result and a message, which
 * readServiceArguments maps to a bool.
 */
#include "TarnService/ServiceArguments.h"

#include <algorithm>

namespace TarnService
{
ArgumentsRead readArguments(CLI::App& app, const std::vector<std::string>& args, std::string& message)
{
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // CallForHelp derives from ParseError, so it is caught first; otherwise --help would come back
    // as Refused.
    try
    {
        app.parse(reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        message = app.help();
        return ArgumentsRead::Help;
    }
    catch (const CLI::ParseError& e)
    {
        message = e.what();
        return ArgumentsRead::Refused;
    }
    return ArgumentsRead::Ok;
}

bool readServiceArguments(CLI::App& app, const std::vector<std::string>& args, std::string& error, std::string* help)
{
    std::string message;
    switch (readArguments(app, args, message))
    {
    case ArgumentsRead::Ok: return true;
    case ArgumentsRead::Help:
        // Leaves only the switch: help with nowhere to go ends in the refusal below.
        if (!help) break;
        *help = message;
        return true;
    case ArgumentsRead::Refused: error = message; return false;
    }
    error = "--help is for the command line";
    return false;
}

const CLI::Validator& nonEmpty()
{
    // CLI11 takes an empty result as a pass.
    static const CLI::Validator check(
        [](std::string& value) { return value.empty() ? std::string("a value is needed") : std::string(); },
        "NONEMPTY");
    return check;
}
} // namespace TarnService
