// Data tables: rows of one struct by name, owned by the table.
#include <gtest/gtest.h>

#include "Engine/DataTable.h"

// Checks that a data table stores its own copies of rows, finds them by name and struct type, and
// frees them when it is destroyed. Two row structs are registered with reflection under a test
// package, and the suite processes those registrations once before its tests ask for StaticStruct.
// FTestPriceRow counts its live instances, which lets the last test see the table's copies come
// and go.
#define DATATABLE_TEST_PACKAGE "/Script/DataTableTest"

namespace
{
int32 GLivePriceRows = 0;
}

struct FTestPriceRow : public FTableRowBase
{
    GENERATED_STRUCT_BODY()
    FTestPriceRow() { ++GLivePriceRows; }
    // Has to count like the default constructor, since the destructor takes one off for each
    // object; a row made by copying would otherwise push the count too low. Assignment makes no
    // object, so it can stay defaulted.
    FTestPriceRow(const FTestPriceRow& O) : FTableRowBase(O), Price(O.Price), Label(O.Label) { ++GLivePriceRows; }
    FTestPriceRow& operator=(const FTestPriceRow&) = default;
    ~FTestPriceRow() override { --GLivePriceRows; }
    int32 Price = 0;
    FString Label;
};

// Has a Price just like FTestPriceRow but is a separate struct, so a lookup with it tests the
// row's type and not its members.
struct FTestOtherRow : public FTableRowBase
{
    GENERATED_STRUCT_BODY()
    int32 Price = 0;
};

IMPLEMENT_STRUCT(FTestPriceRow, DATATABLE_TEST_PACKAGE)
{
    B.Super<FTableRowBase>()
        .Member("Price", &FTestPriceRow::Price, CPF_BPReadOnly | CPF_EdEditable)
        .Member("Label", &FTestPriceRow::Label, CPF_BPReadOnly | CPF_EdEditable);
}
IMPLEMENT_STRUCT(FTestOtherRow, DATATABLE_TEST_PACKAGE)
{
    B.Super<FTableRowBase>().Member("Price", &FTestOtherRow::Price, CPF_BPReadOnly | CPF_EdEditable);
}

class DataTableTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { FReflectionRegistry::Get().ProcessPendingRegistrations(); }
    void TearDown() override { FUObjectArray::Get().DestroyAll(); }
};

TEST_F(DataTableTest, RowBaseIsTheEngineStruct)
{
    UScriptStruct* Base = FTableRowBase::StaticStruct();
    EXPECT_EQ(Base->GetName(), "TableRowBase");
    EXPECT_EQ(Base->GetPackage()->GetName(), "/Script/Engine");
    EXPECT_TRUE(Base->Properties.empty());
    EXPECT_TRUE(FTestPriceRow::StaticStruct()->IsChildOf(Base));
    EXPECT_EQ(UDataTable::StaticClass()->GetPackage()->GetName(), "/Script/Engine");
}

TEST_F(DataTableTest, RowsAreCopiesFoundByNameInTheOrderAdded)
{
    UDataTable* Table = NewObject<UDataTable>();
    Table->RowStruct = FTestPriceRow::StaticStruct();
    FTestPriceRow Row;
    Row.Price = 30;
    Row.Label = "horse";
    EXPECT_TRUE(Table->AddRow("Horse", &Row));
    Row.Price = 5;
    EXPECT_TRUE(Table->AddRow("Balloon", &Row));
    Row.Label = "changed after adding";

    FTestPriceRow* Horse = Table->FindRow<FTestPriceRow>("horse"); // names ignore case
    ASSERT_NE(Horse, nullptr);
    EXPECT_EQ(Horse->Price, 30);
    EXPECT_EQ(Horse->Label, "horse");
    TArray<FName> Names = Table->GetRowNames();
    ASSERT_EQ(Names.Num(), 2);
    EXPECT_EQ(Names[0], FName("Horse"));
    EXPECT_EQ(Names[1], FName("Balloon"));

    // Adding under a taken name overwrites that row where it stands.
    Row.Price = 31;
    EXPECT_TRUE(Table->AddRow("Horse", &Row));
    EXPECT_EQ(Table->FindRow<FTestPriceRow>("Horse")->Price, 31);
    // Overwriting must neither add a second Horse nor move it behind Balloon.
    EXPECT_EQ(Table->GetRowNames(), Names);
}

TEST_F(DataTableTest, MissingRowsWrongRowTypesAndNoRowStructGiveNothing)
{
    UDataTable* Table = NewObject<UDataTable>();
    FTestPriceRow Row;
    EXPECT_FALSE(Table->AddRow("Horse", &Row)); // no row struct yet
    EXPECT_EQ(Table->GetNumRows(), 0);

    Table->RowStruct = FTestPriceRow::StaticStruct();
    ASSERT_TRUE(Table->AddRow("Horse", &Row));
    EXPECT_EQ(Table->FindRow<FTestPriceRow>("Scooter"), nullptr);
    EXPECT_EQ(Table->FindRow<FTestOtherRow>("Horse"), nullptr);
    EXPECT_FALSE(Table->AddRow("Null", nullptr));
}

TEST_F(DataTableTest, DestroyingTheTableDestroysItsRows)
{
    const int32 Before = GLivePriceRows;
    UDataTable* Table = NewObject<UDataTable>();
    Table->RowStruct = FTestPriceRow::StaticStruct();
    {
        // Row goes out of scope before the count is checked, so only the table's two copies
        // remain: Before + 3 falls to Before + 2.
        FTestPriceRow Row;
        Table->AddRow("A", &Row);
        Table->AddRow("B", &Row);
    }
    EXPECT_EQ(GLivePriceRows, Before + 2);
    Table->MarkPendingKill();
    FUObjectArray::Get().CollectGarbage();
    EXPECT_EQ(GLivePriceRows, Before);
}
