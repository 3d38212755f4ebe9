// Save games in a temporary directory per test.
#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GameFramework/SaveGame.h"
#include "Serialization/JsonCodec.h"
#include "UObject/Content.h"
#include "UObject/Object.h"

// Saves objects to slot files and loads them back, and checks that a bad file, name or class gives
// null or false instead of a half-read object. The types at the top cover the property kinds a
// save can hold; the fixture gives each case its own directory and ways to write and read slot
// files without going through the save system. Cases either make a round trip or plant a file by
// hand and load it. The save directory, the failure handler and the object list are shared by the
// process, so they are put back after use.
#define SAVE_TEST_PACKAGE "/Script/SaveTest"

namespace fs = std::filesystem;

DECLARE_ENUM(ESaveTestQuality, High, Normal, Low)

struct FSaveTestPoint
{
    GENERATED_STRUCT_BODY()
    int32 A = 1;
    FString B = "b";
};

// One property for each kind of value that is written. The defaults matter: a value that cannot be
// loaded must come out as the one given here.
class USaveTestOptions : public USaveGame
{
    DECLARE_CLASS(USaveTestOptions, USaveGame)
public:
    ESaveTestQuality Quality = ESaveTestQuality::High;
    float Volume = 0.5f;
    double Precise = 0.25;
    int64 Big = 0;
    TArray<FName> Items;
    FSaveTestPoint Point;
    TMap<FName, int32> Counts;
    int32 Scratch = 0; // transient
};

// Registered and creatable but not a USaveGame, to show that a known class alone is not enough.
class USaveTestNotASave : public UObject
{
    DECLARE_CLASS(USaveTestNotASave, UObject)
};

IMPLEMENT_ENUM(ESaveTestQuality, SAVE_TEST_PACKAGE)
IMPLEMENT_STRUCT(FSaveTestPoint, SAVE_TEST_PACKAGE)
{
    // Only members named here are known to the save; the names are also the keys looked for in the
    // file.
    B.Member("A", &FSaveTestPoint::A, CPF_Edit).Member("B", &FSaveTestPoint::B, CPF_Edit);
}
IMPLEMENT_CLASS(USaveTestOptions, SAVE_TEST_PACKAGE)
void USaveTestOptions::StaticRegisterNatives(FClassBuilder& B)
{
    // Scratch is the only one flagged transient, which keeps it out of both saving and loading.
    B.Property<&USaveTestOptions::Quality>("Quality", CPF_Edit | CPF_BPReadWrite)
        .Property<&USaveTestOptions::Volume>("Volume", CPF_Edit | CPF_BPReadWrite)
        .Property<&USaveTestOptions::Precise>("Precise", CPF_Edit)
        .Property<&USaveTestOptions::Big>("Big", CPF_Edit)
        .Property<&USaveTestOptions::Items>("Items", CPF_Edit)
        .Property<&USaveTestOptions::Point>("Point", CPF_Edit)
        .Property<&USaveTestOptions::Counts>("Counts", CPF_Edit)
        .Property<&USaveTestOptions::Scratch>("Scratch", CPF_Transient);
}
IMPLEMENT_CLASS(USaveTestNotASave, SAVE_TEST_PACKAGE)
void USaveTestNotASave::StaticRegisterNatives(FClassBuilder&) {}

IMPLEMENT_PACKAGE_TYPES(SaveTest, SAVE_TEST_PACKAGE)
{
    // Lists the types of the package; the fixture's SetUpTestSuite processes the pending
    // registrations before the first case.
    R.Class<USaveTestOptions>().Class<USaveTestNotASave>().Struct<FSaveTestPoint>().Enum<ESaveTestQuality>();
}

