// The spawn point's event.
#include "AvatarTestSupport.h"

#include "ZOLSpawnPoint.h"

TEST(SpawnPoint, RaisesSPawnWithThePlayerNumberAndNothingWithoutAHandler)
{
    FAvatarGame Game;
    ASSERT_TRUE(Game.bStarted);
    FContentClass Def("BP_TestSpawnPoint", AZOLSpawnPoint::StaticClass());
    // The handler belongs to the class registered here, so Point has it and Bare, spawned from the
    // native class, has none.
    Def.On("SPawn", [](FContentCall& C) { Note("spawn:" + std::to_string(C.Get<int32>("PhotonPlayerNr"))); });
    UClass* Class = Def.Register();
    ASSERT_NE(Class, nullptr) << Def.Error();

    const FTransform Where(FRotator(0.f, 180.f, 0.f), FVector(100.f, 200.f, 0.f));
    auto* Point = Game.World()->SpawnActor<AZOLSpawnPoint>(Class, Where);
    auto* Bare = Game.World()->SpawnActor<AZOLSpawnPoint>();
    // Cleared after both spawns, so the log holds just what the two calls add. The call with 8
    // must leave no entry.
    AvatarLog().clear();
    Point->SPawn(7);
    Bare->SPawn(8);
    EXPECT_EQ(AvatarLog(), "spawn:7");
    EXPECT_EQ(Point->GetActorTransform().Translation, Where.Translation);
    EXPECT_EQ(Point->GetActorRotation().Yaw, 180.f);
    EXPECT_TRUE(Point->IsActorTickEnabled());
}
