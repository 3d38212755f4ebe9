// The base of every game mode: the stack of pages, key forwarding to the top page, travel
// between the game's maps over the singleton's level stack, and the Funapi pumps while it ticks.
#pragma once

#include "Engine/LevelStreaming.h"
#include "GameFramework/Actor.h"
#include "ZOLDelegates.h"

class UZOLUserWidget;

class AZOLGameModeBase : public AGameModeBase
{
    DECLARE_CLASS(AZOLGameModeBase, AGameModeBase)
public:
    void BeginPlay() override;
    void Tick(float DeltaTime) override;
    void EndPlay() override;

    void PushWidget(UZOLUserWidget* UserWidget, bool TopMost);
    void PushWidgetEx(UZOLUserWidget* UserWidget, bool TopMost,
                      const FNotifyGameViewportChanged& OnNotifyGameViewportChanged);
    void PopWidget(int32 PopCount);
    void PopAllWidget();
    void ReturnToTopWidget();
    int32 GetDepth() { return WidgetStack.Num(); }

    bool BKey();
    bool CKey();
    bool EnterKey();
    bool EscKey();
    bool JKey();
    bool OKey();
    bool SpaceKey();
    bool TabKey();
    bool VKey();
    bool ZKey();
    bool Num(int32 Key);

    void PushPhotonLevel(FName StreamingLevel, EPhotonGameState EntryState);
    void PopLevel(int32 PopCount);
    void ReturnToMainLevel(EMainState EntryState);
    FGameModeRecord FrontGameModeRecord();
    TArray<ULevelStreaming*> GetStreamingLevels();
    bool IsLevelLoaded();
    bool IsLevelVisible();

    void DevelopMode();
    bool GetDevelopMode();
    void InstallNewLauncher(const FString& URL);
    void HttpLoad(const FString& Key, const FHttpErrorDelegate& InOnError, const FHttpResponeDelegate& InOnRespone);
    void HttpSave(const FString& Key, const FHttpErrorDelegate& InOnError, const FHttpResponeDelegate& InOnRespone);

    // The current top page, none when the stack is empty or its top entry holds no live page.
    UZOLUserWidget* GetTopWidget() const;
    // The pages bottom first; an entry without a live page reads as none.
    TArray<UZOLUserWidget*> GetWidgetStack() const;

private:
    struct FPageEntry
    {
        // Pages belong to the garbage collector: a page that is gone reads as no page.
        TWeakObjectPtr<UZOLUserWidget> Page;
        uint64 Id = 0;
    };
    void Push(UZOLUserWidget* UserWidget, bool TopMost, const FNotifyGameViewportChanged* Notify);
    void PopOne();
    UZOLUserWidget* LivePage(const FPageEntry& Entry) const;
    template <typename Fn>
    bool ForwardKey(Fn&& Key);

    TArray<FPageEntry> WidgetStack;
    uint64 NextEntryId = 1;
};