// Gives each case an empty directory of its own, so cases cannot see one another's slots.
class SaveGameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { FReflectionRegistry::Get().ProcessPendingRegistrations(); }

    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal.
        char Template[] = "/tmp/tarn-savegame-XXXXXX";
        ASSERT_NE(::mkdtemp(Template), nullptr);
        Root = Template;
        Dir = Root + "/Saved/SaveGames"; // not there yet: the first save makes it
        FSaveGameSystem::SetSaveDirectory(Dir);
    }
    void TearDown() override
    {
        // The setting is shared by the process and must not go on naming a directory that is
        // removed below.
        FSaveGameSystem::SetSaveDirectory("");
        FUObjectArray::Get().DestroyAll();
        // With an error code remove_all does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code Ignored;
        fs::remove_all(Root, Ignored);
    }

    // The names in the save directory, sorted by the set. A directory that does not exist gives an
    // empty set, because the error code turns the iterator into an end iterator.
    std::set<std::string> Listing() const
    {
        std::set<std::string> Names;
        std::error_code Ec;
        for (const auto& E : fs::directory_iterator(Dir, Ec)) Names.insert(E.path().filename().string());
        return Names;
    }
    // Puts bytes straight into a slot, which lets a case plant files that the save system would
    // never write.
    void WriteSlot(const std::string& Bytes, const std::string& Slot = "Slot") const
    {
        fs::create_directories(Dir);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // anyone loads the slot.
        std::ofstream(Dir + "/" + Slot + ".sav", std::ios::binary | std::ios::trunc) << Bytes;
    }
    std::string ReadSlot(const std::string& Slot = "Slot") const
    {
        // A file that cannot be opened reads as an empty string; comparisons with earlier contents
        // then fail as they should.
        std::ifstream In(Dir + "/" + Slot + ".sav", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    // Builds a slot's text with a valid header. Properties goes in as raw JSON, so a case can also
    // pass something that is not an object.
    static std::string Document(const std::string& Class, const std::string& Properties)
    {
        return R"({"magic": "TarnSaveGame", "version": 1, "class": ")" + Class + R"(", "properties": )" + Properties +
               "}";
    }
    // Goes through the save system's own creation, so each case also relies on the class being
    // accepted there.
    static USaveTestOptions* NewOptions()
    {
        return Cast<USaveTestOptions>(FSaveGameSystem::CreateSaveGameObject(USaveTestOptions::StaticClass()));
    }

    std::string Root;
    std::string Dir;
};

// Every value differs from its default, so one that was not restored cannot pass unnoticed.
TEST_F(SaveGameTest, RoundTripRestoresPropertiesExactly)
{
    USaveTestOptions* Saved = NewOptions();
    ASSERT_NE(Saved, nullptr);
    Saved->Quality = ESaveTestQuality::Normal;
    // Neither 0.2 nor 1/3 has an exact binary form, so comparing for equality proves that enough
    // digits are written.
    Saved->Volume = 0.2f;
    Saved->Precise = 1.0 / 3.0;
    // Needs 63 bits; a double holds 53, so the number would change if it were read through one.
    Saved->Big = std::numeric_limits<int64>::min() + 1;
    // The second name is None and must come back as None.
    Saved->Items = {FName("Horse"), FName()};
    Saved->Point = {-5, "pt"};
    Saved->Counts = {{FName("a"), 1}, {FName("b"), 2}};
    // Transient: the loaded object must have the default 0 again.
    Saved->Scratch = 99;
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Saved, "Slot", 0));
    EXPECT_TRUE(FSaveGameSystem::DoesSaveGameExist("Slot", 0));
    // The file names the class by its full path, without the C++ prefix U.
    EXPECT_NE(ReadSlot().find("\"class\": \"/Script/SaveTest.SaveTestOptions\""), std::string::npos) << ReadSlot();

    USaveTestOptions* Loaded = Cast<USaveTestOptions>(FSaveGameSystem::LoadGameFromSlot("Slot", 0));
    ASSERT_NE(Loaded, nullptr);
    // Loading makes a new object and does not hand back the one that was saved.
    EXPECT_NE(Loaded, Saved);
    EXPECT_EQ(Loaded->Quality, ESaveTestQuality::Normal);
    EXPECT_EQ(Loaded->Volume, 0.2f);
    EXPECT_EQ(Loaded->Precise, 1.0 / 3.0);
    EXPECT_EQ(Loaded->Big, std::numeric_limits<int64>::min() + 1);
    EXPECT_EQ(Loaded->Items, Saved->Items);
    EXPECT_TRUE(Loaded->Items[1].IsNone());
    EXPECT_EQ(Loaded->Point.A, -5);
    EXPECT_EQ(Loaded->Point.B, "pt");
    EXPECT_EQ(Loaded->Counts, Saved->Counts);
    EXPECT_EQ(Loaded->Scratch, 0);
}

