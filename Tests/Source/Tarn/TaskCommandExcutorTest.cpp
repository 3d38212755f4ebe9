// The task-command bus: every command reaches the receivers it is meant for with its event
// and its arguments (names as registered), and a relay survives its handlers.
#include "TarnTestSupport.h"

#include <set>

#include "TaskCommandExcutor.h"
#include "UMG/Widget.h"
#include "UObject/Content.h"
#include "ZOLUserWidget.h"

namespace
{
// Receives one line per handled event, so the order of the lines is the order of delivery. It
// outlives a single test, which is why SetUp empties it.
TArray<FString> GLog;

// Tries the enum types in turn. The fold over || stops at the first type that matches the
// parameter, so Out is written at most once, and stays as it was if none matches.
template <typename... E>
bool TryEnums(const FContentCall& C, const FName& Name, FString& Out)
{
    // Takes a pointer so that its type alone selects the enum; the value is then turned into its
    // registered name.
    auto One = [&](auto* Value) {
        if (Value)
            Out =
                StaticEnum<std::remove_pointer_t<decltype(Value)>>()->GetNameStringByValue(static_cast<int64>(*Value));
        return Value != nullptr;
    };
    return (One(C.Param<E>(Name)) || ...);
}

// "Event(Param=value,...)" for the parameter types the interface uses.
FString DescribeArgs(const FContentCall& C)
{
    FString Out = C.GetFunction()->GetName() + "(";
    bool bFirst = true;
    for (const FProperty* P : C.GetFunction()->GetParameters())
    {
        const FName N = P->GetFName();
        FString V;
        // %g prints six significant digits without trailing zeros, so 12.f gives "12" and 0.9f
        // gives "0.9" despite its rounding error. The expected texts below rely on it.
        auto Num = [](double D) { return FString::Printf("%g", D); };
        // Each branch asks for the parameter as one type and falls through to the next on null. A
        // type missing from the chain would leave V empty and be logged as "Name=", so a new
        // parameter type needs a branch here.
        if (bool* B = C.Param<bool>(N)) V = *B ? "true" : "false";
        else if (int32* I = C.Param<int32>(N)) V = FString::FromInt(*I);
        else if (float* F = C.Param<float>(N)) V = Num(*F);
        else if (FString* S = C.Param<FString>(N)) V = *S;
        else if (FName* Nm = C.Param<FName>(N)) V = Nm->ToString();
        else if (FVector* Vec = C.Param<FVector>(N)) V = Num(Vec->X) + "/" + Num(Vec->Y) + "/" + Num(Vec->Z);
        else if (FLinearColor* Col = C.Param<FLinearColor>(N)) V = Num(Col->R) + "/" + Num(Col->G) + "/" + Num(Col->B);
        else if (FHit* H = C.Param<FHit>(N)) V = "hit " + Num(H->DamagePoint);
        else if (FHitReturn* R = C.Param<FHitReturn>(N)) V = "return " + FString::FromInt(R->OverlapedPhotonNr);
        else if (FUserMovement* M = C.Param<FUserMovement>(N)) V = "movement " + FString::FromInt(M->Count);
        else
            TryEnums<ERandType, ECostumePart, ECustomCategory, EEyeMaterialScalarParameter, EMorphTarget, EGameMode,
                     EDetailGameMode>(C, N, V);
        // Two parameters give "ISetCostumePart(Part=Top,RowName=Shirt)", and an event without any
        // gives "IReplicateDeath()".
        Out += (bFirst ? "" : ",") + P->GetName() + "=" + V;
        bFirst = false;
    }
    return Out + ")";
}

// The receiver's name comes first, as in "A1:IReplicateAttack(SectionIndex=2)", so the log also
// tells who was reached.
void Record(FContentCall& C) { GLog.Add(C.GetSelf()->GetName() + ":" + DescribeArgs(C)); }

// A content class that implements the interface and handles every one of its events.
UClass* Implementer(const FString& Name, UClass* Parent)
{
    FContentClass Def(Name, Parent);
    Def.Implements(UTaskCommand::StaticClass());
    // Binds by walking the interface's own list, so an event added there is recorded without a
    // change here.
    for (const UFunction* Event : UTaskCommand::StaticClass()->Functions) Def.On(Event->GetFName(), &Record);
    UClass* Class = Def.Register();
    EXPECT_NE(Class, nullptr) << Def.Error();
    return Class;
}

// Starts a running game for each test, holding four actors and two widgets that differ in whether
// they implement the interface and handle its events. Only A1, A2 and Page may leave lines in the
// log.
class TaskCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitReflection();
        ASSERT_TRUE(Game.Start(TarnTestConfig()));
        GLog.Empty();
        // The content classes are static because they are registered under fixed names, once for
        // the whole program, and shared by the tests that follow. They are made here rather than
        // at namespace level so that reflection is initialised first.
        static UClass* ActorClass = Implementer("BP_CommandActor", AActor::StaticClass());
        static UClass* PageClass = Implementer("WBP_CommandPage", UZOLUserWidget::StaticClass());
        // Implements the interface but handles no event: a relay must pass over it without a log
        // line and still reach the actors behind it.
        static UClass* SilentClass = [] {
            FContentClass Def("BP_SilentActor", AActor::StaticClass());
            return Def.Implements(UTaskCommand::StaticClass()).Register();
        }();
        // Has a function of an event's name, but does not implement the interface.
        static UClass* StrangerClass = [] {
            FContentClass Def("BP_StrangerActor", AActor::StaticClass());
            Def.Function("IReplicateAttack", UTaskCommand::StaticClass()->FindOwnFunction("IReplicateAttack"), &Record);
            return Def.Register();
        }();
        CommandActor = ActorClass;
        // The spawn order matters, since the tests expect A1 before A2. The two actors that stay
        // quiet stand between them, so a relay that stopped at either would lose A2.
        First = World()->SpawnActor<AActor>(ActorClass, "A1");
        World()->SpawnActor<AActor>(SilentClass, "Silent");
        World()->SpawnActor<AActor>(StrangerClass, "Stranger");
        World()->SpawnActor<AActor>(ActorClass, "A2");
        Page = CreateWidget<UZOLUserWidget>(World(), PageClass); // never shown
        CreateWidget<UZOLUserWidget>(World());                   // a page that does not implement it
    }
    UWorld* World() const { return Game.Loop.GetWorld(); }
    template <typename... A>
    void Command(const char* Name, A&&... Args)
    {
        // Runs a command by its registered name, as content would, and notes the name for the
        // completeness check. A failed ASSERT leaves only this helper, not the test that called
        // it.
        Called.insert(Name);
        ASSERT_EQ(Blueprint::CallStatic(UTaskCommandExcutor::StaticClass(), Name, std::forward<A>(Args)...),
                  EBlueprintAccess::Ok)
            << Name;
    }

    std::set<FString> Called; // the commands run so far, by name

    FTempDirectory Saves;
    FTestGame Game{Saves.Path};
    UClass* CommandActor = nullptr;
    AActor* First = nullptr;
    UZOLUserWidget* Page = nullptr;
};
} // namespace

