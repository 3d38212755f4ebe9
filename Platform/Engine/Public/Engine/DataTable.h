#pragma once

#include "UObject/Object.h"

// Base of every data-table row struct.
struct FTableRowBase
{
    GENERATED_STRUCT_BODY()
    FTableRowBase() = default;
    FTableRowBase(const FTableRowBase&) = default;
    FTableRowBase& operator=(const FTableRowBase&) = default;
    virtual ~FTableRowBase() = default;
    // Lets a row derive values once it has been filled from imported data.
    virtual void OnPostDataImport() {}
};

// Rows of one struct type by name, kept in the order they were added. The table owns its rows.
class UDataTable : public UObject
{
    DECLARE_CLASS(UDataTable, UObject)
public:
    ~UDataTable() override;

    // The struct every row is; set before rows are added.
    UScriptStruct* RowStruct = nullptr;

    // Copies RowData, a value of RowStruct, into the row RowName; an existing row of that name
    // is overwritten in place. False without a row struct or data.
    bool AddRow(const FName& RowName, const void* RowData);
    void EmptyTable();

    // The row, or null when there is none of that name or the rows are not Ts.
    template <typename T>
    T* FindRow(const FName& RowName) const
    {
        return static_cast<T*>(FindRowUnchecked(RowName, T::StaticStruct()));
    }
    void* FindRowUnchecked(const FName& RowName, const UScriptStruct* Expected) const;
    TArray<FName> GetRowNames() const;
    int32 GetNumRows() const { return Rows.Num(); }

private:
    struct FRow
    {
        FName Name;
        UScriptStruct* Struct = nullptr; // the struct the row was built as, for destruction
        uint8* Data = nullptr;
    };
    static uint8* NewRowData(const UScriptStruct* Struct, const void* Source);
    static void FreeRow(FRow& Row);
    TArray<FRow> Rows;
};