// A class made from content must load as that class and take its own defaults, not those of its
// native parent.
TEST_F(SaveGameTest, ContentSubclassLoadsAsItselfWithItsDefaults)
{
    UClass* Content =
        FContentClass("BP_SaveTestOptions", USaveTestOptions::StaticClass()).Default("Big", int64(77)).Register();
    ASSERT_NE(Content, nullptr);
    USaveGame* Saved = FSaveGameSystem::CreateSaveGameObject(Content);
    ASSERT_NE(Saved, nullptr);
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Saved, "Content", 0));
    // Drop the stored value: the content default must fill it in.
    std::string Bytes = ReadSlot("Content");
    // The comma is part of the match, so the rest is still valid JSON after the cut.
    size_t At = Bytes.find("\"Big\": 77,");
    ASSERT_NE(At, std::string::npos) << Bytes;
    Bytes.erase(At, std::strlen("\"Big\": 77,"));
    WriteSlot(Bytes, "Content");
    USaveGame* Loaded = FSaveGameSystem::LoadGameFromSlot("Content", 0);
    ASSERT_NE(Loaded, nullptr) << Bytes;
    EXPECT_EQ(Loaded->GetClass(), Content);
    // The native default is 0, so 77 can only come from the content class. The static cast is
    // sound because the class was compared just before.
    EXPECT_EQ(static_cast<USaveTestOptions*>(Loaded)->Big, 77);
}

// A second save to a slot takes the first one's place, and a failed one leaves nothing next to it.
TEST_F(SaveGameTest, SaveReplacesTheSlotAndLeavesNoTemporaryFile)
{
    USaveTestOptions* First = NewOptions();
    First->Volume = 0.1f;
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(First, "Slot", 0));
    USaveTestOptions* Second = NewOptions();
    Second->Volume = 0.9f;
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Second, "Slot", 0));
    EXPECT_EQ(Listing(), (std::set<std::string>{"Slot.sav"}));
    USaveTestOptions* Loaded = Cast<USaveTestOptions>(FSaveGameSystem::LoadGameFromSlot("Slot", 0));
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->Volume, 0.9f);

    // A slot path that cannot be replaced fails cleanly and keeps nothing behind.
    fs::create_directories(Dir + "/Blocked.sav/inner");
    // The slot's path is a directory with something in it, which a file cannot be renamed over.
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(Second, "Blocked", 0));
    // Blocked.sav is the directory made above; a leftover temporary file would be a third name.
    EXPECT_EQ(Listing(), (std::set<std::string>{"Slot.sav", "Blocked.sav"}));
}