TEST_F(TaskCommandTest, EveryCommandReachesItsReceiversWithItsEvent)
{
    // The same world under two pointer types: the rows hand the const one to some commands and the
    // plain one to the others, and Command forwards that type to the call.
    UObject* Ctx = World();
    const UObject* ConstCtx = World();
    FHit Hit;
    // Each struct gets a value in the one field that DescribeArgs prints, so "hit 12" shows that
    // the caller's own struct arrived and not a default one.
    Hit.DamagePoint = 12.f;
    FHitReturn HitReturn;
    HitReturn.OverlapedPhotonNr = 3;
    FUserMovement Movement;
    Movement.Count = 9;
    struct FRow
    {
        // Deferred in a function, so that building the table runs nothing and the log can be
        // emptied before each command.
        std::function<void()> Run;
        FString Event; // what each receiver logs after its name
        bool bWidgets = false;
    };
    // Names are spelled exactly as registered, also where a command and its event differ, as with
    // SetMorperTargetValue and ISetMorpherTargetValue. Correcting the spelling on one side would
    // break the lookup or the comparison.
    const FRow Rows[] = {
        {[&] { Command("AddChatMessage", Ctx, FString("hi")); }, "IAddChatMessage(Message=hi)", true},
        {[&] { Command("CreateZoomSession", Ctx); }, "ICreateZoomSession()"},
        {[&] { Command("InviteGuest", Ctx); }, "IInviteGuest()"},
        {[&] { Command("PlayYoutube", Ctx, true); }, "IPlayYoutube(Play=true)"},
        {[&] { Command("Rand", ConstCtx, ERandType::Costume); }, "IRand(RandType=Costume)"},
        {[&] { Command("ReplicateApplyDamage", Ctx, Hit); }, "IReplicateApplyDamage(Hit=hit 12)"},
        {[&] { Command("ReplicateAttack", Ctx, 2); }, "IReplicateAttack(SectionIndex=2)"},
        {[&] { Command("ReplicateDeath", Ctx); }, "IReplicateDeath()"},
        {[&] { Command("ReplicateEmote", Ctx, 5); }, "IReplicateEmote(Emote=5)"},
        {[&] { Command("ReplicateGuard", Ctx); }, "IReplicateGuard()"},
        {[&] { Command("ReplicateRiding", Ctx, 1); }, "IReplicateRiding(Vehicle=1)"},
        {[&] { Command("ReplicateUnderAttack", Ctx, HitReturn); }, "IReplicateUnderAttack(HitReturn=return 3)"},
        {[&] { Command("ReplicateUserMovement", Ctx, Movement); }, "IReplicateUserMovement(UserMovement=movement 9)"},
        {[&] { Command("SetBottomSize", ConstCtx, 0.5f); }, "ISetBottomSize(Value=0.5)"},
        {[&] { Command("SetCheekSize", ConstCtx, 0.25f); }, "ISetCheekSize(Value=0.25)"},
        {[&] { Command("SetCostumePart", ConstCtx, ECostumePart::Top, FName("Shirt")); },
         "ISetCostumePart(Part=Top,RowName=Shirt)"},
        {[&] { Command("SetCustomCategory", Ctx, ECustomCategory::Eye); }, "ISetCustomCategory(Category=Eye)"},
        {[&] { Command("SetEyeMaterialScalarParameter", ConstCtx, EEyeMaterialScalarParameter::PupilScale, 0.75f); },
         "ISetEyeMaterialScalarParameter(Enum=PupilScale,Value=0.75)"},
        {[&] { Command("SetFaceFocus", ConstCtx, true); }, "ISetFaceFocus(Focus=true)"},
        {[&] { Command("SetFacialBone", ConstCtx, FVector(1.f, 2.f, 3.f)); }, "ISetFacialBone(Value=1/2/3)"},
        {[&] { Command("SetHandScale", ConstCtx, 1.25f); }, "ISetHandScale(Scale=1.25)"},
        {[&] { Command("SetHeadScale", ConstCtx, 0.9f); }, "ISetHeadScale(Scale=0.9)"},
        {[&] { Command("SetMorperTargetValue", ConstCtx, EMorphTarget::Termple, 0.3f); },
         "ISetMorpherTargetValue(Target=Termple,Value=0.3)"},
        {[&] { Command("SetScale", ConstCtx, 2.f); }, "ISetScale(Scale=2)"},
        {[&] { Command("SetSkinColor", ConstCtx, FLinearColor(0.5f, 0.25f, 1.f, 1.f)); },
         "ISetSkinColor(SkinColor=0.5/0.25/1)"},
        {[&] { Command("SetTopSize", ConstCtx, 1.5f); }, "ISetTopSize(Value=1.5)"},
        {[&] { Command("SpawnPlayer", ConstCtx); }, "ISpawnPlayer()"},
        {[&] { Command("StartScreenShare", Ctx); }, "IStartScreenShare()"},
        {[&] { Command("TeleportToNewLevel", Ctx, EGameMode::EPhoton, EDetailGameMode::EQuest, FName("Hall")); },
         "ITeleportToNewLevel(GameMode=EPhoton,DetailGameMode=EQuest,StreamingLevel=Hall)"},
    };
    // Equals the number of rows; a new command needs a row of its own as well as a new total.
    EXPECT_EQ(UTaskCommandExcutor::StaticClass()->Functions.Num(), 29);
    for (const FRow& Row : Rows)
    {
        // The set grows by exactly one only if the row ran a command not seen before. A row copied
        // without changing its name would leave the size as it was.
        const size_t CalledBefore = Called.size();
        GLog.Empty();
        Row.Run();
        // Actors in spawn order; the page only for chat lines, although it is not shown.
        const TArray<FString> Expected = Row.bWidgets ? TArray<FString>{Page->GetName() + ":" + Row.Event}
                                                      : TArray<FString>{"A1:" + Row.Event, "A2:" + Row.Event};
        // Comparing whole arrays checks the order and also that nobody else answered: a line from
        // Stranger, or from the page on an actor command, would make the log too long.
        EXPECT_EQ(GLog, Expected) << Row.Event;
        EXPECT_EQ(Called.size(), CalledBefore + 1) << Row.Event << ": a command run twice";
    }
    // Each row ran a command of its own, and together they are every command there is.
    std::set<FString> Commands;
    for (const UFunction* F : UTaskCommandExcutor::StaticClass()->Functions) Commands.insert(F->GetName());
    // Equality works both ways: a registered command without a row fails here just as a row
    // without a registered command would.
    EXPECT_EQ(Called, Commands);
    // The five events without a command are the content's alone; it may raise them as interface
    // messages, and an object whose class lacks the interface takes none.
    GLog.Empty();
    // Sent to one object and not relayed, so only A1 logs it. The next line offers its event to
    // each actor in the world, where Silent has no handler and Stranger lacks the interface.
    UTaskCommand::EvISetHead(First, FName("Round"));
    for (AActor* A : World()->GetActors()) UTaskCommand::EvIZoomUserLeave(A, FString("u1"));
    EXPECT_EQ(GLog, (TArray<FString>{"A1:ISetHead(RowName=Round)", "A1:IZoomUserLeave(UserID=u1)",
                                     "A2:IZoomUserLeave(UserID=u1)"}));
    // Command parameters keep their registered names, which differ from the events' in places.
    auto ParamNames = [](const char* Function) {
        // Collects the parameter names in declaration order, the world context included.
        TArray<FString> Names;
        for (const FProperty* P : UTaskCommandExcutor::StaticClass()->FindOwnFunction(Function)->GetParameters())
            Names.Add(P->GetName());
        return Names;
    };
    // The command has Playing where its event logs Play, and SetTopSize has Size where its event
    // logs Value. Content finds parameters by these names, so making them uniform would break its
    // calls.
    EXPECT_EQ(ParamNames("PlayYoutube"), (TArray<FString>{"WorldContextObject", "Playing"}));
    EXPECT_EQ(ParamNames("SetTopSize"), (TArray<FString>{"WorldContextObject", "Size"}));
    EXPECT_EQ(ParamNames("SetMorperTargetValue"), (TArray<FString>{"WorldContextObject", "Target", "Value"}));
}

