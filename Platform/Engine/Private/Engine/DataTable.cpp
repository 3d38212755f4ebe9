/*
 * Stores named rows as raw memory whose layout is described by a script struct. The table owns
 * each row's memory, and each row remembers the struct it was built with, because RowStruct can
 * change while rows exist. Adding, finding and freeing all depend on that pairing.
 */
#include "Engine/DataTable.h"

#include "EnginePackages.h"
#include "UObject/ReflectedValue.h"

IMPLEMENT_STRUCT(FTableRowBase, EnginePackage) {}

IMPLEMENT_CLASS(UDataTable, EnginePackage)
void UDataTable::StaticRegisterNatives(FClassBuilder&) {}

UDataTable::~UDataTable() { EmptyTable(); }

void UDataTable::FreeRow(FRow& Row)
{
    // Uses the row's own struct, not RowStruct: the destructor and alignment must match those the
    // memory was created with.
    Reflection::DeleteValue(Row.Data, Row.Struct->Alignment, Row.Struct->Dtor);
    Row.Data = nullptr;
}

uint8* UDataTable::NewRowData(const UScriptStruct* Struct, const void* Source)
{
    // The value is constructed before the copy, so CopyScriptStruct assigns into a live object
    // rather than bare memory.
    uint8* Data = Reflection::NewZeroedValue(Struct->Size, Struct->Alignment, Struct->Ctor);
    Struct->CopyScriptStruct(Data, Source);
    return Data;
}

bool UDataTable::AddRow(const FName& RowName, const void* RowData)
{
    if (!RowStruct || !RowData) return false;
    for (FRow& Row : Rows)
        if (Row.Name == RowName)
        {
            if (Row.Struct == RowStruct)
            {
                // Same struct: overwrites in place, so pointers from earlier look-ups stay valid
                // and see the new values.
                RowStruct->CopyScriptStruct(Row.Data, RowData);
                return true;
            }
            // Built as another struct before RowStruct changed: rebuild it in the same place.
            FreeRow(Row);
            Row.Struct = RowStruct;
            Row.Data = NewRowData(RowStruct, RowData);
            return true;
        }
    Rows.Add(FRow{RowName, RowStruct, NewRowData(RowStruct, RowData)});
    return true;
}

void UDataTable::EmptyTable()
{
    for (FRow& Row : Rows) FreeRow(Row);
    Rows.Empty();
}

void* UDataTable::FindRowUnchecked(const FName& RowName, const UScriptStruct* Expected) const
{
    // The struct must match exactly; a parent struct is refused as well. A row left from an
    // earlier RowStruct also gives null, since its bytes have another layout.
    if (!Expected || RowStruct != Expected) return nullptr;
    for (const FRow& Row : Rows)
        if (Row.Name == RowName) return Row.Struct == Expected ? Row.Data : nullptr;
    return nullptr;
}

TArray<FName> UDataTable::GetRowNames() const
{
    TArray<FName> Names;
    for (const FRow& Row : Rows) Names.Add(Row.Name);
    return Names;
}