// Each row breaks one thing about a slot, and each must load as null.
TEST_F(SaveGameTest, UnreadableSlotsLoadAsNone)
{
    USaveTestOptions* Saved = NewOptions();
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Saved, "Good", 0));
    // A good document, cut in half for the first case.
    const std::string Good = ReadSlot("Good");
    const std::string Class = "/Script/SaveTest.SaveTestOptions";
    // The garbage row gives its length, 3 + 7 = 10, because it starts with a zero byte and would
    // otherwise be taken as an empty string. The rows after it have a valid shape and fail on one
    // header field, on the class, or on the kind of the properties.
    const std::pair<const char*, std::string> Cases[] = {
        {"truncated", Good.substr(0, Good.size() / 2)},
        {"empty", ""},
        {"garbage", std::string("\x00\xff\x13garbage", 10)},
        {"not an object", "[1, 2, 3]"},
        {"no magic", R"({"version": 1, "class": ")" + Class + R"(", "properties": {}})"},
        {"wrong magic", R"({"magic": "Other", "version": 1, "class": ")" + Class + R"(", "properties": {}})"},
        {"future version", R"({"magic": "TarnSaveGame", "version": 2, "class": ")" + Class + R"(", "properties": {}})"},
        {"unknown class", Document("/Script/SaveTest.SaveTestMissing", "{}")},
        {"unknown package", Document("/Script/Nowhere.SaveTestOptions", "{}")},
        {"not a save game", Document("/Script/SaveTest.SaveTestNotASave", "{}")},
        {"plain object class", Document("/Script/CoreUObject.Object", "{}")},
        {"properties not an object", Document(Class, "[]")},
    };
    for (const auto& [What, Bytes] : Cases)
    {
        // Each row overwrites the same slot.
        WriteSlot(Bytes);
        EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Slot", 0), nullptr) << What;
    }
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Missing", 0), nullptr);
    EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist("Missing", 0));
    // The one object is Saved. A load that made its object before finding the fault would leave
    // more.
    EXPECT_EQ(GetObjectsOfClass<USaveGame>().Num(), 1); // no half-made objects left behind
}

// Only regular files up to the maximum size are opened as slots.
TEST_F(SaveGameTest, SpecialFilesAndHugeFilesAreNotRead)
{
    fs::create_directories(Dir);
    const std::string Huge = Dir + "/Huge.sav";
    {
        std::ofstream Out(Huge, std::ios::binary);
        // Starts with a good document, so that its size is reason enough to refuse it.
        Out << Document("/Script/SaveTest.SaveTestOptions", "{}");
    }
    // Grows the file to one byte over the limit without writing that much data.
    fs::resize_file(Huge, FSaveGameSystem::MaxSaveFileSize + 1);
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Huge", 0), nullptr);

    // Opening a FIFO for reading normally waits for a writer, and here there is none.
    ASSERT_EQ(::mkfifo((Dir + "/Pipe.sav").c_str(), 0600), 0);
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Pipe", 0), nullptr); // must not block on the FIFO
    EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist("Pipe", 0));

    fs::create_directories(Dir + "/Folder.sav");
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Folder", 0), nullptr);
    EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist("Folder", 0));
    // Delete refuses it too, although removing an empty directory would be possible.
    EXPECT_FALSE(FSaveGameSystem::DeleteGameInSlot("Folder", 0));
}

// Guards the cost of loading by counting key comparisons, which unlike time do not depend on the
// machine.
TEST_F(SaveGameTest, ASlotOfManyKeysLoadsWithLinearWork)
{
    // 100,000 keys nobody asked for around the real ones: about 900 KB, under the cap.
    std::string Properties = R"({"Quality": "Low", )";
    const char* Digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int I = 0; I < 100000; ++I)
    {
        std::string Key;
        for (int N = I; Key.empty() || N > 0; N /= 36) Key += Digits[N % 36];
        // The 0 is a value no property asks for; the key is what costs work.
        Properties += "\"" + Key + "\":0,";
    }
    Properties += R"("Volume": 0.25})";
    const std::string Bytes = Document("/Script/SaveTest.SaveTestOptions", Properties);
    // If the document were over the limit, the load would refuse it for its size and the count
    // would say nothing.
    ASSERT_LT(static_cast<int64>(Bytes.size()), FSaveGameSystem::MaxSaveFileSize);
    WriteSlot(Bytes);

    // The counter only grows, so the work of one load is the difference between two readings on
    // the same thread.
    const uint64 Before = JsonCodec::KeyComparisonsOnThisThread();
    auto* Loaded = Cast<USaveTestOptions>(FSaveGameSystem::LoadGameFromSlot("Slot", 0));
    const uint64 Work = JsonCodec::KeyComparisonsOnThisThread() - Before;
    ASSERT_NE(Loaded, nullptr);
    // Quality stands before the 100,000 keys and Volume after them, so both ends of the document
    // were read.
    EXPECT_EQ(Loaded->Quality, ESaveTestQuality::Low);
    EXPECT_FLOAT_EQ(Loaded->Volume, 0.25f);
    // Settling the keys once is n log n; each property's look-up one pass. A list searched
    // per insert would take n * n / 2, some five thousand million.
    const uint64 N = 100002;
    // N counts the filler keys and the two real ones. Its bit width is 17, so the limit is 100002
    // * (2 * 17 + 16) = 5,000,100 comparisons.
    EXPECT_LE(Work, N * (2 * std::bit_width(N) + 16));
}

