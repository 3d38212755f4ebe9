// The remote players' controller: a plain controller of the game.
#include "AvatarTestSupport.h"

#include "ZOLOtherPlayerController.h"

TEST(OtherPlayerController, IsAPlainControllerOfTheGame)
{
    InitReflection();
    UClass* C = AZOLOtherPlayerController::StaticClass();
    EXPECT_EQ(C->GetSuperClass(), AController::StaticClass());
    EXPECT_TRUE(C->HasAnyClassFlags(CLASS_NotPlaceable));
    EXPECT_TRUE(C->Functions.empty());
    EXPECT_TRUE(C->Properties.empty());
}
