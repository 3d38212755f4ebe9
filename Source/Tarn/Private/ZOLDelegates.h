// The dynamic delegate types of the game module.
#pragma once

#include "UObject/Delegates.h"
#include "ZOLDefinedEnum.h"
#include "ZOLDefinedStruct.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FHttpDownloadStartDelegate)
DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(
    FHttpDownloadProcessDelegate, int32, RecvSize, int32, TotalSize, float,
    Percent) DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FHttpDownloadFinishedDelegate, EHttpDownloadFinished,
                                                            FinishEvent, int32, ErrorCode, const FString&, ContentPath)
    DECLARE_DYNAMIC_DELEGATE_OneParam(FRestApiErrorDelegate, int32, ErrorCode) DECLARE_DYNAMIC_DELEGATE_OneParam(
        FRestApiResponeDelegate, const FString&,
        Respone) DECLARE_DYNAMIC_DELEGATE_OneParam(FRestApiZoomSessionTokenResponeDelegate, const FZoomToken&,
                                                   ZoomToken)
        DECLARE_DYNAMIC_DELEGATE_OneParam(FRestApiVersionResponeDelegate, const FVersion&,
                                          Version) DECLARE_DYNAMIC_DELEGATE_OneParam(FNotifyGameViewportChanged,
                                                                                     EScreenFaderEvent, Fader)
            DECLARE_DYNAMIC_DELEGATE_OneParam(FHttpErrorDelegate, int32, ErrorCode) DECLARE_DYNAMIC_DELEGATE_OneParam(
                FHttpResponeDelegate, const FString&,
                Respone) DECLARE_DYNAMIC_DELEGATE_OneParam(FPhotonConnectReturn, EPhotonErrorCode, ErrorCode)
                DECLARE_DYNAMIC_DELEGATE_OneParam(FPhotonDisconnectReturn, EPhotonErrorCode, ErrorCode)
                    DECLARE_DYNAMIC_DELEGATE_OneParam(FPhotonErrorReturn, EPhotonErrorCode, ErrorCode)
                        DECLARE_DYNAMIC_DELEGATE_OneParam(FPhotonJoinRoomReturn, int32, LocalPlayerNr)
                            DECLARE_DYNAMIC_DELEGATE_OneParam(FPhotonCreateRoomReturn, int32, LocalPlayerNr)
                                DECLARE_DYNAMIC_DELEGATE_OneParam(FPhotonLeaveRoomReturn, EPhotonErrorCode, ErrorCode)
                                    DECLARE_DYNAMIC_DELEGATE_OneParam(FFunapiChatErrorReturn, EFunapiErrorCode,
                                                                      ErrorCode)
                                        DECLARE_DYNAMIC_DELEGATE_OneParam(FChatJoinReturn, EChatErrorCode, ErrorCode)
                                            DECLARE_DYNAMIC_DELEGATE_OneParam(FChatErrorReturn, EChatErrorCode,
                                                                              ErrorCode)
                                                DECLARE_DYNAMIC_DELEGATE_OneParam(FChatReceiveReturn, const FString&,
                                                                                  Message)
                                                    DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnUrlChanged,
                                                                                                const FText&, Text)
                                                        DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnBeforePopup,
                                                                                                     FString, URL,
                                                                                                     FString, Frame)

                                                            void RegisterTarnDelegates(FPackageRegistration& R);