// A save too large to be loaded again must fail at the save, while the slot still holds the older
// good one.
TEST_F(SaveGameTest, TheSaveRefusesWhatTheLoadWouldRefuse)
{
    USaveTestOptions* Small = NewOptions();
    Small->Quality = ESaveTestQuality::Normal;
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Small, "Slot", 0));
    const std::string Before = ReadSlot();

    USaveTestOptions* Big = NewOptions();
    // Adds one item for every 8 bytes of the limit; with a limit of 1,000,000 bytes that would be
    // 125,000 items. Each is written as six characters with its quotes, plus what separates it
    // from the next.
    for (int I = 0; static_cast<int64>(I) * 8 < FSaveGameSystem::MaxSaveFileSize; ++I) Big->Items.Add(FName("item"));
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(Big, "Slot", 0));
    // The text is compared as a whole: the failed save did not touch the file.
    EXPECT_EQ(ReadSlot(), Before);
}

// A slot of exactly the maximum size is saved and loads; one byte more is neither saved (the
// slot keeps what it had, nothing is left beside it) nor loaded.
TEST_F(SaveGameTest, ASlotOfExactlyTheMaximumSizeSavesAndLoads)
{
    USaveTestOptions* Options = NewOptions();
    // With an empty text the first save measures everything else in the document.
    Options->Point.B.clear();
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Options, "Slot", 0));
    // The bytes left up to the limit. If the document took 300 bytes, the text would be the limit
    // minus 300; each x is written as one byte, so the next save lands on the limit exactly.
    const std::size_t Text = FSaveGameSystem::MaxSaveFileSize - ReadSlot().size();
    Options->Point.B = std::string(Text, 'x');
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Options, "Slot", 0));
    const std::string Exact = ReadSlot();
    ASSERT_EQ(static_cast<int64>(Exact.size()), FSaveGameSystem::MaxSaveFileSize);
    auto* Loaded = Cast<USaveTestOptions>(FSaveGameSystem::LoadGameFromSlot("Slot", 0));
    ASSERT_NE(Loaded, nullptr);
    // The whole text came back, so nothing was cut at the limit.
    EXPECT_EQ(Loaded->Point.B.size(), Text);

    Options->Point.B += "y";
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(Options, "Slot", 0));
    EXPECT_EQ(ReadSlot(), Exact);
    // Also shows that the refused save left no temporary file.
    EXPECT_EQ(Listing(), (std::set<std::string>{"Slot.sav"}));

    WriteSlot(Exact + " "); // still a good document, one byte over
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Slot", 0), nullptr);
}