TEST_F(TaskCommandTest, NoWorldNoReceivers)
{
    // The cast gives the null a type for the template. Both calls must still succeed, since
    // Command asserts Ok; without a world there is simply nobody to receive the event.
    Command("ReplicateDeath", static_cast<UObject*>(nullptr));
    Command("AddChatMessage", static_cast<UObject*>(NewObject<UObject>()), FString("lost"));
    EXPECT_TRUE(GLog.empty());
}

TEST_F(TaskCommandTest, ARelaySkipsAReceiverDestroyedOnTheWayAndNeverReachesANewOne)
{
    // Removes the fixture's A2 so that its replacement is spawned behind the others. The live
    // receivers are then A1, the new A2, A3 and A4, in that order.
    for (AActor* A : World()->GetActors())
        if (A->GetName() == "A2") A->Destroy();
    // The new A2 destroys the receiver after it and spawns a new one.
    static AActor* Victim = nullptr;
    // The class outlives this test, so its handler captures nothing and reaches the victim through
    // a static variable instead.
    static UClass* Destroyer = [] {
        FContentClass Def("BP_DestroyingActor", AActor::StaticClass());
        Def.Implements(UTaskCommand::StaticClass()).On("IReplicateAttack", [](FContentCall& C) {
            Record(C);
            Victim->Destroy();
            // Spawns an actor of the recording class: if the running relay reached it, "Late"
            // would appear in the log.
            C.GetSelfAs<AActor>()->GetWorld()->SpawnActor<AActor>(
                FReflectionRegistry::Get().FindClass("BP_CommandActor"), "Late");
        });
        return Def.Register();
    }();
    World()->SpawnActor<AActor>(Destroyer, "A2");
    // Set before the command runs, as the handler of A2 reads it only then. A3 comes directly
    // after A2, so it is destroyed just before its own turn.
    Victim = World()->SpawnActor<AActor>(CommandActor, "A3");
    World()->SpawnActor<AActor>(CommandActor, "A4");
    Command("ReplicateAttack", static_cast<UObject*>(World()), 4);
    // A3 is missing because it was gone when its turn came, A4 shows that the relay went on past
    // the gap, and Late is absent because receivers are settled before the first handler runs.
    EXPECT_EQ(GLog, (TArray<FString>{"A1:IReplicateAttack(SectionIndex=4)", "A2:IReplicateAttack(SectionIndex=4)",
                                     "A4:IReplicateAttack(SectionIndex=4)"}));
}
