/*
 * Holds the options, the participant's session and the stack of level records in one object
 * reached through the engine. LoadGameOption carries options from the save slot into
 * GraphicQuality and the sound classes, then calls SaveGameOption, which collects the live values
 * and writes the slot again. Login, the inventory methods and UpdateGold change UserSession in
 * memory only. The level methods treat StackGameMode as last in, first out.
 */
#include "Singleton.h"

#include <limits>

#include "Engine/Engine.h"
#include "Kismet/GameplayStatics.h"
#include "Serialization/JsonReader.h"
#include "Tarn.h"
#include "ZOLSaveOption.h"

IMPLEMENT_CLASS(USingleton, TARN_PACKAGE)
void USingleton::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint32 Callable = FUNC_BlueprintCallable;
    constexpr uint32 Pure = FUNC_BlueprintCallable | FUNC_BlueprintPure;
    B.Property<&USingleton::MusicClass>("MusicClass", CPF_EdEditable | CPF_BPReadOnly)
        .Property<&USingleton::UIClass>("UIClass", CPF_EdEditable | CPF_BPReadOnly)
        .Property<&USingleton::EffectClass>("EffectClass", CPF_EdEditable | CPF_BPReadOnly)
        .Property<&USingleton::GraphicQuality>("GraphicQuality", CPF_BPReadWrite)
        .Property<&USingleton::StackGameMode>("StackGameMode", CPF_EdVisible | CPF_BPReadOnly)
        .Property<&USingleton::EntryState>("EntryState", CPF_EdVisible | CPF_BPReadOnly)
        .Property<&USingleton::UserSession>("UserSession", CPF_BPReadWrite);
    B.Function<&USingleton::GetSingleton>("GetSingleton", Pure, {"WorldContextObject"})
        .Function<&USingleton::GetGraphicQuality>("GetGraphicQuality", Callable)
        .Function<&USingleton::SetGraphicQuality>("SetGraphicQuality", Callable, {"WorldContextObject", "Quality"})
        .Function<&USingleton::GetSoundVolume>("GetSoundVolume", Callable, {"SoundClass"})
        .Function<&USingleton::SetSoundVolume>("SetSoundVolume", Callable, {"SoundClass", "Volume"})
        .Function<&USingleton::LoadGameOption>("LoadGameOption", Callable, {"WorldContextObject"})
        .Function<&USingleton::Load>("Load", Callable, {"WorldContextObject"})
        .Function<&USingleton::SaveGameOption>("SaveGameOption", Callable)
        .Function<&USingleton::Save>("Save", Callable)
        .Function<&USingleton::Login>("Login", Callable, {"Json"})
        .Function<&USingleton::GetPlayerDocument>("GetPlayerDocument", Pure)
        .Function<&USingleton::AddItemToInventory>("AddItemToInventory", Callable, {"Type", "Name"})
        .Function<&USingleton::FindItemFromInventory>("FindItemFromInventory", Pure, {"Name"})
        .Function<&USingleton::GetAllInventoryItem>("GetAllInventoryItem", Callable, {"Type", "Num"})
        .Function<&USingleton::UpdateGold>("UpdateGold", Callable, {"Gold"})
        .Function<&USingleton::LoadGame>("LoadGame", Callable, {"Json"})
        .Function<&USingleton::SaveGame>("SaveGame", Callable)
        .Function<&USingleton::PushPhotonLevel>("PushPhotonLevel", Callable, {"StreamingLevel", "StartState"})
        .Function<&USingleton::PopLevel>("PopLevel", Callable)
        .Function<&USingleton::PopAllLevel>("PopAllLevel", Callable)
        .Function<&USingleton::FrontGameModeRecord>("FrontGameModeRecord", Callable);
}

// The context argument is ignored. The result is null while there is no engine object, or when its
// singleton is of another class, so callers must check it.
USingleton* USingleton::GetSingleton(UObject*) { return GEngine ? Cast<USingleton>(GEngine->GameSingleton) : nullptr; }

