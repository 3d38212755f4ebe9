// The game's player controller: the keys bound to the game mode's key functions, the touch
// table, the input switch, and a page, the controller and the local avatar together.
#include "AvatarTestSupport.h"

#include "Components/SkeletalMeshComponent.h"

TEST_F(ControllerTest, BoundKeysReachTheGameModesKeyFunctions)
{
    PushPage(false);
    const std::pair<FKey, const char*> Cases[] = {
        {EKeys::Escape, "key:EscKey"},
        {EKeys::BackSpace, "key:EscKey"},
        {EKeys::Android_Back, "key:EscKey"},
        {EKeys::Tab, "key:TabKey"},
        {EKeys::Enter, "key:EnterKey"},
        {EKeys::B, "key:BKey"},
        {EKeys::C, "key:CKey"},
        {EKeys::J, "key:JKey"},
        {EKeys::O, "key:OKey"},
        {EKeys::V, "key:VKey"},
        {EKeys::Z, "key:ZKey"},
        {EKeys::Zero, "key:Num0"},
        {EKeys::One, "key:Num1"},
        {EKeys::Two, "key:Num2"},
        {EKeys::Three, "key:Num3"},
        {EKeys::Four, "key:Num4"},
        {EKeys::Five, "key:Num5"},
        {EKeys::SpaceBar, ""}, // bound to no key handler
        {EKeys::Six, ""},
    };
    for (const auto& [Key, Expected] : Cases)
    {
        AvatarLog().clear();
        Tap(Key);
        EXPECT_EQ(AvatarLog(), Expected) << Key.ToString();
    }
    // With a modifier held the plain bindings do not match.
    PC->InputKey(EKeys::LeftControl, IE_Pressed);
    AvatarLog().clear();
    Tap(EKeys::Escape);
    EXPECT_EQ(AvatarLog(), "");
    // The handlers work when called; they are reflected but not for Blueprints.
    AvatarLog().clear();
    PC->SpaceKeyPressed();
    PC->BackPressed();
    EXPECT_EQ(AvatarLog(), "key:SpaceKey key:EscKey");
    EXPECT_NE(PC->FindFunction("BKeyPressed"), nullptr);
    EXPECT_EQ(Blueprint::Call(PC, "BKeyPressed"), EBlueprintAccess::NotCallable);
    EXPECT_EQ(Blueprint::Call(PC, "SetInputEnable", true), EBlueprintAccess::Ok);
}

TEST_F(ControllerTest, KeysInALevelWithAnotherGameModeClassChangeNothing)
{
    Game.Travel("Plain");
    PC = Game.PC();
    ASSERT_NE(PC, nullptr);
    AvatarLog().clear();
    Tap(EKeys::Escape);
    Tap(EKeys::Three);
    PC->EscKeyPressed();
    EXPECT_EQ(AvatarLog(), "");
}

TEST_F(ControllerTest, TheInputSwitchShowsTheJoystickAndStartsOff)
{
    EXPECT_FALSE(PC->InputEnable);
    EXPECT_FALSE(PC->IsVirtualJoystickVisible());
    PC->SetInputEnable(true);
    EXPECT_TRUE(PC->InputEnable);
    EXPECT_TRUE(PC->IsVirtualJoystickVisible());
    PC->SetInputEnable(false);
    EXPECT_FALSE(PC->IsVirtualJoystickVisible());
}

