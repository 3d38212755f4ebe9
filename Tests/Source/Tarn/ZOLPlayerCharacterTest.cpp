// The avatar base classes: their tags, the mesh and picture the document chooses, speed and yaw.
#include "AvatarTestSupport.h"

#include "Components/SkeletalMeshComponent.h"
#include "Singleton.h"

// The count is asserted first, because the two index reads after it need both entries to exist.
// The tags are compared by position, so their order counts too: the base tag comes before the
// player's.
TEST_F(AvatarTest, AvatarsCarryBothTagsAndTick)
{
    ATestAvatar* A = SpawnAvatar();
    ASSERT_EQ(A->Tags.Num(), 2);
    EXPECT_EQ(A->Tags[0], FName("ZOLCharacter"));
    EXPECT_EQ(A->Tags[1], FName("ZOLPlayerCharacter"));
    EXPECT_TRUE(A->IsActorTickEnabled());
}

TEST_F(AvatarTest, TheDocumentsMeshIdChoosesMeshAndPicture)
{
    USingleton* S = USingleton::GetSingleton(nullptr);
    ASSERT_NE(S, nullptr);
    USkeletalMesh* Default = NewObject<USkeletalMesh>(nullptr, nullptr, "SK_Default");
    // Meshes has four entries with a gap at 1, while Pics has three. Id 3 therefore finds a mesh
    // but no picture, and id 1 finds a picture but no mesh, which shows that the two lookups are
    // independent.
    TArray<USkeletalMesh*> Meshes = {NewObject<USkeletalMesh>(), nullptr, NewObject<USkeletalMesh>(),
                                     NewObject<USkeletalMesh>()};
    TArray<UTexture2D*> Pics = {NewObject<UTexture2D>(), NewObject<UTexture2D>(), NewObject<UTexture2D>()};
    struct FCase
    {
        int32 MeshID;
        USkeletalMesh* ExpectedMesh;
        UTexture2D* ExpectedPic;
    };
    const FCase Cases[] = {
        {0, Meshes[0], Pics[0]}, {2, Meshes[2], Pics[2]}, {1, Default, Pics[1]}, // empty entry: unchanged
        {3, Meshes[3], nullptr}, {4, Default, nullptr},   {-1, Default, nullptr},
    };
    for (const FCase& C : Cases)
    {
        S->UserSession.Player.MeshID = C.MeshID;
        // Nothing calls Load between the spawn and the first checks, so the arrays have to be
        // filled in this callback, before the new avatar makes its first choice.
        ATestAvatar* A = SpawnAvatar([&](ATestAvatar* New) {
            New->GetMesh()->SkeletalMesh = Default;
            New->Meshes = Meshes;
            New->ProfilePics = Pics;
        });
        EXPECT_EQ(A->GetMesh()->GetSkeletalMesh(), C.ExpectedMesh) << C.MeshID;
        EXPECT_EQ(A->GetProfilePic(), C.ExpectedPic) << C.MeshID;
        // Load chooses again for a changed document.
        S->UserSession.Player.MeshID = 0;
        // For ids such as 4 or -1 the avatar still wears Default here, so reaching Meshes[0] takes
        // a second lookup in the changed document.
        A->Load();
        EXPECT_EQ(A->GetMesh()->GetSkeletalMesh(), Meshes[0]);
        A->Destroy();
    }
    // A plain player character reads the shared default document: the first mesh.
    auto* Plain = Game.Spawn<AZOLPlayerCharacter>(AZOLPlayerCharacter::StaticClass(),
                                                  [&](AZOLPlayerCharacter* New) { New->Meshes = Meshes; });
    EXPECT_EQ(Plain->GetMesh()->GetSkeletalMesh(), Meshes[0]);
}

TEST(AvatarDocument, WithoutASingletonTheSharedDefaultDocumentIsUsed)
{
    FAvatarGame Game("");
    ASSERT_TRUE(Game.bStarted);
    ASSERT_EQ(USingleton::GetSingleton(nullptr), nullptr);
    auto* A = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
    auto* B = Game.Spawn<ATestAvatar>(LoggingAvatarClass());
    auto* Plain = Game.Spawn<AZOLPlayerCharacter>(AZOLPlayerCharacter::StaticClass());
    // Addresses are compared, not contents: two separate documents with equal values would fail
    // here.
    EXPECT_EQ(&A->GetDocument(), &B->GetDocument());
    EXPECT_EQ(&A->GetDocument(), &Plain->GetDocument());
    EXPECT_EQ(A->GetDocument().Gold, 10000);
}

TEST_F(AvatarTest, SpeedCountsFallingAndYawIsTheControlYawOnly)
{
    ATestAvatar* A = Game.Spawn<ATestAvatar>(LoggingAvatarClass(), nullptr, FVector(0.f, 0.f, 2000.f));
    // The velocity is purely vertical, so a speed taken from X and Y alone would be 0 instead of
    // 500.
    A->GetCharacterMovement()->Velocity = FVector(0.f, 0.f, -500.f);
    EXPECT_FLOAT_EQ(A->GetSpeed(), 500.f);

    FRotator Yaw;
    // An avatar of type NPC is left without a controller, and GetYaw then has to answer with the
    // zero rotation.
    auto* Loose = Game.Spawn<ATestAvatar>(LoggingAvatarClass(), [](ATestAvatar* New) { New->Type = EPlayerType::NPC; });
    ASSERT_EQ(Loose->GetController(), nullptr);
    ASSERT_EQ(Blueprint::CallR(Loose, "GetYaw", Yaw), EBlueprintAccess::Ok);
    EXPECT_EQ(Yaw, FRotator());
    ASSERT_EQ(Game.PC()->GetPawn(), A); // the local avatar was possessed at start
    // The pitch of 30 is there to be dropped: only the yaw of 90 may come back.
    Game.PC()->SetControlRotation(FRotator(30.f, 90.f, 0.f));
    ASSERT_EQ(Blueprint::CallR(A, "GetYaw", Yaw), EBlueprintAccess::Ok);
    EXPECT_EQ(Yaw, FRotator(0.f, 90.f, 0.f));
}
