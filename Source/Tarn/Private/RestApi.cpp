/*
 * Fetches the version record over HTTP and keeps it in Version, where IsNewestVersion reads it.
 * GetVersion stores both delegates, builds the URL and runs the request; a failed transfer raises
 * the error delegate, while a reply passes through OnVersionRespone, which parses it before
 * raising the other delegate. The host is one setting for the whole process, so it must be set
 * before GetVersion builds its URL.
 */
#include "RestApi.h"

#include <cmath>
#include <limits>

#include "ResponseText.h"
#include "Serialization/JsonReader.h"
#include "Tarn.h"
#include "ZOLNumbers.h"

IMPLEMENT_CLASS(URestApi, TARN_PACKAGE)
void URestApi::StaticRegisterNatives(FClassBuilder& B)
{
    B.Flags(CLASS_DefaultToInstanced)
        .Property<&URestApi::Version>("Version", CPF_EdVisible | CPF_BPReadOnly)
        .Property<&URestApi::ZoomToken>("ZoomToken", CPF_EdVisible | CPF_BPReadOnly);
    B.Function<&URestApi::GetVersion>("GetVersion", FUNC_BlueprintCallable | FUNC_Public, {"OnError", "OnRespone"})
        .Function<&URestApi::IsNewestVersion>("IsNewestVersion",
                                              FUNC_BlueprintCallable | FUNC_BlueprintPure | FUNC_Public);
}

namespace
{
FString& VersionServiceHost()
{
    // Built on first use, so a caller that runs during static initialisation still finds it
    // constructed.
    static FString Host = "127.0.0.1";
    return Host;
}
} // namespace

void URestApi::SetVersionServiceHost(const FString& Host) { VersionServiceHost() = Host; }
FString URestApi::GetVersionServiceHost() { return VersionServiceHost(); }

URestApi::URestApi() { PrimaryComponentTick.bCanEverTick = true; }

void URestApi::GetVersion(const FRestApiErrorDelegate& OnError, const FRestApiVersionResponeDelegate& OnRespone)
{
    OnErrorDelegate = OnError;
    OnResponeDelegate = OnRespone;
    RequestURL = TCHAR_TO_UTF8_String("http://" + GetVersionServiceHost() + ":" + VersionServicePort + "/v1/rwn");
    // This call holds its own client to the end: a handler that asks again replaces the
    // member, never the client that is still delivering.
    std::shared_ptr<fun::FunapiHttp> Client = fun::FunapiHttp::Create();
    HttpClient = Client;
    Client->SetMaxBodyBytes(MaxVersionReplyBytes);
    Client->GetRequest(
        RequestURL, {},
        [this](int32_t Code, const std::string&) {
            // Runs a copy, because a handler that calls GetVersion again overwrites
            // OnErrorDelegate while it is still executing.
            FRestApiErrorDelegate Handler = OnErrorDelegate;
            Handler.ExecuteIfBound(Code);
        },
        [this, Client](const std::vector<std::string>&, const std::vector<uint8_t>& Body) {
            OnVersionRespone(Body);
            // A handler that asked again has put its own client in the member; the comparison
            // keeps this older call from dropping it.
            if (HttpClient == Client) HttpClient.reset();
        });
}

bool URestApi::ReadVersionRecord(const FString& Text, FVersion& Record)
{
    TSharedPtr<FJsonObject> Json = FJsonObject::Parse(Text);
    if (!Json) return false;
    // IsNewestVersion accepts exactly 1 here, so a record with cdn 0 or 2 makes it answer false.
    Record.CDN = TruncToInt32Saturating(Json->GetNumberField("cdn"));
    Record.URL = Json->GetStringField("url");
    return true;
}

void URestApi::OnVersionRespone(const std::vector<uint8_t>& Body)
{
    // The result is not needed: text that is no JSON object leaves Version as it was, and the
    // delegate then receives that earlier record.
    ReadVersionRecord(ResponseBodyText(Body), Version);
    FRestApiVersionResponeDelegate Handler = OnResponeDelegate;
    Handler.ExecuteIfBound(Version);
}