TEST_F(ControllerTest, TheTouchTableFollowsEveryFingerAndClearsWithTheLast)
{
    ASSERT_EQ(PC->Touch.Num(), 11);
    for (const FTouch& T : PC->Touch) EXPECT_EQ(T.Phase, ETouchPharse::Ended);

    PC->InputTouch(0, ETouchType::Began, FVector2D(10.f, 10.f));
    PC->InputTouch(1, ETouchType::Began, FVector2D(20.f, 20.f));
    Game.Step();
    EXPECT_TRUE(PC->AnyTouch);
    PC->InputTouch(0, ETouchType::Moved, FVector2D(12.f, 11.f));
    Game.Step();
    EXPECT_EQ(PC->Touch[0].Phase, ETouchPharse::Moved);
    EXPECT_EQ(PC->Touch[0].Position, FVector(12.f, 11.f, 0.f));
    PC->InputTouch(0, ETouchType::Ended, FVector2D(13.f, 11.f));
    Game.Step();
    EXPECT_TRUE(PC->AnyTouch); // finger 1 is still down
    EXPECT_EQ(PC->Touch[0].Phase, ETouchPharse::Ended);
    PC->InputTouch(1, ETouchType::Ended, FVector2D(20.f, 21.f));
    Game.Step();
    EXPECT_FALSE(PC->AnyTouch);
    EXPECT_FALSE(PC->AnyDoubleTouch);

    // A double tap, then its release with no other finger down.
    PC->InputTouch(0, ETouchType::Began, FVector2D(5.f, 5.f));
    PC->InputKey(EKeys::TouchKey(0), IE_DoubleClick);
    Game.Step();
    EXPECT_EQ(PC->Touch[0].Phase, ETouchPharse::DoubleTouch);
    EXPECT_TRUE(PC->AnyTouch);
    EXPECT_TRUE(PC->AnyDoubleTouch);
    PC->InputTouch(0, ETouchType::Ended, FVector2D(5.f, 6.f));
    Game.Step();
    EXPECT_EQ(PC->Touch[0].Phase, ETouchPharse::Ended);
    EXPECT_FALSE(PC->AnyTouch);
    EXPECT_FALSE(PC->AnyDoubleTouch);

    // An index outside the table is ignored, however it arrives.
    PC->TouchPressed(static_cast<ETouchIndex::Type>(11), FVector(1.f, 1.f, 0.f));
    PC->TouchDoubleTap(static_cast<ETouchIndex::Type>(200), FVector(1.f, 1.f, 0.f));
    EXPECT_FALSE(PC->AnyTouch);
    EXPECT_EQ(PC->Touch.Num(), 11);
}

TEST_F(ControllerTest, PagesSwitchAvatarInputAndTheAvatarWalksOnIt)
{
    // The content's local avatar walks where its controller looks, from its idle state.
    FContentClass Def("BP_WalkingAvatar", ATestAvatar::StaticClass());
    Def.On("BP_IdleMoveState", [](FContentCall& C) {
        auto* Self = C.GetSelfAs<ATestAvatar>();
        const auto Mode = C.Get<EGameTickMode>("Mode");
        const float Value = C.Get<float>("DeltaTime");
        if (Mode == EGameTickMode::MoveForward) Self->AddMovementInput(Self->GetControlRotation().Vector(), Value);
        if (Mode == EGameTickMode::Attack && Value > 0.f) Note("attack");
        if (Mode == EGameTickMode::Jump && Value > 0.f) Self->Jump();
    });
    UClass* Walker = Def.Register();
    ASSERT_NE(Walker, nullptr) << Def.Error();
    auto* A = Game.Spawn<ATestAvatar>(Walker);
    ASSERT_EQ(PC->GetPawn(), A);
    A->ChangeFSMState(EPlayerState::EIdleMove);

    UZOLUserWidget* Hud = PushPage(true);
    EXPECT_TRUE(PC->InputEnable);
    EXPECT_TRUE(PC->IsVirtualJoystickVisible());
    PC->InputKey(EKeys::W, IE_Pressed);
    Game.Step(10, 0.05f);
    EXPECT_NEAR(A->GetActorLocation().X, 270.f,
                1.f); // nine frames at 600: the first frame's input reached the null state
    EXPECT_FLOAT_EQ(A->NetworkHZ, 5.f);

    // A menu over it switches input off; the avatar stops and ignores the attack.
    UZOLUserWidget* Menu = PushPage(false);
    EXPECT_FALSE(PC->InputEnable);
    EXPECT_FALSE(PC->IsVirtualJoystickVisible());
    AvatarLog().clear();
    const float Stopped = A->GetActorLocation().X;
    Tap(EKeys::LeftMouseButton);
    Game.Step(4, 0.05f);
    EXPECT_EQ(A->GetActorLocation().X, Stopped);
    EXPECT_EQ(AvatarLog(), "");
    (void)Menu;

    // Popping the menu activates the page below again, with its own setting.
    Game.Mode()->PopWidget(1);
    EXPECT_EQ(Game.Mode()->GetTopWidget(), Hud);
    EXPECT_TRUE(PC->InputEnable);
    Tap(EKeys::LeftMouseButton);
    EXPECT_EQ(AvatarLog(), "attack");
    PC->InputKey(EKeys::SpaceBar, IE_Pressed);
    Game.Step(2, 0.05f);
    EXPECT_TRUE(A->GetCharacterMovement()->IsFalling());

    // The page's own link reaches the same switch.
    Hud->SetInputEnable(false);
    EXPECT_FALSE(PC->InputEnable);
}
