/*
 * Registers the fields of two save classes under the names by which reflection finds them.
 */
#include "ZOLSaveGame.h"

#include "Tarn.h"
#include "ZOLSaveOption.h"

IMPLEMENT_CLASS(UZOLSaveGame, TARN_PACKAGE)
void UZOLSaveGame::StaticRegisterNatives(FClassBuilder& B)
{
    B.Property<&UZOLSaveGame::Slot>("Slot", CPF_EdEditable | CPF_BPReadOnly)
        .Property<&UZOLSaveGame::PlayerSlot>("PlayerSlot", CPF_EdEditable | CPF_BPReadOnly);
}

IMPLEMENT_CLASS(UZOLSaveOption, TARN_PACKAGE)
void UZOLSaveOption::StaticRegisterNatives(FClassBuilder& B)
{
    // Blueprints may write these options, whereas the fields of UZOLSaveGame above are read-only
    // to them.
    constexpr uint64 Access = CPF_EdEditable | CPF_BPReadWrite;
    B.Property<&UZOLSaveOption::GraphicQuality>("GraphicQuality", Access)
        .Property<&UZOLSaveOption::BGMVolume>("BGMVolume", Access)
        .Property<&UZOLSaveOption::UIVolume>("UIVolume", Access)
        .Property<&UZOLSaveOption::EffectVolume>("EffectVolume", Access);
}