// A slot name becomes a file name, so one that could lead out of the directory or hold control
// characters is refused by every call.
TEST_F(SaveGameTest, BadSlotNamesAreRejectedEverywhere)
{
    USaveTestOptions* Saved = NewOptions();
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Saved, "Valid", 0));
    // "../Valid" and "a/b" would change the directory; the last three rows hold a newline, a tab
    // and the delete character.
    for (const char* Slot : {"", ".", "..", "a/b", "../Valid", "a\\b", "line\nbreak", "tab\t", "del\x7f"})
    {
        EXPECT_FALSE(FSaveGameSystem::IsValidSlotName(Slot)) << Slot;
        EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(Saved, Slot, 0)) << Slot;
        EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot(Slot, 0), nullptr) << Slot;
        EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist(Slot, 0)) << Slot;
        EXPECT_FALSE(FSaveGameSystem::DeleteGameInSlot(Slot, 0)) << Slot;
    }
    // Valid.sav is still there and alone: none of the refused calls wrote or deleted a file.
    EXPECT_EQ(Listing(), (std::set<std::string>{"Valid.sav"}));
    // Dots are refused only as the whole names "." and "..", so ".hidden" and "..dots" are fine,
    // as are spaces and bytes beyond ASCII.
    for (const char* Slot : {"GameOption", ".hidden", "with space", "..dots", "\xed\x95\x9c"})
        EXPECT_TRUE(FSaveGameSystem::IsValidSlotName(Slot)) << Slot;
}

// A property that does not fit is passed over and keeps its default, while the others in the same
// document still load.
TEST_F(SaveGameTest, MissingOrWrongKindPropertiesKeepTheClassDefault)
{
    // Wrong in different ways: the enum's end marker, a text for a number, an array and a struct
    // with one bad part each, a transient property and an unknown key. Big is absent, and "volume"
    // differs from its property in case only.
    WriteSlot(Document("/Script/SaveTest.SaveTestOptions", R"({
        "Quality": "ESaveTestQuality_MAX",
        "volume": 0.75,
        "Precise": "high",
        "Items": ["a", {"b": 1}],
        "Point": {"A": 3, "B": []},
        "Counts": {"x": 5},
        "Scratch": 12,
        "Unknown": true
    })"));
    USaveTestOptions* Loaded = Cast<USaveTestOptions>(FSaveGameSystem::LoadGameFromSlot("Slot", 0));
    ASSERT_NE(Loaded, nullptr);
    EXPECT_EQ(Loaded->Quality, ESaveTestQuality::High);
    // Found although the key is in lower case: keys match without regard to case.
    EXPECT_EQ(Loaded->Volume, 0.75f);
    EXPECT_EQ(Loaded->Precise, 0.25);
    EXPECT_EQ(Loaded->Big, 0);
    // One bad element drops the whole array, including the good "a" before it.
    EXPECT_TRUE(Loaded->Items.empty());
    EXPECT_EQ(Loaded->Point.A, 1); // the struct is kept whole, not half read
    EXPECT_EQ(Loaded->Point.B, "b");
    // A value that fits loads normally between the ones that do not.
    EXPECT_EQ(Loaded->Counts, (TMap<FName, int32>{{FName("x"), 5}}));
    // The file offers 12, but a transient property is not read even when it is there.
    EXPECT_EQ(Loaded->Scratch, 0);
}

// Creation gives null for no class, for the base object class and for a class that is not a save
// game.
TEST_F(SaveGameTest, CreateOnlyConcreteSaveGameClasses)
{
    EXPECT_EQ(FSaveGameSystem::CreateSaveGameObject(nullptr), nullptr);
    EXPECT_EQ(FSaveGameSystem::CreateSaveGameObject(UObject::StaticClass()), nullptr);
    EXPECT_EQ(FSaveGameSystem::CreateSaveGameObject(USaveTestNotASave::StaticClass()), nullptr);
    USaveTestOptions* O = NewOptions();
    ASSERT_NE(O, nullptr);
    // A new object starts with the defaults of its class.
    EXPECT_EQ(O->Volume, 0.5f);
    // Saving null is answered with false.
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(nullptr, "Slot", 0));
}

// The second delete answers false because there is no file left to remove.
TEST_F(SaveGameTest, DeleteRemovesTheSlotOnce)
{
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewOptions(), "Slot", 0));
    EXPECT_TRUE(FSaveGameSystem::DeleteGameInSlot("Slot", 0));
    EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist("Slot", 0));
    EXPECT_FALSE(FSaveGameSystem::DeleteGameInSlot("Slot", 0));
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Slot", 0), nullptr);
}

