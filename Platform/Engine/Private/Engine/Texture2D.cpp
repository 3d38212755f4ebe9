#include "Engine/Texture2D.h"

IMPLEMENT_CLASS(UTexture2D, "/Script/Engine")
void UTexture2D::StaticRegisterNatives(FClassBuilder&) {}
