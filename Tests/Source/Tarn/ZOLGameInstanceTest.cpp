// The player's options across two runs of the game: loaded, applied and written at start,
// written again at shutdown.
#include "TarnTestSupport.h"

#include <fstream>

#include "Kismet/GameplayStatics.h"
#include "Singleton.h"
#include "UObject/Content.h"
#include "ZOLSaveOption.h"

namespace
{
// The content's singleton names the three sound classes.
FString DefineSingletonWithSounds()
{
    FContentClass Def("BP_TestSingleton", USingleton::StaticClass());
    Def.Default("MusicClass", NewObject<USoundClass>())
        .Default("UIClass", NewObject<USoundClass>())
        .Default("EffectClass", NewObject<USoundClass>());
    // This is EXPECT and not ASSERT because a fatal assertion can only return from a void
    // function. After a failed registration the name is still handed back, and the caller's own
    // check on Start decides whether the test goes on.
    EXPECT_NE(Def.Register(), nullptr) << Def.Error();
    return "BP_TestSingleton";
}

// Cast gives null for an object of another class, so a non-null result proves that the slot holds
// a UZOLSaveOption. Callers check the pointer before they read any field.
UZOLSaveOption* ReadSlot() { return Cast<UZOLSaveOption>(UGameplayStatics::LoadGameFromSlot("GameOption", 0)); }

// Tests compare this list as a whole, so an extra command, a missing one or another order fails. A
// run's history must therefore begin without the commands of the run before it.
TArray<FString> Commands()
{
    TArray<FString> Out;
    for (const auto& R : FConsoleManager::Get().GetHistory()) Out.Add(R.Command);
    return Out;
}

class GameInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { InitReflection(); }
    // One directory serves the runs inside a test, which is how options pass from one game to the
    // next. googletest builds a new fixture for each test, so no slot leaks into another test. The
    // games are locals of the test body and end before this member does.
    FTempDirectory Saves;
};
} // namespace

TEST_F(GameInstanceTest, FirstStartWritesDefaultsAndShutdownKeepsChangesMadeInPlay)
{
    {
        FTestGame Game(Saves.Path);
        ASSERT_TRUE(Game.Start(TarnTestConfig(DefineSingletonWithSounds())));
        USingleton* S = USingleton::GetSingleton(nullptr);
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(FConsoleManager::Get().GetString("r.screenpercentage"), "100");
        EXPECT_FLOAT_EQ(S->GetSoundVolume(ESoundClass::EMusic), 0.5f);
        // The slot is read before the first frame and before Stop, so finding it shows that the
        // start itself wrote the defaults.
        UZOLSaveOption* Slot = ReadSlot();
        ASSERT_NE(Slot, nullptr);
        EXPECT_EQ(Slot->GraphicQuality, EGraphicQuality::High);
        EXPECT_FLOAT_EQ(Slot->UIVolume, 0.5f);

        Game.Step(2);
        // Both new values differ from the defaults checked above (0.5 and High), so the slot read
        // after Stop cannot pass on what the start wrote.
        S->SetSoundVolume(ESoundClass::EUI, 0.8f);
        S->SetGraphicQuality(Game.Loop.GetWorld(), EGraphicQuality::Low);
        Game.Stop();
    }
    UZOLSaveOption* After = ReadSlot();
    ASSERT_NE(After, nullptr);
    EXPECT_EQ(After->GraphicQuality, EGraphicQuality::Low);
    EXPECT_FLOAT_EQ(After->UIVolume, 0.8f);
    // The music volume was not touched in play and must come through the shutdown write unchanged.
    EXPECT_FLOAT_EQ(After->BGMVolume, 0.5f);

    // The second run applies what the first left.
    FTestGame Second(Saves.Path);
    ASSERT_TRUE(Second.Start(TarnTestConfig(DefineSingletonWithSounds())));
    // Low stands for 50 percent, virtual shadows off and a bias of 2. The 100 percent of the first
    // run must not appear here.
    EXPECT_EQ(Commands(), (TArray<FString>{"r.screenpercentage 50", "r.shadow.virtual.enable 0", "r.mipmaplodbias 2"}));
    EXPECT_FLOAT_EQ(USingleton::GetSingleton(nullptr)->GetSoundVolume(ESoundClass::EUI), 0.8f);
}

