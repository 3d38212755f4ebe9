// The engine's packages: the types each one lists, found by path.
#include "UObject/ReflectionTestTypes.h"

#include "UObject/ClassPath.h"

// The engine's packages hold their whole lists once reflection is built, also the types no
// code has used yet, and nothing else of the engine's lands in them.
TEST_F(ReflectionTest, EnginePackagesHoldTheirListedTypes)
{
    struct FRow
    {
        const char* Package;
        int32 Classes, Structs;
        const char* First;
        const char* Last;
    };
    for (const FRow& Row :
         {FRow{"/Script/CoreUObject", 2, 5, "Object", "Interface"},
          FRow{"/Script/Engine", 35, 1, "AnimNotify", "SoundClass"}, FRow{"/Script/SlateCore", 0, 1, nullptr, nullptr},
          FRow{"/Script/UMG", 3, 0, "Widget", "WidgetBlueprintLibrary"}})
    {
        UPackage* P = FReflectionRegistry::Get().FindPackage(Row.Package);
        ASSERT_NE(P, nullptr) << Row.Package;
        EXPECT_EQ(P->Classes.Num(), Row.Classes) << Row.Package;
        EXPECT_EQ(P->Structs.Num(), Row.Structs) << Row.Package;
        if (!Row.First) continue;
        EXPECT_EQ(P->Classes[0]->GetName(), Row.First) << Row.Package;
        EXPECT_EQ(P->Classes.Last()->GetName(), Row.Last) << Row.Package;
    }
    EXPECT_NE(FindClassByPath("/Script/Engine.KismetSystemLibrary"), nullptr);
    EXPECT_NE(FindClassByPath("/Script/Engine.UserDefinedStruct"), nullptr);
}
