// The data-table row types of the game module; their tables are content assets.
#pragma once

#include "Engine/DataTable.h"
#include "Engine/Texture2D.h"
#include "UObject/Object.h"
#include "ZOLDefinedEnum.h"

struct FSaleItems : public FTableRowBase
{
    GENERATED_STRUCT_BODY()
    EItem Item = EItem::ENone;
    EItemType Type = EItemType::EVehicle;
    int32 Price = 0;
    TArray<UTexture2D*> Thumbnail;
    FString Comment;
};

struct FZoomTokenTable : public FTableRowBase
{
    GENERATED_STRUCT_BODY()
    FName TPC;
    FString HostToken;
    FString GuestToken;
};

// The row types above are declared beside this class; it adds nothing to the engine's table.
class UZOLDataTable : public UDataTable
{
    DECLARE_CLASS(UZOLDataTable, UDataTable)
};
