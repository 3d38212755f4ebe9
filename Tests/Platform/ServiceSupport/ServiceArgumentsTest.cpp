// The command line of the local services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarnService/ServiceArguments.h"

namespace
{
TEST(ServiceArguments, AWrongUseIsRefusedWithAMessageAndHelpNamesEveryOption)
{
    struct FCase
    {
        std::vector<std::string> Args;
        TarnService::ArgumentsRead Outcome;
        // Text that must occur somewhere in the message; the wording around it is free to change.
        const char* Says;
    };
    const FCase Cases[] = {
        {{"--name", "x"}, TarnService::ArgumentsRead::Ok, ""},
        {{}, TarnService::ArgumentsRead::Ok, ""},
        {{"--name"}, TarnService::ArgumentsRead::Refused, "--name"},
        {{"--name", ""}, TarnService::ArgumentsRead::Refused, "a value is needed"},
        {{"--other", "1"}, TarnService::ArgumentsRead::Refused, "--other"},
        {{"stray"}, TarnService::ArgumentsRead::Refused, "stray"},
        {{"--help"}, TarnService::ArgumentsRead::Help, "--name"},
        {{"--name", "x", "-h"}, TarnService::ArgumentsRead::Help, "tarn thing"},
    };
    for (const FCase& Case : Cases)
    {
        // Each case gets a new App and a new Name, so that no parsed value or option count carries
        // over from the case before. The second argument is the program's name, which the last
        // case looks for in the help text.
        CLI::App App("a thing", "tarn thing");
        std::string Name;
        App.add_option("--name", Name, "its name")->check(TarnService::nonEmpty());
        std::string Message;
        // In the last case help wins although a valid --name came before it.
        EXPECT_EQ(TarnService::readArguments(App, Case.Args, Message), Case.Outcome) << Message;
        EXPECT_NE(Message.find(Case.Says), std::string::npos) << Message;
    }
}
} // namespace
