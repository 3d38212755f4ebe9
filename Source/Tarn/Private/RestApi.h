// The version client: asks the version service whether this build is the newest, and keeps
// the record it answered.
#pragma once

#include "FunapiHttp.h"
#include "GameFramework/Actor.h"
#include "ZOLDelegates.h"

class URestApi : public UActorComponent
{
    DECLARE_CLASS(URestApi, UActorComponent)
public:
    URestApi();

    // GETs the version record. The whole request runs on the game thread: when this returns,
    // exactly one of the two delegates has run (when bound). Each call replaces the delegates of
    // the one before.
    void GetVersion(const FRestApiErrorDelegate& OnError, const FRestApiVersionResponeDelegate& OnRespone);
    bool IsNewestVersion() const { return Version.CDN == 1; }

    // The version service's host, a setting the program passes down; the port and path are
    // the service's own.
    static void SetVersionServiceHost(const FString& Host);
    static FString GetVersionServiceHost();
    static constexpr const char* VersionServicePort = "10001";
    // A version record is two fields: a reply past this is refused before anything reads it
    // (the error delegate gets the transfer's write-error code), since reading JSON costs many
    // times its size and the request blocks the game thread.
    static constexpr int32 MaxVersionReplyBytes = 64 * 1024;

    // Reads an answer's text (any status) into Record; false, with Record as it was, when the
    // text is no JSON object.
    static bool ReadVersionRecord(const FString& Text, FVersion& Record);

protected:
    FVersion Version;
    FZoomToken ZoomToken;

private:
    void OnVersionRespone(const std::vector<uint8_t>& Body);

    FRestApiErrorDelegate OnErrorDelegate;
    FRestApiVersionResponeDelegate OnResponeDelegate;
    std::string RequestURL;
    std::shared_ptr<fun::FunapiHttp> HttpClient;
};
