/*
 * Maps the mesh index in the player document to the avatar's look. The same index picks a skeletal
 * mesh from Meshes and a picture from ProfilePics, so both lists must keep the same order. The
 * mesh is set once the components are initialised and again on Load, while the picture is looked
 * up at each call.
 */
#include "ZOLPlayerCharacter.h"

#include "Components/SkeletalMeshComponent.h"
#include "Tarn.h"

IMPLEMENT_CLASS(AZOLPlayerCharacter, TARN_PACKAGE)
void AZOLPlayerCharacter::StaticRegisterNatives(FClassBuilder& B)
{
    constexpr uint64 Shown = CPF_BPReadOnly | CPF_EdVisible;
    constexpr uint64 Editable = CPF_BPReadOnly | CPF_EdEditable;
    B.Property<&AZOLPlayerCharacter::UID>("UID", Shown)
        .Property<&AZOLPlayerCharacter::Type>("Type", Editable)
        .Property<&AZOLPlayerCharacter::Arg0>("Arg0", Shown)
        .Property<&AZOLPlayerCharacter::Arg1>("Arg1", Shown)
        .Property<&AZOLPlayerCharacter::Arg2>("Arg2", Shown)
        .Property<&AZOLPlayerCharacter::Hit>("Hit", Shown)
        .Property<&AZOLPlayerCharacter::HitReturn>("HitReturn", Shown)
        .Property<&AZOLPlayerCharacter::NetworkHZ>("NetworkHZ", Shown)
        .Property<&AZOLPlayerCharacter::Meshes>("Meshes", Editable)
        .Property<&AZOLPlayerCharacter::ProfilePics>("ProfilePics", Editable);
    B.Function<&AZOLPlayerCharacter::GetProfilePic>("GetProfilePic",
                                                    FUNC_BlueprintCallable | FUNC_BlueprintPure | FUNC_Public)
        .Function<&AZOLPlayerCharacter::GetSpeed>("GetSpeed", FUNC_BlueprintCallable | FUNC_Public)
        .Function<&AZOLPlayerCharacter::Load>("Load", FUNC_BlueprintCallable | FUNC_Public);
}

AZOLPlayerCharacter::AZOLPlayerCharacter()
{
    PrimaryActorTick.bCanEverTick = true;
    Tags.Add("ZOLPlayerCharacter");
}

void AZOLPlayerCharacter::PostInitializeComponents()
{
    Super::PostInitializeComponents();
    // Runs after construction, so the virtual GetDocument reaches a subclass's override; a call
    // from the constructor would not.
    ChooseMesh();
}

FPlayerDocument& AZOLPlayerCharacter::GetDocument()
{
    // Built on first use (thread-safe) and kept until the program ends.
    static FPlayerDocument DefaultDocument;
    return DefaultDocument;
}

void AZOLPlayerCharacter::ChooseMesh()
{
    const int32 Index = GetDocument().MeshID;
    USkeletalMeshComponent* MeshComponent = GetMesh();
    // With three meshes, indices 0 to 2 pass. An index of -1 or 3, or a null entry, leaves the
    // present mesh in place.
    if (!MeshComponent || !Meshes.IsValidIndex(Index) || !Meshes[Index]) return;
    MeshComponent->SetSkeletalMesh(Meshes[Index], true);
}

UTexture2D* AZOLPlayerCharacter::GetProfilePic()
{
    const int32 Index = GetDocument().MeshID;
    // An index outside the list gives null, so callers must be ready for no picture.
    return ProfilePics.IsValidIndex(Index) ? ProfilePics[Index] : nullptr;
}

// Length of the whole velocity, vertical part included: (3, 4, 0) gives 5.
float AZOLPlayerCharacter::GetSpeed() { return GetVelocity().Size(); }

void AZOLPlayerCharacter::Load() { ChooseMesh(); }
