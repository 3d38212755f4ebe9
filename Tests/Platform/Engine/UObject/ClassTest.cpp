// The reflection registry as the content sees it, on a small package of test types.
#include <gtest/gtest.h>

#include "UObject/BlueprintEvent.h"
#include "UObject/Content.h"
#include "UObject/Delegates.h"
#include "UObject/Interface.h"
#include "UObject/Object.h"

#include "ReflectionTestTypes.h"

// Registers a small set of native types and checks what the reflection registry makes of them:
// names, enumerators, struct memory, events, calls by name and delegates. The names and flags in
// the registration blocks are what the tests look up, so both have to change together. Content
// classes are built at run time with FContentClass, and Register returns null when a definition
// does not fit its parent. Objects of those classes then receive events through handlers that
// fetch their arguments by name.
IMPLEMENT_ENUM(ETestColour, TEST_PACKAGE)
IMPLEMENT_STRUCT(FTestInner, TEST_PACKAGE)
{
    B.Member("Count", &FTestInner::Count, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Label", &FTestInner::Label, CPF_BPReadOnly | CPF_EdVisible);
}
IMPLEMENT_STRUCT(FTestOuter, TEST_PACKAGE)
{
    // Hidden is registered without flags, so it counts among the struct's four properties while
    // Blueprint access to it is refused.
    B.Member("Inner", &FTestOuter::Inner, CPF_BPReadWrite)
        .Member("Tags", &FTestOuter::Tags, CPF_BPReadWrite)
        .Member("Colour", &FTestOuter::Colour, CPF_BPReadWrite)
        .Member("Hidden", &FTestOuter::Hidden, CPF_None);
}
IMPLEMENT_DELEGATE(FTestNumberDelegate, TEST_PACKAGE)
IMPLEMENT_DELEGATE(FTestPairDelegate, TEST_PACKAGE)
IMPLEMENT_CLASS(UTestThing, TEST_PACKAGE)
void UTestThing::StaticRegisterNatives(FClassBuilder& B)
{
    // The names in braces are how handlers fetch arguments, as C.Get<int32>("Index") does for
    // BP_Query. They are plain strings, so the compiler will not notice a renamed one that a
    // handler still asks for.
    B.Property<&UTestThing::Score>("Score", CPF_BPReadWrite | CPF_EdEditable)
        .Property<&UTestThing::Title>("Title", CPF_BPReadOnly)
        .Property<&UTestThing::Secret>("Secret", CPF_None)
        .Property<&UTestThing::OnPair>("OnPair", CPF_BlueprintAssignable)
        .Function<&UTestThing::AddScore>("AddScore", FUNC_BlueprintCallable, {"Delta"})
        .Function<&UTestThing::Split>("Split", FUNC_BlueprintCallable | FUNC_BlueprintPure, {"Value", "Half"})
        .Function<&UTestThing::Hidden>("Hidden", FUNC_None)
        .Function<&UTestThing::Describe>("Describe", FUNC_BlueprintCallable, {"N"})
        .Event<bool(int32)>("BP_Query", FUNC_None, {"Index"})
        .Event<float()>("BP_Rate", FUNC_None)
        .Event<void(const FString&)>("BP_Notice", FUNC_None, {"Text"});
}

IMPLEMENT_PACKAGE_TYPES(EngineTest, TEST_PACKAGE)
{
    R.Class<UTestThing>().Struct<FTestInner>().Struct<FTestOuter>().Enum<ETestColour>();
    R.Delegate<FTestNumberDelegate>().Delegate<FTestPairDelegate>();
}

// An interface that classes take on after they were built (a package of its own, so the one
// above keeps its single class).
#define TEST_LATE_PACKAGE "/Script/EngineTestLate"
class UTestLateInterface : public UInterface
{
    DECLARE_CLASS(UTestLateInterface, UInterface)
};
IMPLEMENT_CLASS(UTestLateInterface, TEST_LATE_PACKAGE)
void UTestLateInterface::StaticRegisterNatives(FClassBuilder& B)
{
    B.Flags(CLASS_Abstract | CLASS_Interface).Event<void(int32)>("BP_FromInterface", FUNC_None, {"Value"});
}
IMPLEMENT_PACKAGE_TYPES(EngineTestLate, TEST_LATE_PACKAGE) { R.Class<UTestLateInterface>(); }

TEST_F(ReflectionTest, PackageListsTypesByRegisteredName)
{
    UPackage* P = FReflectionRegistry::Get().FindPackage(TEST_PACKAGE);
    ASSERT_NE(P, nullptr);
    ASSERT_EQ(P->Classes.Num(), 1);
    // Registered names drop the C++ prefix of classes and structs: UTestThing is TestThing and
    // FTestOuter is TestOuter. An enumeration keeps its full name, and a delegate's signature gets
    // __DelegateSignature at the end.
    EXPECT_EQ(P->Classes[0]->GetName(), "TestThing");
    EXPECT_EQ(P->Classes[0]->GetSuperClass(), UObject::StaticClass());
    EXPECT_EQ(P->FindStruct("TestOuter"), FTestOuter::StaticStruct());
    EXPECT_EQ(P->FindEnum("ETestColour"), StaticEnum<ETestColour>());
    EXPECT_NE(P->FindDelegateSignature("TestPairDelegate__DelegateSignature"), nullptr);
    EXPECT_TRUE(
        P->FindDelegateSignature("TestPairDelegate__DelegateSignature")->HasAnyFunctionFlags(FUNC_MulticastDelegate));
}

TEST_F(ReflectionTest, EnumNamesValuesAndMax)
{
    UEnum* E = StaticEnum<ETestColour>();
    // Red, Green and Blue have the values 0 to 2, and the fourth entry is ETestColour_MAX with 3.
    ASSERT_EQ(E->NumEnums(), 4);
    EXPECT_EQ(E->GetNameStringByIndex(3), "ETestColour_MAX");
    EXPECT_EQ(E->GetMaxEnumValue(), 3);
    EXPECT_EQ(E->GetNameByValue(1).ToString(), "ETestColour::Green");
    EXPECT_EQ(E->GetValueByName("Blue"), 2);
    int64 V = -1;
    // The _MAX entry is listed but refused as a value when parsing. Parsing ignores case, so red
    // gives 0.
    EXPECT_FALSE(E->TryParseValueName("ETestColour_MAX", V));
    EXPECT_FALSE(E->TryParseValueName("Purple", V));
    EXPECT_TRUE(E->TryParseValueName("red", V));
    EXPECT_EQ(V, 0);
}

TEST_F(ReflectionTest, StructMembersInOrderWithOffsetsAndGarbageFreeInit)
{
    UScriptStruct* S = FTestOuter::StaticStruct();
    ASSERT_EQ(S->Properties.Num(), 4);
    EXPECT_EQ(S->Properties[1]->GetCPPType(), "TArray<FName>");
    EXPECT_EQ(S->Properties[2]->GetCPPType(), "ETestColour");
    alignas(FTestOuter) unsigned char Mem[sizeof(FTestOuter)];
    // The fill makes a member that InitializeStruct fails to set stand out, since it would hold
    // 0xAB bytes instead of its default.
    std::memset(Mem, 0xAB, sizeof(Mem));
    S->InitializeStruct(Mem);
    auto* O = reinterpret_cast<FTestOuter*>(Mem);
    EXPECT_EQ(O->Inner.Count, 7);
    EXPECT_EQ(O->Colour, ETestColour::Green);
    EXPECT_EQ(O->Hidden, 0.f);
    EXPECT_TRUE(O->Tags.empty());
    FTestOuter Copy;
    S->CopyScriptStruct(&Copy, O);
    // Changing the copy must not reach the original, which shows that the array's contents were
    // copied and not shared.
    Copy.Tags.Add("x");
    EXPECT_TRUE(O->Tags.empty());
    // Mem is a plain byte array, so no destructor runs for the struct inside it. This call has to
    // end its life, and O must not be used afterwards.
    S->DestroyStruct(Mem);
}

TEST_F(ReflectionTest, EventsWithAndWithoutContentImplementation)
{
    UTestThing* Plain = NewObject<UTestThing>();
    // An event without a handler does nothing and returns the zero value of its type.
    EXPECT_FALSE(Plain->RaiseQuery(1));
    EXPECT_EQ(Plain->RaiseRate(), 0.f);

    FString Seen;
    FContentClass Def("BP_Thing", UTestThing::StaticClass());
    Def.On("BP_Query", [](FContentCall& C) { C.Return(C.Get<int32>("Index") == 4); })
        .On("BP_Notice", [&](FContentCall& C) { Seen = C.Get<FString>("Text"); })
        .Default("Score", int32(40));
    UClass* Cls = Def.Register();
    ASSERT_NE(Cls, nullptr) << Def.Error();
    UTestThing* Content = NewObject<UTestThing>(nullptr, Cls);
    ASSERT_NE(Content, nullptr);
    EXPECT_EQ(Content->Score, 40);
    EXPECT_TRUE(Content->RaiseQuery(4));
    EXPECT_FALSE(Content->RaiseQuery(5));
    Content->RaiseNotice("hello");
    EXPECT_EQ(Seen, "hello");

    EXPECT_EQ(FContentClass("BP_Bad", UTestThing::StaticClass()).On("BP_Nope", nullptr).Register(), nullptr);
    // A default must have the property's own type: int32(40) is accepted for Score above, while a
    // float is refused and not converted.
    EXPECT_EQ(FContentClass("BP_Bad2", UTestThing::StaticClass()).Default("Score", 1.5f).Register(), nullptr);
    // A function that takes an inherited event's name must take the event's arguments too.
    FContentClass Clash("BP_Bad3", UTestThing::StaticClass());
    // BP_Notice passes a string, but this signature takes a number, so the definition is refused
    // and the error names the function.
    Clash.Function("BP_Notice", FTestNumberDelegate::StaticSignature(), [](FContentCall&) {});
    EXPECT_EQ(Clash.Register(), nullptr);
    EXPECT_NE(Clash.Error().find("BP_Notice"), std::string::npos) << Clash.Error();
}

// Look-ups are remembered per class and forgotten whenever a class changes: what is added or
// registered after a look-up, a miss included, is found.
TEST_F(ReflectionTest, LookUpsSeeWhatIsAddedAfterThem)
{
    static constexpr TBlueprintEvent<void(int32)> Late{"BP_Late", FUNC_None, "Value"};
    // The event is added to a content class made for this test, so UTestThing itself, which the
    // other tests use, stays as it is.
    UClass* Base = FContentClass("BP_LateBase", UTestThing::StaticClass()).Register();
    ASSERT_NE(Base, nullptr);
    UTestThing* Plain = NewObject<UTestThing>(nullptr, Base);
    // This look-up has to miss before the event is added; without it the test would not show that
    // a remembered miss is dropped.
    EXPECT_EQ(Plain->FindFunction("BP_Late"), nullptr);
    Late(Plain, 1); // no such event yet: nothing happens
    EXPECT_EQ(Plain->Score, 3);

    // The base gains the event with a native body, as a module loaded later would declare it.
    FClassBuilder(Base).Function<&UTestThing::Remember>("BP_Late", FUNC_Event | FUNC_BlueprintEvent, {"Value"});
    // Function names are found without regard to case.
    ASSERT_NE(Plain->FindFunction("bp_late"), nullptr);
    Late(Plain, 2); // the miss is forgotten: the body runs
    EXPECT_EQ(Plain->Score, 2);

    // A content class implementing it, registered now, runs its handler through the declaration.
    int32 Seen = 0;
    FContentClass Def("BP_LateHandler", Base);
    Def.On("BP_Late", [&](FContentCall& C) { Seen = C.Get<int32>("Value"); });
    UTestThing* Handled = NewObject<UTestThing>(nullptr, Def.Register());
    ASSERT_NE(Handled, nullptr);
    Late(Handled, 5);
    EXPECT_EQ(Seen, 5);
    EXPECT_EQ(Handled->Score, 3); // the handler, not the body below it
    Late(Plain, 6);               // the base itself still has only its body
    EXPECT_EQ(Seen, 5);
    EXPECT_EQ(Plain->Score, 6);

    // Defined again under the same name: new objects take the new definition, old ones keep theirs.
    FContentClass Again("BP_LateHandler", Base);
    // The minus sign tells the two definitions apart: 7 raised on the new object gives -7, while 8
    // on the old one still gives 8.
    Again.On("BP_Late", [&](FContentCall& C) { Seen = -C.Get<int32>("Value"); });
    UTestThing* Redefined = NewObject<UTestThing>(nullptr, Again.Register());
    ASSERT_NE(Redefined, nullptr);
    Late(Redefined, 7);
    EXPECT_EQ(Seen, -7);
    Late(Handled, 8);
    EXPECT_EQ(Seen, 8);
}

// A class that gains a callable function or an interface after a look-up missed: calls by name
// and raises through a declaration find them.
TEST_F(ReflectionTest, AMissIsForgottenWhenTheClassGainsAFunctionOrAnInterface)
{
    static constexpr TBlueprintEvent<void(int32)> FromInterface{"BP_FromInterface", FUNC_None, "Value"};
    UClass* Base = FContentClass("BP_GainsLater", UTestThing::StaticClass()).Register();
    ASSERT_NE(Base, nullptr);
    UTestThing* T = NewObject<UTestThing>(nullptr, Base);

    // This call and the look-up of BP_FromInterface further down must fail first, so that there is
    // a miss to forget.
    EXPECT_EQ(Blueprint::Call(T, "Gained", int32(1)), EBlueprintAccess::NotFound);
    FClassBuilder(Base).Function<&UTestThing::Remember>("Gained", FUNC_BlueprintCallable, {"Value"});
    EXPECT_EQ(Blueprint::Call(T, "Gained", int32(2)), EBlueprintAccess::Ok);
    EXPECT_EQ(T->Score, 2);

    EXPECT_EQ(T->FindFunction("BP_FromInterface"), nullptr);
    FromInterface(T, 3);
    EXPECT_FALSE(Base->ImplementsInterface(UTestLateInterface::StaticClass()));
    FClassBuilder(Base).Implements(UTestLateInterface::StaticClass());
    EXPECT_TRUE(Base->ImplementsInterface(UTestLateInterface::StaticClass()));
    const UFunction* Found = T->FindFunction("BP_FromInterface");
    ASSERT_NE(Found, nullptr);
    // The function found is the interface's own, not a copy made for the class that implements it.
    EXPECT_EQ(Found->OwnerClass, UTestLateInterface::StaticClass());

    // A content class of the base now implements the interface's event; raised through the
    // declaration that missed on the base, it runs.
    int32 Seen = 0;
    FContentClass Def("BP_GainsLaterHandler", Base);
    Def.On("BP_FromInterface", [&](FContentCall& C) { Seen = C.Get<int32>("Value"); });
    UTestThing* Handled = NewObject<UTestThing>(nullptr, Def.Register());
    ASSERT_NE(Handled, nullptr);
    FromInterface(Handled, 4);
    EXPECT_EQ(Seen, 4);
}

TEST_F(ReflectionTest, BlueprintCallsAndPropertyAccessHonourFlags)
{
    UTestThing* T = NewObject<UTestThing>();
    int32 R = 0;
    // Score starts at 3, and adding 2 returns 5.
    EXPECT_EQ(Blueprint::CallR(T, "AddScore", R, int32(2)), EBlueprintAccess::Ok);
    EXPECT_EQ(R, 5);
    int32 Half = 0;
    // Half is an output argument: the call writes the result, 9 / 2 = 4 in whole numbers, back
    // into the caller's variable.
    EXPECT_EQ(Blueprint::Call(T, "Split", int32(9), Half), EBlueprintAccess::Ok);
    EXPECT_EQ(Half, 4);
    EXPECT_EQ(Blueprint::Call(T, "Hidden"), EBlueprintAccess::NotCallable);
    // The flags hold back calls by content, not the look-up itself. That is why Hidden answers
    // NotCallable and a name that does not exist answers NotFound.
    EXPECT_NE(T->FindFunction("Hidden"), nullptr);
    EXPECT_EQ(Blueprint::Call(T, "Missing"), EBlueprintAccess::NotFound);
    // Arguments are not converted, so a float is refused for an int32 parameter even when its
    // value is whole.
    EXPECT_EQ(Blueprint::Call(T, "AddScore", 2.0f), EBlueprintAccess::TypeMismatch);
    FString D;
    EXPECT_EQ(Blueprint::CallStaticR(UTestThing::StaticClass(), "Describe", D, int32(3)), EBlueprintAccess::Ok);
    EXPECT_EQ(D, "n=3");

    EXPECT_EQ(Blueprint::SetProperty(T, "Score", int32(11)), EBlueprintAccess::Ok);
    EXPECT_EQ(T->Score, 11);
    // Title can be read but not written, while Secret below cannot even be read.
    EXPECT_EQ(Blueprint::SetProperty(T, "Title", FString("x")), EBlueprintAccess::ReadOnly);
    FString Title;
    EXPECT_EQ(Blueprint::GetProperty(T, "Title", Title), EBlueprintAccess::Ok);
    int32 Secret;
    EXPECT_EQ(Blueprint::GetProperty(T, "Secret", Secret), EBlueprintAccess::NotVisible);

    FTestOuter O;
    float H;
    EXPECT_EQ(Blueprint::GetMember(O, "Hidden", H), EBlueprintAccess::NotVisible);
    FString Label;
    EXPECT_EQ(Blueprint::SetMember(O.Inner, "Label", FString("y")), EBlueprintAccess::ReadOnly);
    EXPECT_EQ(Blueprint::GetMember(O.Inner, "Label", Label), EBlueprintAccess::Ok);
}

TEST_F(ReflectionTest, DelegatesStopFiringWhenTheirObjectIsGone)
{
    UFunction* Sig = FTestNumberDelegate::StaticSignature();
    UFunction* PairSig = FTestPairDelegate::StaticSignature();
    int32 Got = 0;
    FString Text;
    FContentClass Def("BP_Listener", UObject::StaticClass());
    // Number, A and B are the argument names in the two delegate signatures. Got is set by
    // OnNumber but added to by OnPair, so the later checks can count how often the pair handler
    // ran.
    Def.Function("OnNumber", Sig, [&](FContentCall& C) { Got = C.Get<int32>("Number"); })
        .Function("OnPair", PairSig, [&](FContentCall& C) { Got += C.Get<int32>("A"), Text = C.Get<FString>("B"); });
    UClass* Cls = Def.Register();
    ASSERT_NE(Cls, nullptr) << Def.Error();
    UObject* L = NewObject<UObject>(nullptr, Cls);

    FTestNumberDelegate D;
    D.BindUFunction(L, "OnNumber");
    EXPECT_TRUE(D.IsBound());
    D.Execute(12);
    EXPECT_EQ(Got, 12);

    UTestThing* T = NewObject<UTestThing>();
    T->OnPair.AddUFunction(L, "OnPair");
    // Adding the same function of the same object again has no effect: one broadcast of 1 takes
    // Got from 12 to 13, not to 14.
    T->OnPair.AddUFunction(L, "OnPair");
    T->OnPair.Broadcast(1, "b");
    EXPECT_EQ(Got, 13);
    EXPECT_EQ(Text, "b");

    FTestNumberDelegate Wrong;
    Wrong.BindUFunction(L, "OnPair"); // mismatched signature never runs
    Wrong.Execute(100);
    EXPECT_EQ(Got, 13);

    // From this point the object counts as gone for delegates, even before it is collected: D
    // reports itself unbound, and both Execute and Broadcast skip it.
    L->MarkPendingKill();
    EXPECT_FALSE(D.IsBound());
    D.Execute(99);
    T->OnPair.Broadcast(5, "c");
    EXPECT_EQ(Got, 13);
    // Once the object has been collected, L must not be used any more, and D has to recognise that
    // without calling into it.
    FUObjectArray::Get().CollectGarbage();
    D.ExecuteIfBound(98);
    EXPECT_EQ(Got, 13);
}
