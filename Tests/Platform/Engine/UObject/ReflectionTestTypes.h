// A small package of test types for the reflection tests, registered by ClassTest.cpp, and the
// fixture that brings the registry up to date for each suite.
#pragma once

#include <gtest/gtest.h>

#include "UObject/BlueprintEvent.h"
#include "UObject/Delegates.h"
#include "UObject/Object.h"

#define TEST_PACKAGE "/Script/EngineTest"

DECLARE_ENUM(ETestColour, Red, Green, Blue)

struct FTestInner
{
    GENERATED_STRUCT_BODY()
    int32 Count = 7;
    FString Label;
};

struct FTestOuter
{
    GENERATED_STRUCT_BODY()
    FTestInner Inner;
    TArray<FName> Tags;
    ETestColour Colour = ETestColour::Green;
    float Hidden = 0.f;
};

DECLARE_DYNAMIC_DELEGATE_OneParam(FTestNumberDelegate, int32, Number);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTestPairDelegate, int32, A, const FString&, B);

class UTestThing : public UObject
{
    DECLARE_CLASS(UTestThing, UObject)
public:
    int32 Score = 3;
    FString Title;
    int32 Secret = 0;
    FTestPairDelegate OnPair;

    // Changes Score as well as returning it: on a new object AddScore(4) gives 7, and a second
    // AddScore(4) gives 11.
    int32 AddScore(int32 Delta)
    {
        Score += Delta;
        return Score;
    }
    // Half is an out parameter, and integer division truncates towards zero: 7 gives 3 and -7
    // gives -3.
    void Split(int32 Value, int32& Half) const { Half = Value / 2; }
    void Hidden() {}
    void Remember(int32 Value) { Score = Value; }
    static FString Describe(int32 N) { return "n=" + std::to_string(N); }

    // The argument types must fit the event of that name: an int32 does here, while a double stops
    // the program. A name with no event returns false.
    bool RaiseQuery(int32 Index) { return CallEvent<bool>(this, "BP_Query", Index); }
    float RaiseRate() { return CallEvent<float>(this, "BP_Rate"); }
    void RaiseNotice(const FString& Text) { CallEvent(this, "BP_Notice", Text); }
};

class ReflectionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { FReflectionRegistry::Get().ProcessPendingRegistrations(); }
    // Objects live in one global array, so leftovers from one test would otherwise show up in the
    // next test's GetObjectsOfClass counts.
    void TearDown() override { FUObjectArray::Get().DestroyAll(); }
};
