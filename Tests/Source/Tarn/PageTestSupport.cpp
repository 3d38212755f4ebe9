/*
 * Builds what the page tests share: a content page class whose Blueprint events write to the
 * common log, a helper that makes pages of it, and a configuration that assigns modes to maps.
 * When the game calls a page event, the handler first logs the page's name, the event and its
 * current z-order, then answers with the result the test stored on the page, and for front and pop
 * may run a callback that changes the page stack.
 */
#include "PageTestSupport.h"

#include "MainMode.h"

IMPLEMENT_CLASS(UTestLoggingPage, "/Script/TarnTest")
void UTestLoggingPage::StaticRegisterNatives(FClassBuilder&) {}

namespace
{
FString Where(UTestLoggingPage* P)
{
    // A page outside the viewport, or a missing engine or viewport, ends up as "out" instead of a
    // z-order.
    int32 Z = GEngine && GEngine->GameViewport ? GEngine->GameViewport->GetZOrder(P) : INDEX_NONE;
    return Z == INDEX_NONE ? FString("out") : "z" + std::to_string(Z);
}
} // namespace

UClass* LoggingPageClass()
{
    // Registered once and then shared, so what differs between tests has to be set on the page
    // objects.
    static UClass* Class = [] {
        FContentClass Def("WBP_TestPage", UTestLoggingPage::StaticClass());
        auto Log = [](const char* What) {
            return [What](FContentCall& C) {
                auto* P = C.GetSelfAs<UTestLoggingPage>();
                EventLog().Add(P->GetName() + ":" + What + ":" + Where(P));
            };
        };
        Def.On("BP_Front",
               [L = Log("Front")](FContentCall& C) {
                   // Logging comes first, so events caused by OnFront appear after this page's own
                   // line. The answer is also set before the callback, so a callback that changes
                   // FrontResult affects a later call and not this one.
                   L(C);
                   auto* P = C.GetSelfAs<UTestLoggingPage>();
                   C.Return(P->FrontResult);
                   if (P->OnFront) P->OnFront(P);
               })
            .On("BP_Back",
                [L = Log("Back")](FContentCall& C) {
                    L(C);
                    C.Return(C.GetSelfAs<UTestLoggingPage>()->BackResult);
                })
            .On("BP_Pop",
                [L = Log("Pop")](FContentCall& C) {
                    L(C);
                    auto* P = C.GetSelfAs<UTestLoggingPage>();
                    C.Return(P->PopResult);
                    if (P->OnPop) P->OnPop(P);
                })
            .On("BP_EscKey",
                [L = Log("Esc")](FContentCall& C) {
                    L(C);
                    C.Return(true);
                })
            .On("BP_Num", [](FContentCall& C) { C.Return(C.Get<int32>("Key") == 3); });
        UClass* Registered = Def.Register();
        EXPECT_NE(Registered, nullptr) << Def.Error();
        return Registered;
    }();
    return Class;
}

UTestLoggingPage* NewPage(UWorld* World, const FString& Name)
{
    return NewObject<UTestLoggingPage>(World, LoggingPageClass(), FName(Name));
}

FProjectConfig PageTestConfig()
{
    // The game's own mode classes are used here; a test that wants a logging mode overrides a
    // map's entry.
    FProjectConfig Config = TarnTestConfig(""); // no singleton unless a test names one
    Config.GameDefaultMap = "Entry";
    Config.MapGameModes.Add("Entry", "/Script/Tarn.ZOLGameModeBase");
    Config.MapGameModes.Add("Main", "/Script/Tarn.MainMode");
    Config.MapGameModes.Add("Photon", "/Script/Tarn.ZOLGameModeBase");
    Config.MapGameModes.Add("Room", "/Script/Tarn.LauncherMode");
    return Config;
}
