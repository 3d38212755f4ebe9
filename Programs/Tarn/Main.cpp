/*
 * Turns the command line into one command and returns that command's result as the exit code. The
 * parser handles the options of demo, play and types itself, while the three service commands get
 * their arguments unread and parse them with their own library. Settings supply the defaults and
 * arguments override them, so a service and the clients that look for it agree when no option is
 * given. main parses first, then applies the service settings, then branches to the chosen
 * command. Wrong use ends in Misuse, whichever stage finds it.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "Demo.h"
#include "Play.h"
#include "Engine/Engine.h"
#include "FunapiChatClient.h"
#include "Settings.h"
#include "TarnChat/ChatServer.h"
#include "TarnContent/ContentService.h"
#include "TarnPhoton/Settings.h"
#include "TarnRoom/RoomService.h"
#include "TarnService/ServiceArguments.h"
#include "UObject/ReflectionDump.h"

namespace
{
// A wrong use, worded alike for every command: what was wrong and where its help is, on
// standard error.
int Misuse(const std::string& Command, const std::string& Error)
{
    // With "play" both lines say "tarn play", so the hint leads to that command's help; an empty
    // Command stands for the program itself.
    const std::string Who = Command.empty() ? "tarn" : "tarn " + Command;
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", Who.c_str(), Error.c_str(), Who.c_str());
    // The exit code for wrong use, distinct from the 1 that commands here return when they fail.
    // Callers return it directly.
    return 2;
}

int RunTypes()
{
    // The reflected types have to be registered before the package can be dumped.
    InitReflection();
    FString Json = DumpPackageToJson("/Script/Tarn");
    if (Json.empty()) return 1;
    std::printf("%s\n", Json.c_str());
    return 0;
}

// A service command's own --help: its options, then the settings it reads, on standard output.
int PrintServiceHelp(const std::string& Help, std::initializer_list<ESetting> Read)
{
    // Trailing newlines are cut so that exactly one blank line separates the options from the
    // settings, however the service's help text ends.
    std::string Text = Help;
    while (!Text.empty() && Text.back() == '\n') Text.pop_back();
    std::printf("%s\n\n%s\n", Text.c_str(), SettingsHelp(Read).c_str());
    return 0;
}

// Fills Config from the settings first and lets the arguments overwrite it, so an option that is
// not given keeps the setting's value. The two steps must stay in this order.
int RunRoomService(const std::vector<std::string>& Args)
{
    // Defaults meet the clients' defaults: the same address and application id settings. The
    // built-in address always has a port, so one that does not came from the setting.
    TarnPhoton::RoomServiceConfig Config;
    std::string Host, Error, Help;
    std::uint16_t Port = 0;
    const std::string Address = TarnPhoton::defaultServerAddress();
    if (!TarnPhoton::splitServerAddress(Address, Host, Port))
    {
        std::fprintf(
            stderr, "tarn room-service: TARN_PHOTON_SERVER must be HOST:PORT with a port from 1 to 65535, not \"%s\"\n",
            Address.c_str());
        return 1;
    }
    Config.bindAddress = Host;
    Config.port = Port;
    Config.appId = TarnPhoton::applicationId();
    if (!TarnPhoton::parseRoomServiceArguments(Args, Config, Error, &Help)) return Misuse("room-service", Error);
    // A help text is filled in only when --help was asked for. The parse counts as a success then,
    // so this has to be tested before the service is run.
    if (!Help.empty()) return PrintServiceHelp(Help, {ESetting::PhotonServer, ESetting::PhotonAppId});
    return TarnPhoton::runRoomServiceUntilSignalled(Config, STDOUT_FILENO);
}

int RunChatServer(const std::vector<std::string>& Args)
{
    TarnChat::ChatServerConfig Config;
    // Set before the arguments are parsed, so it is only the default. The same setting is listed
    // in the help of play and demo, whose chat clients look there.
    Config.bindAddress = ChatServerAddressSetting();
    std::string Error, Help;
    if (!TarnChat::parseChatServerArguments(Args, Config, Error, &Help)) return Misuse("chat-server", Error);
    if (!Help.empty()) return PrintServiceHelp(Help, {ESetting::ChatServer});
    return TarnChat::runChatServerUntilSignalled(Config, STDOUT_FILENO);
}

int RunContentService(const std::vector<std::string>& Args)
{
    // Defaults meet the version client's: the same host setting.
    FTarnSettings Settings;
    FString Error;
    // Read before the arguments, so a malformed setting is reported as wrong use even when the
    // command line is correct.
    if (!Settings.ReadEnvironment(Error)) return Misuse("content-service", Error);
    TarnContent::ContentServiceConfig Config;
    Config.bindAddress = Settings.VersionHost;
    Config.cdn = Settings.VersionCdn;
    Config.url = Settings.VersionUrl;
    std::string ArgError, Help;
    if (!TarnContent::parseContentServiceArguments(Args, Config, ArgError, &Help))
        return Misuse("content-service", ArgError);
    if (!Help.empty())
        return PrintServiceHelp(Help, {ESetting::VersionHost, ESetting::VersionCdn, ESetting::VersionUrl});
    return TarnContent::runContentServiceUntilSignalled(Config, STDOUT_FILENO);
}

// Names and rooms the realtime service takes; a longer one would never connect.
const CLI::Validator& FitsTheRealtimeLimit()
{
    // Static, so the returned reference stays valid for every option that uses it. By the
    // library's convention an empty string accepts the value and any other text is the error
    // message. The limit counts bytes, not characters: a letter outside ASCII takes two or more in
    // UTF-8.
    static const CLI::Validator Check(
        [](std::string& Value) {
            if (Value.empty()) return std::string("a value is needed");
            if (Value.size() <= TarnPhoton::Limits::kMaxNameBytes) return std::string();
            return std::to_string(Value.size()) + " bytes; the realtime limit is " +
                   std::to_string(TarnPhoton::Limits::kMaxNameBytes) + " bytes";
        },
        "");
    return Check;
}

const CLI::Validator& SecondsOfPlay()
{
    static const CLI::Validator Check(
        [](std::string& Value) {
            char* End = nullptr;
            // End shows how much was read: "20" is consumed whole and passes, "20s" stops at the s
            // and is refused, and empty text moves End nowhere. "nan" fails both comparisons and
            // "inf" fails the upper one.
            const float Seconds = std::strtof(Value.c_str(), &End);
            if (End != Value.c_str() && !*End && Seconds > 0.f && Seconds <= 3600.f) return std::string();
            return std::string("a number of seconds above 0, at most 3600");
        },
        "");
    return Check;
}

// A command that a service reads the arguments of: every argument after its name goes to it,
// --help too.
CLI::App* AddServiceCommand(CLI::App& App, const char* Name, const char* What)
{
    CLI::App* Command = App.add_subcommand(Name, What)->group("Commands");
    // Called without a name, this removes the help flag the command inherits from the program.
    // Otherwise the parser would answer --help itself and the service's own help would never be
    // seen.
    Command->set_help_flag();
    // Makes the parser leave everything it does not know in remaining(), from where main passes it
    // to the service.
    Command->prefix_command();
    return Command;
}
} // namespace

int main(int Argc, char** Argv)
{
    CLI::App App("Tarn: the game module on its stand-ins, with scripted content and local services.", "tarn");
    App.set_version_flag("--version", "tarn " TARN_VERSION);
    // Exactly one command has to be given; after a successful parse the list of subcommands
    // therefore has one entry, which main takes without a test.
    App.require_subcommand(1);
    App.get_formatter()->label("SUBCOMMAND", "COMMAND");

    CLI::App* Demo =
        App.add_subcommand("demo", "play the game's road with scripted content, then two players in a room")
            ->group("Commands");
    // The options below keep references to these fields and write them during the parse, so the
    // object has to live until then.
    FTarnArguments DemoArgs;
    Demo->add_option("--save-dir", DemoArgs.SaveDirectory, "the folder of the options slot; the players save below it")
        ->type_name("DIR")
        ->check(TarnService::nonEmpty());
    Demo->add_option("--root-dir", DemoArgs.RootDirectory, "the engine's root folder, where the update is downloaded")
        ->type_name("DIR")
        ->check(TarnService::nonEmpty());
    Demo->add_option("--version-host", DemoArgs.VersionHost,
                     "the host where the demo starts its own content service (port 10001) and the version client asks")
        ->type_name("HOST")
        ->check(TarnService::nonEmpty());
    Demo->add_option("--room-service", DemoArgs.RoomService,
                     "where the demo starts its own room service (default 127.0.0.1 on a free port)")
        ->type_name("HOST:PORT")
        ->check(TarnService::nonEmpty());
    Demo->footer(
        "The demo starts its own content service, room service and chat server at these addresses.\n" +
        SettingsHelp({ESetting::SaveDir, ESetting::RootDir, ESetting::VersionHost, ESetting::VersionCdn,
                      ESetting::VersionUrl, ESetting::PhotonServer, ESetting::PhotonAppId, ESetting::ChatServer}));

    CLI::App* Play = App.add_subcommand("play", "one player's game process in a realtime room")->group("Commands");
    FPlayOptions PlayOptions;
    // Plain strings that are moved into PlayOptions after the parse. An empty PlaySaveDir or
    // PlaySeconds means the option was not given; the checks refuse an empty value, so the two
    // cases cannot be confused.
    std::string PlayName, PlayRoom, PlaySaveDir, PlaySeconds;
    Play->add_option("--name", PlayName, "the player's name, its realtime and chat identity")
        ->type_name("NAME")
        ->required()
        ->check(FitsTheRealtimeLimit());
    Play->add_option("--room", PlayRoom, "the room to create or join")
        ->type_name("ROOM")
        ->required()
        ->check(FitsTheRealtimeLimit());
    CLI::Option* Create = Play->add_flag("--create", PlayOptions.bCreate, "create the room");
    CLI::Option* Join = Play->add_flag("--join", PlayOptions.bJoin, "join the room (asked again until it exists)");
    // Refuses both flags together, but not the absence of both; that is tested after the parse.
    Create->excludes(Join);
    Play->add_option("--seconds", PlaySeconds, "the longest run, in seconds of play (default 20)")
        ->type_name("S")
        ->check(SecondsOfPlay());
    Play->add_flag("--json", PlayOptions.bJson, "one JSON object per line on standard output, and nothing else");
    Play->add_option("--save-dir", PlaySaveDir, "the folder of the options slot")
        ->type_name("DIR")
        ->check(TarnService::nonEmpty());
    Play->footer(
        SettingsHelp({ESetting::SaveDir, ESetting::PhotonServer, ESetting::PhotonAppId, ESetting::ChatServer}));

    CLI::App* Types =
        App.add_subcommand("types", "print the reflected package /Script/Tarn as JSON")->group("Commands");

    CLI::App* RoomService =
        AddServiceCommand(App, "room-service", "run the local realtime room service until interrupted");
    CLI::App* ChatServer =
        AddServiceCommand(App, "chat-server", "run the local chat server on ADDRESS:10111 until interrupted");
    CLI::App* ContentService = AddServiceCommand(
        App, "content-service", "serve the version record and the files under --dir until interrupted");
    // After the commands, which would take it on.
    App.footer("Run 'tarn COMMAND --help' for a command's options and the settings it reads.");
    // `tarn help` as `tarn --help`.
    if (Argc == 2 && std::string(Argv[1]) == "help")
    {
        // Answered before the parse, since no command named help is defined and the parser would
        // refuse the word.
        std::fputs(App.help().c_str(), stdout);
        return 0;
    }

    try
    {
        // Requests for help and version arrive as exceptions derived from ParseError, so their
        // handlers must come before the general one, or they would be reported as wrong use. For
        // these two App.exit prints the text and returns 0.
        App.parse(Argc, Argv);
    }
    catch (const CLI::CallForHelp& Asked)
    {
        return App.exit(Asked);
    }
    catch (const CLI::CallForVersion& Asked)
    {
        return App.exit(Asked);
    }
    catch (const CLI::ParseError& Wrong)
    {
        std::string Command;
        // Finds the command the parser had recognised before it failed, if there was one. For
        // example, "tarn play --name A" lacks --room and is reported under "tarn play", while
        // "tarn frob" leaves Command empty and goes on to the cases below.
        for (const CLI::App* Sub : App.get_subcommands()) Command = Sub->get_name();
        if (Command.empty() && Argc == 1) return Misuse("", "a command is needed");
        // A word where a command should be is no command of ours; an option there, none of the
        // program's own.
        if (Command.empty() && Argc > 1 && Argv[1][0] != '-')
            return Misuse("", "unknown command " + std::string(Argv[1]));
        // Builds the library's message for an unexpected argument from the first word, so the user
        // reads about that option and not about a missing command.
        if (Command.empty() && Argc > 1) return Misuse("", CLI::ExtrasError({Argv[1]}).what());
        return Misuse(Command, Wrong.what());
    }
    if (Play->parsed() && !PlayOptions.bCreate && !PlayOptions.bJoin)
        return Misuse("play", "--create or --join is needed");

    // The services are met where the settings say; every command that plays needs them.
    const std::string Command = App.get_subcommands().front()->get_name();
    // Runs for every command, types and the services included, and before a service's own --help
    // is read. It has to stay ahead of the branches below, which rely on the settings being
    // applied.
    if (FString Error; !ApplyServiceSettings(Error)) return Misuse(Command, Error);

    if (Demo->parsed())
    {
        FTarnSettings Settings;
        // Combines the settings with the options given to demo; a value that cannot be used ends
        // here, before anything is started.
        if (FString Error; !Settings.Read(DemoArgs, Error)) return Misuse(Command, Error);
        return RunDemo(Settings);
    }
    if (Play->parsed())
    {
        PlayOptions.Name = PlayName;
        PlayOptions.Room = PlayRoom;
        // The option wins over the setting.
        PlayOptions.SaveDirectory = PlaySaveDir.empty() ? SaveDirectorySetting() : FString(PlaySaveDir);
        // The text already passed SecondsOfPlay, so the conversion needs no error handling.
        // Without the option the default in PlayOptions stays.
        if (!PlaySeconds.empty()) PlayOptions.Seconds = std::strtof(PlaySeconds.c_str(), nullptr);
        return RunPlay(PlayOptions);
    }
    if (Types->parsed()) return RunTypes();
    if (RoomService->parsed()) return RunRoomService(RoomService->remaining());
    if (ChatServer->parsed()) return RunChatServer(ChatServer->remaining());
    if (ContentService->parsed()) return RunContentService(ContentService->remaining());
    // Reached only if a command is defined above without a branch here, so a new command needs
    // both.
    return Misuse("", "unknown command " + Command);
}