// An environment variable is set to another path, and the directory must not follow it.
TEST_F(SaveGameTest, TheDirectoryIsTheProgramsSettingAndNotTheEnvironment)
{
    ::setenv("TARN_SAVE_DIR", "/nowhere", 1);
    FSaveGameSystem::SetSaveDirectory("");
    // Clearing the setting leads back to the built-in default, not to the variable.
    EXPECT_EQ(FSaveGameSystem::GetSaveDirectory(), FSaveGameSystem::DefaultSaveDirectory);
    FSaveGameSystem::SetSaveDirectory(Dir);
    EXPECT_EQ(FSaveGameSystem::GetSaveDirectory(), Dir);
    ::unsetenv("TARN_SAVE_DIR");
}

// Makes saves fail at three stages, namely writing, creating the file and replacing the slot, and
// checks that each is told once, in order, with its own reason.
TEST_F(SaveGameTest, EveryFailedSaveIsToldWithItsReasonAndKeepsTheSlot)
{
    std::vector<std::pair<std::string, std::string>> Told;
    // The handler holds a reference to the local Told, so it has to be taken off before this test
    // returns.
    FSaveGameSystem::SetSaveFailureHandler(
        [&Told](const FString& Slot, const FString& Why) { Told.emplace_back(Slot, Why); });
    USaveTestOptions* Options = NewOptions();
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Options, "Slot", 0));
    const std::string Before = ReadSlot();
    // A save that succeeds tells the handler nothing.
    EXPECT_TRUE(Told.empty());

    // The folder has room for no new file: a file that takes no bytes.
    rlimit Old;
    ::getrlimit(RLIMIT_FSIZE, &Old);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the save can report.
    const auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit None = Old;
    // Lowers only the soft limit; the hard one stays, so the old value can be set again without
    // privileges.
    None.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &None);
    // Changed, so the slot would read differently if this save had got through.
    Options->Volume = 0.25f;
    const bool bSaved = FSaveGameSystem::SaveGameToSlot(Options, "Slot", 0);
    ::setrlimit(RLIMIT_FSIZE, &Old);
    // Limit and signal are put back before any check, since they hold for the whole process and
    // would also stop other files from being written.
    std::signal(SIGXFSZ, OldSignal);
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(ReadSlot(), Before);
    // The temporary file that could not be filled was removed again.
    EXPECT_EQ(Listing(), (std::set<std::string>{"Slot.sav"}));

    // A folder that cannot be made (a file is in its way), and a slot a directory blocks.
    std::ofstream(Root + "/NotAFolder") << "x";
    // A path through a regular file can never become a directory.
    FSaveGameSystem::SetSaveDirectory(Root + "/NotAFolder/SaveGames");
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(Options, "Slot", 0));
    // The directory is put back first, so the next failure comes from the blocked slot alone.
    FSaveGameSystem::SetSaveDirectory(Dir);
    fs::create_directories(Dir + "/Blocked.sav/inner");
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(Options, "Blocked", 0));
    // From here on no handler is left that points to Told.
    FSaveGameSystem::SetSaveFailureHandler(nullptr);

    // Fatal, because the lines below index the three entries.
    ASSERT_EQ(Told.size(), 3u);
    EXPECT_EQ(Told[0].first, "Slot");
    EXPECT_NE(Told[0].second.find("cannot write"), std::string::npos) << Told[0].second;
    // The reason names the directory, so a wrong setting can be recognised from the message.
    EXPECT_NE(Told[1].second.find("cannot create a file in " + Root + "/NotAFolder/SaveGames"), std::string::npos)
        << Told[1].second;
    EXPECT_EQ(Told[2].first, "Blocked");
    EXPECT_NE(Told[2].second.find("cannot replace"), std::string::npos) << Told[2].second;
    // After three failed saves the slot still holds the text of the first good one.
    EXPECT_EQ(ReadSlot(), Before);
}