void USingleton::SetGraphicQuality(UObject* WorldContextObject, EGraphicQuality Quality)
{
    // Anything but High and Normal is Low; an out-of-range value is stored as what it applies.
    if (Quality != EGraphicQuality::High && Quality != EGraphicQuality::Normal) Quality = EGraphicQuality::Low;
    // Stored before the world check, so the choice is kept and can be saved even when there is no
    // world to run the commands in.
    GraphicQuality = Quality;
    if (!GetWorldFromContextObject(WorldContextObject)) return;
    // The quality's numeric value picks the row, so the rows must stay in the order of the
    // enumerators. A value of 1, for example, runs the second row: 75 percent screen size, virtual
    // shadows off and a mip bias of 1.
    static const char* const Commands[][3] = {
        {"r.screenpercentage 100", "r.shadow.virtual.enable 1", "r.mipmaplodbias 0"},
        {"r.screenpercentage 75", "r.shadow.virtual.enable 0", "r.mipmaplodbias 1"},
        {"r.screenpercentage 50", "r.shadow.virtual.enable 0", "r.mipmaplodbias 2"},
    };
    // Adding an enumerator without a row stops the build here; otherwise the index below could run
    // past the table.
    static_assert(std::size(Commands) == static_cast<size_t>(EnumCount<EGraphicQuality>()));
    for (const char* Command : Commands[static_cast<uint8>(Quality)])
        UKismetSystemLibrary::ExecuteConsoleCommand(WorldContextObject, Command);
}

// Null means either a value without a sound class or a class that was never assigned, so each
// caller tests the result.
USoundClass* USingleton::GetSoundClass(ESoundClass SoundClass) const
{
    switch (SoundClass)
    {
    case ESoundClass::EMusic: return MusicClass;
    case ESoundClass::EUI: return UIClass;
    case ESoundClass::EEffect: return EffectClass;
    default: return nullptr;
    }
}

float USingleton::GetSoundVolume(ESoundClass SoundClass)
{
    USoundClass* C = GetSoundClass(SoundClass);
    // An unassigned class reports 0, the same as a muted one.
    return C ? C->Properties.Volume : 0.f;
}

void USingleton::SetSoundVolume(ESoundClass SoundClass, float Volume)
{
    // The volume goes into the sound class object itself, unclamped, and that object is also where
    // GetSoundVolume and SaveGameOption read it back.
    if (USoundClass* C = GetSoundClass(SoundClass)) C->Properties.Volume = Volume;
}

void USingleton::LoadGameOption(UObject* WorldContextObject)
{
    USaveGame* Loaded = UGameplayStatics::LoadGameFromSlot(OptionSlotName, 0);
    UZOLSaveOption* Option = Cast<UZOLSaveOption>(Loaded);
    // A slot of another class is of no use here: let its object go.
    if (Loaded && !Option) Loaded->MarkPendingKill();
    // With nothing usable in the slot, a new object supplies its default values, so a first run
    // follows the same path as a later one.
    if (!Option) Option = Cast<UZOLSaveOption>(UGameplayStatics::CreateSaveGameObject(UZOLSaveOption::StaticClass()));
    if (Option)
    {
        // Going through the setter turns an out-of-range stored quality into Low and also runs the
        // console commands.
        SetGraphicQuality(WorldContextObject, Option->GraphicQuality);
        if (MusicClass) MusicClass->Properties.Volume = Option->BGMVolume;
        if (UIClass) UIClass->Properties.Volume = Option->UIVolume;
        if (EffectClass) EffectClass->Properties.Volume = Option->EffectVolume;
        // The values have been copied out by now, so the object can be left to the garbage
        // collector.
        Option->MarkPendingKill();
    }
    // Writes the slot even when nothing was loaded, so it then holds the values in effect,
    // including a corrected quality. SaveGameOption creates its own object and does not need the
    // one released above.
    SaveGameOption();
}

