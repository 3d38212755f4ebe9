// Pages and game modes for tests: a native test page that logs its activation, a content
// page class that logs its Blueprint events into one ordered log, and a running game whose
// maps use the game's modes.
#pragma once

#include "Engine/Engine.h"
#include "TarnTestSupport.h"
#include "UObject/Content.h"
#include "ZOLGameModeBase.h"
#include "ZOLUserWidget.h"

// One ordered log of what pages and states were told.
inline TArray<FString>& EventLog()
{
    static TArray<FString> Log;
    return Log;
}

class UTestLoggingPage : public UZOLUserWidget
{
    DECLARE_CLASS(UTestLoggingPage, UZOLUserWidget)
public:
    void ActivatePage() override
    {
        EventLog().Add(GetName() + ":Activate");
        Super::ActivatePage();
    }
    void DeactivatePage() override
    {
        EventLog().Add(GetName() + ":Deactivate");
        Super::DeactivatePage();
    }
    // What BP_Front, BP_Back and BP_Pop answer; the handlers below read these.
    float FrontResult = 0.f;
    float BackResult = 0.f;
    float PopResult = 0.f;
    // Extra work a handler runs (to push or pop re-entrantly).
    std::function<void(UTestLoggingPage*)> OnFront, OnPop;
};

// The content page: logs each event with the page's z-order at that moment.
UClass* LoggingPageClass();

UTestLoggingPage* NewPage(UWorld* World, const FString& Name);

FProjectConfig PageTestConfig();
