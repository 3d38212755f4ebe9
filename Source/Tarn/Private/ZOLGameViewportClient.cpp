/*
 * Registers the viewport client class as transient, so it is not saved.
 */
#include "ZOLGameViewportClient.h"

#include "Tarn.h"

IMPLEMENT_CLASS(UZOLGameViewportClient, TARN_PACKAGE)
void UZOLGameViewportClient::StaticRegisterNatives(FClassBuilder& B) { B.Flags(CLASS_Transient); }