void USingleton::SaveGameOption()
{
    // Each save starts from a new object, so a sound class that is not assigned leaves its volume
    // at that object's default.
    auto* Option = Cast<UZOLSaveOption>(UGameplayStatics::CreateSaveGameObject(UZOLSaveOption::StaticClass()));
    if (!Option) return;
    Option->GraphicQuality = GraphicQuality;
    if (MusicClass) Option->BGMVolume = MusicClass->Properties.Volume;
    if (UIClass) Option->UIVolume = UIClass->Properties.Volume;
    if (EffectClass) Option->EffectVolume = EffectClass->Properties.Volume;
    UGameplayStatics::SaveGameToSlot(Option, OptionSlotName, 0);
    Option->MarkPendingKill();
}

void USingleton::Login(const FString& Json)
{
    TSharedPtr<FJsonObject> Profile = FJsonObject::Parse(Json);
    // Text that does not parse leaves the whole account as it was.
    if (!Profile) return;
    FAccount& Account = UserSession.Account;
    Account.Platform = "Kakao";
    Account.ID = FName(Profile->GetStringField("id"));
    Account.ConnectedAt = Profile->GetStringField("connected_at");
    // The nested object is optional; without it the nickname and image from an earlier login stay.
    if (TSharedPtr<FJsonObject> Properties = Profile->GetObjectField("properties"))
    {
        Account.NickName = Properties->GetStringField("nickname");
        Account.ProfileImage = Properties->GetStringField("profile_image");
    }
}

// Duplicates are not filtered: adding the same name twice stores it twice. Types other than
// vehicle and emote are ignored.
void USingleton::AddItemToInventory(EItemType Type, FName Name)
{
    if (Type == EItemType::EVehicle) UserSession.Player.Vehicle.Add(Name);
    else if (Type == EItemType::EEmote) UserSession.Player.Emote.Add(Name);
}

bool USingleton::FindItemFromInventory(FName Name)
{
    // Both lists are searched, so the result does not tell which kind of item matched.
    return UserSession.Player.Emote.Contains(Name) || UserSession.Player.Vehicle.Contains(Name);
}

TArray<FName> USingleton::GetAllInventoryItem(EItemType Type, int32& Num)
{
    TArray<FName> Items;
    if (Type == EItemType::EVehicle) Items = UserSession.Player.Vehicle;
    else if (Type == EItemType::EEmote) Items = UserSession.Player.Emote;
    // Items is a copy of the chosen list; for any other type it is empty and Num is 0.
    Num = Items.Num();
    return Items;
}

void USingleton::UpdateGold(int32 Gold)
{
    // Saturates instead of wrapping; a negative balance stays allowed.
    int64 Sum = static_cast<int64>(UserSession.Player.Gold) + Gold;
    // The sum is taken in 64 bits so it cannot overflow before the clamp: 2147483000 plus 1000
    // gives 2147484000, which is stored as 2147483647.
    Sum = std::clamp<int64>(Sum, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max());
    UserSession.Player.Gold = static_cast<int32>(Sum);
}

void USingleton::PushPhotonLevel(FName StreamingLevel, EPhotonGameState StartState)
{
    // A number outside the enumeration is dropped here, so no record with an invalid start state
    // reaches the stack.
    if (!StaticEnum<EPhotonGameState>()->IsValidEnumValue(static_cast<int64>(StartState))) return;
    FGameModeRecord Record;
    Record.GameMode = EGameMode::EPhoton;
    Record.StreamingLevelName = StreamingLevel;
    Record.StartPhotonState = StartState;
    StackGameMode.Add(Record);
}

int32 USingleton::PopLevel()
{
    // Popping an empty stack is harmless and returns 0. With two records, the first call removes
    // the newer one and returns 1, and the second empties the stack and returns 0.
    if (StackGameMode.Num() == 0) return 0;
    StackGameMode.Pop();
    // A record left on the stack is a realtime level: 1 makes the game mode reopen "Photon".
    return StackGameMode.Num() == 0 ? 0 : 1;
}

FGameModeRecord USingleton::FrontGameModeRecord()
{
    // The front is the most recently pushed record, the one PopLevel would remove next. An empty
    // stack gives a default record.
    return StackGameMode.Num() ? StackGameMode.Last() : FGameModeRecord();
}
