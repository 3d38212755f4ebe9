// Widget queries by interface, kept to their world.
#include "EngineTestSupport.h"

#include "Engine/Engine.h"
#include "Kismet/GameplayStatics.h"
#include "UMG/Widget.h"
#include "UObject/Content.h"
#include "UObject/Interface.h"

// Registers an interface and a content widget class that implements it, then asks
// UWidgetBlueprintLibrary which widgets of a world carry that interface. Two widgets of the
// content class and one plain widget are created, so the plain one has to be left out. The test
// then opens another level and expects neither the query nor the viewport to show the old widgets.
class UWorldTestInterface : public UInterface
{
    DECLARE_CLASS(UWorldTestInterface, UInterface)
};
IMPLEMENT_CLASS(UWorldTestInterface, "/Script/WorldTest")
void UWorldTestInterface::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Abstract | CLASS_Interface); }

TEST_F(WorldWidgetTest, WidgetQueriesByInterfaceStayInTheirWorld)
{
    FContentClass Def("WBP_WorldTestChat", UUserWidget::StaticClass());
    Def.Implements(UWorldTestInterface::StaticClass());
    UClass* Chat = Def.Register();
    ASSERT_NE(Chat, nullptr) << Def.Error();
    auto* A = CreateWidget<UUserWidget>(World, Chat);
    CreateWidget<UUserWidget>(World, UUserWidget::StaticClass());
    auto* B = CreateWidget<UUserWidget>(World, Chat);
    B->AddToViewport(0);
    TArray<UUserWidget*> Found;
    UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(World, Found, UWorldTestInterface::StaticClass(), false);
    EXPECT_EQ(Found, (TArray<UUserWidget*>{A, B}));
    // A was created but not added to the viewport, so passing true leaves just B.
    UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(World, Found, UWorldTestInterface::StaticClass(), true);
    EXPECT_EQ(Found, (TArray<UUserWidget*>{B}));

    UGameplayStatics::OpenLevel(World, "Other");
    Loop.Tick(0.1f); // the old world's widgets go with it
    // Found still holds B from the query before, so an empty result also requires the query to
    // clear the array.
    UWidgetBlueprintLibrary::GetAllWidgetsWithInterface(Loop.GetWorld(), Found, UWorldTestInterface::StaticClass(),
                                                        false);
    EXPECT_TRUE(Found.empty());
    EXPECT_TRUE(GEngine->GameViewport->GetViewportWidgets().empty());
}
