// The game singleton: options, login profiles, inventory, gold and the level stack.
#include "TarnTestSupport.h"

#include <limits>

#include "Kismet/GameplayStatics.h"
#include "Singleton.h"
#include "UObject/Content.h"
#include "ZOLSaveOption.h"

namespace
{
// Gives each test a fresh singleton and an empty save directory, so no option saved by one test is
// read by another. TearDown destroys the objects while the directory still exists, since Saves is
// removed only with the fixture.
class SingletonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        FSaveGameSystem::SetSaveDirectory(Saves.Path);
        S = NewObject<USingleton>();
    }
    void TearDown() override { FUObjectArray::Get().DestroyAll(); }
    FTempDirectory Saves;
    USingleton* S = nullptr;
};
} // namespace

TEST_F(SingletonTest, LoginFillsTheAccountFromAProfile)
{
    // Set beforehand because the first profile has no "properties": a missing nickname must leave
    // the old one, whereas a missing connected_at clears its field, as the second login shows.
    S->UserSession.Account.NickName = "kept";
    // This id is 2^53 + 1. Read through a double it would come out as 9007199254740992.
    S->Login(R"({"id": 9007199254740993, "connected_at": "2026-01-01T00:00:00Z"})");
    EXPECT_EQ(S->UserSession.Account.Platform, "Kakao");
    EXPECT_EQ(S->UserSession.Account.ID.ToString(), "9007199254740993"); // above 2^53, exact
    EXPECT_EQ(S->UserSession.Account.ConnectedAt, "2026-01-01T00:00:00Z");
    EXPECT_EQ(S->UserSession.Account.NickName, "kept");

    S->Login(R"({"id": "abc", "properties": {"nickname": "Mina", "profile_image": "http://p/1.png"}})");
    EXPECT_EQ(S->UserSession.Account.ID.ToString(), "abc");
    EXPECT_EQ(S->UserSession.Account.NickName, "Mina");
    EXPECT_EQ(S->UserSession.Account.ProfileImage, "http://p/1.png");
    EXPECT_EQ(S->UserSession.Account.ConnectedAt, ""); // missing key reads as empty

    // A rejected profile must leave the account as it was. The last input names an id before it
    // breaks off, so a login that applied fields while reading would change ID to 1.
    FAccount Before = S->UserSession.Account;
    for (const char* Bad : {"", "[1,2]", "not json", "{\"id\": 1"})
    {
        S->Login(Bad);
        EXPECT_EQ(S->UserSession.Account.ID, Before.ID) << Bad;
        EXPECT_EQ(S->UserSession.Account.Platform, Before.Platform) << Bad;
    }
    EXPECT_EQ(S->UserSession.Player.Gold, 10000);
}

TEST_F(SingletonTest, InventoryAndGold)
{
    S->AddItemToInventory(EItemType::EVehicle, "Horse");
    // Duplicates are kept as separate entries, hence the count of 2 below.
    S->AddItemToInventory(EItemType::EVehicle, "Horse");
    // A type outside the enum is refused, so "Ghost" must not be found afterwards.
    S->AddItemToInventory(static_cast<EItemType>(7), "Ghost");
    // Starts at -1 so that the count proves the out parameter was written; the later query for
    // emotes must likewise bring it from 2 down to 0.
    int32 Num = -1;
    TArray<FName> Vehicles = S->GetAllInventoryItem(EItemType::EVehicle, Num);
    EXPECT_EQ(Num, 2);
    EXPECT_EQ(Vehicles.Num(), 2);
    EXPECT_TRUE(S->FindItemFromInventory("horse")); // names compare case-insensitively
    EXPECT_FALSE(S->FindItemFromInventory("Ghost"));
    EXPECT_TRUE(S->GetAllInventoryItem(EItemType::EEmote, Num).empty());
    EXPECT_EQ(Num, 0);

    // Gold starts at 10000 and may go negative: 10000 - 15000 = -5000.
    S->UpdateGold(-15000);
    EXPECT_EQ(S->UserSession.Player.Gold, -5000);
    // The first addition still fits, -5000 + 2147483647 = 2147478647. The second would overflow
    // and must stop at the maximum instead of wrapping round.
    S->UpdateGold(std::numeric_limits<int32>::max());
    S->UpdateGold(std::numeric_limits<int32>::max());
    EXPECT_EQ(S->UserSession.Player.Gold, std::numeric_limits<int32>::max());
    // The same at the lower end: -10 plus the minimum is below the range and stays at the minimum.
    S->UserSession.Player.Gold = -10;
    S->UpdateGold(std::numeric_limits<int32>::min());
    EXPECT_EQ(S->UserSession.Player.Gold, std::numeric_limits<int32>::min());

    S->LoadGame("{}");
    EXPECT_EQ(S->SaveGame(), "");
}

TEST_F(SingletonTest, LevelStack)
{
    // An empty stack is no error: popping it returns 0 and its front is a default record.
    EXPECT_EQ(S->PopLevel(), 0);
    FGameModeRecord Zero = S->FrontGameModeRecord();
    EXPECT_EQ(Zero.GameMode, EGameMode::EMain);
    EXPECT_TRUE(Zero.StreamingLevelName.IsNone());

    S->PushPhotonLevel("Plaza", EPhotonGameState::EConnecting);
    FGameModeRecord Top = S->FrontGameModeRecord();
    EXPECT_EQ(Top.GameMode, EGameMode::EPhoton);
    EXPECT_EQ(Top.StreamingLevelName, FName("Plaza"));
    EXPECT_EQ(Top.StartPhotonState, EPhotonGameState::EConnecting);

    S->PushPhotonLevel("Hall", EPhotonGameState::ELoading);
    S->PushPhotonLevel("Bad", static_cast<EPhotonGameState>(7)); // _MAX is no state
    EXPECT_EQ(S->StackGameMode.Num(), 2);
    // Of the three pushes only Plaza and Hall were taken. Popping Hall uncovers Plaza and returns
    // 1; popping Plaza leaves nothing and returns 0.
    EXPECT_EQ(S->PopLevel(), 1); // a realtime record is uncovered
    EXPECT_EQ(S->FrontGameModeRecord().StreamingLevelName, FName("Plaza"));
    EXPECT_EQ(S->PopLevel(), 0);
    EXPECT_EQ(S->StackGameMode.Num(), 0);
    S->PushPhotonLevel("A", EPhotonGameState::ENull);
    S->PopAllLevel();
    EXPECT_EQ(S->StackGameMode.Num(), 0);
}

TEST_F(SingletonTest, SoundClassesAndQualityWithoutWorld)
{
    // Without a sound class the effect volume has nowhere to be kept, so setting 0.9 is ignored
    // and reading gives 0. The music class shows the normal round trip.
    S->EffectClass = nullptr;
    S->MusicClass = NewObject<USoundClass>();
    S->SetSoundVolume(ESoundClass::EMusic, 0.3f);
    S->SetSoundVolume(ESoundClass::EEffect, 0.9f);
    EXPECT_FLOAT_EQ(S->GetSoundVolume(ESoundClass::EMusic), 0.3f);
    EXPECT_EQ(S->GetSoundVolume(ESoundClass::EEffect), 0.f);
    EXPECT_EQ(S->GetSoundVolume(static_cast<ESoundClass>(9)), 0.f);

    // Cleared so that an empty history proves that setting the quality without a world ran no
    // console command, although the value itself is remembered.
    FConsoleManager::Get().ClearHistory();
    S->SetGraphicQuality(nullptr, EGraphicQuality::Normal);
    EXPECT_EQ(S->GetGraphicQuality(), EGraphicQuality::Normal);
    EXPECT_TRUE(FConsoleManager::Get().GetHistory().empty());

    // Reads the options back from the slot rather than from the singleton, so the values checked
    // are those that were written.
    S->SaveGameOption();
    auto* Saved = Cast<UZOLSaveOption>(UGameplayStatics::LoadGameFromSlot("GameOption", 0));
    ASSERT_NE(Saved, nullptr);
    EXPECT_EQ(Saved->GraphicQuality, EGraphicQuality::Normal);
    EXPECT_FLOAT_EQ(Saved->BGMVolume, 0.3f);
    EXPECT_FLOAT_EQ(Saved->EffectVolume, 0.5f); // no class: the default stays
}

TEST_F(SingletonTest, ASlotOfAnotherClassIsLetGoAndReplaced)
{
    // Puts a plain USaveGame into the slot from which the singleton expects its own option class.
    auto* Foreign = UGameplayStatics::CreateSaveGameObject(USaveGame::StaticClass());
    ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(Foreign, "GameOption", 0));
    // Collected before the load, so that a USaveGame counted below can only be the one read from
    // the slot.
    Foreign->MarkPendingKill();
    FUObjectArray::Get().CollectGarbage();

    S->LoadGameOption(nullptr);
    int32 Kept = 0;
    // Compares the exact class, so an option object is not counted, and neither is one already
    // marked for destruction.
    FUObjectArray::Get().ForEach(
        [&](UObject* O) { Kept += O->GetClass() == USaveGame::StaticClass() && !O->IsPendingKill(); });
    EXPECT_EQ(Kept, 0) << "the loaded object of the other class is still held";
    FUObjectArray::Get().CollectGarbage();
    int32 Left = 0;
    // IsA takes in derived classes too: after the collection no save object of any kind may be
    // left.
    FUObjectArray::Get().ForEach([&](UObject* O) { Left += O->IsA(USaveGame::StaticClass()); });
    EXPECT_EQ(Left, 0);
    // A fresh load shows that the slot itself was rewritten with the right class, not just the
    // object in memory.
    EXPECT_NE(Cast<UZOLSaveOption>(UGameplayStatics::LoadGameFromSlot("GameOption", 0)), nullptr);
}