TEST_F(GameInstanceTest, StoredOptionsAreAppliedAndWrittenBack)
{
    // No FTestGame exists yet, so the test points the save system at the directory itself before
    // it stores the slot.
    FSaveGameSystem::SetSaveDirectory(Saves.Path);
    auto* Stored = Cast<UZOLSaveOption>(UGameplayStatics::CreateSaveGameObject(UZOLSaveOption::StaticClass()));
    // None of the four values is a default and the three volumes differ from one another, so a
    // skipped load or a mixed-up field shows in the checks below.
    Stored->GraphicQuality = EGraphicQuality::Normal;
    Stored->BGMVolume = 0.2f;
    Stored->UIVolume = 0.8f;
    Stored->EffectVolume = 1.0f;
    ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(Stored, "GameOption", 0));

    FTestGame Game(Saves.Path);
    ASSERT_TRUE(Game.Start(TarnTestConfig(DefineSingletonWithSounds())));
    EXPECT_EQ(Commands(), (TArray<FString>{"r.screenpercentage 75", "r.shadow.virtual.enable 0", "r.mipmaplodbias 1"}));
    EXPECT_EQ(FConsoleManager::Get().GetInt("r.screenpercentage"), 75);
    USingleton* S = USingleton::GetSingleton(nullptr);
    EXPECT_FLOAT_EQ(S->GetSoundVolume(ESoundClass::EMusic), 0.2f);
    EXPECT_FLOAT_EQ(S->GetSoundVolume(ESoundClass::EEffect), 1.0f);
    // If the start wrote the slot before it had loaded it, the defaults High and 0.5 would be
    // found here.
    UZOLSaveOption* Back = ReadSlot();
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->GraphicQuality, EGraphicQuality::Normal);
    EXPECT_FLOAT_EQ(Back->BGMVolume, 0.2f);
    EXPECT_FLOAT_EQ(Back->UIVolume, 0.8f);
}

TEST_F(GameInstanceTest, CorruptOrForeignSlotsGiveDefaultsAndAreRewritten)
{
    FSaveGameSystem::SetSaveDirectory(Saves.Path);
    // A slot of another save class.
    auto* Foreign = UGameplayStatics::CreateSaveGameObject(USaveGame::StaticClass());
    ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(Foreign, "GameOption", 0));
    {
        FTestGame Game(Saves.Path);
        ASSERT_TRUE(Game.Start(TarnTestConfig(DefineSingletonWithSounds())));
        EXPECT_EQ(FConsoleManager::Get().GetString("r.screenpercentage"), "100");
        // The foreign object would come back from ReadSlot as null, so this check passes only once
        // the start has replaced it.
        ASSERT_NE(ReadSlot(), nullptr);
    }
    // Garbage in every file of the save directory.
    for (const auto& Entry : std::filesystem::directory_iterator(std::string(Saves.Path)))
        std::ofstream(Entry.path(), std::ios::trunc) << "\x01garbage";
    // The first game's scope has closed before the files are filled with garbage, so nothing it
    // writes on its way out can repair them.
    FTestGame Game(Saves.Path);
    ASSERT_TRUE(Game.Start(TarnTestConfig(DefineSingletonWithSounds())));
    UZOLSaveOption* Slot = ReadSlot();
    ASSERT_NE(Slot, nullptr);
    EXPECT_EQ(Slot->GraphicQuality, EGraphicQuality::High);
    EXPECT_FLOAT_EQ(Slot->EffectVolume, 0.5f);
}

TEST_F(GameInstanceTest, WithoutASingletonNothingIsLoadedOrSaved)
{
    FTestGame Game(Saves.Path);
    ASSERT_TRUE(Game.Start(TarnTestConfig("")));
    EXPECT_EQ(USingleton::GetSingleton(nullptr), nullptr);
    Game.Step();
    Game.Stop();
    // The check comes after start, a frame and Stop, so a write at any of the three would be
    // caught.
    EXPECT_FALSE(UGameplayStatics::DoesSaveGameExist("GameOption", 0));
}