TEST_F(SingletonTest, ReflectedSurfaceAsTheContentSeesIt)
{
    UClass* C = USingleton::StaticClass();
    // Exact totals: a reflected function or property added to or removed from the singleton has to
    // be matched here.
    EXPECT_EQ(C->Functions.Num(), 21);
    EXPECT_EQ(C->Properties.Num(), 7);
    for (UFunction* F : C->Functions) EXPECT_TRUE(F->HasAnyFunctionFlags(FUNC_BlueprintCallable)) << F->GetName();
    // HasAll needs both flags, while HasAny above is enough for a single one.
    EXPECT_TRUE(C->FindFunctionByName("GetSingleton")->HasAllFunctionFlags(FUNC_Static | FUNC_BlueprintPure));

    int32 Num = 0;
    TArray<FName> Items;
    S->AddItemToInventory(EItemType::EEmote, "Wave");
    // Called by name as content would, with the return value going to Items and the count written
    // back to Num.
    EXPECT_EQ(Blueprint::CallR(S, "GetAllInventoryItem", Items, EItemType::EEmote, Num), EBlueprintAccess::Ok);
    EXPECT_EQ(Num, 1);
    // Access differs by property: content may not write EntryState but may write GraphicQuality.
    EXPECT_EQ(Blueprint::SetProperty(S, "EntryState", EMainState::ELogo), EBlueprintAccess::ReadOnly);
    EXPECT_EQ(Blueprint::SetProperty(S, "GraphicQuality", EGraphicQuality::Low), EBlueprintAccess::Ok);
}
