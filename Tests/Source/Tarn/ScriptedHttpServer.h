// A small HTTP server for the tests whose replies are written out byte for byte, so that it
// can answer as no well-behaved server would: a body shorter than announced, a chunked body,
// an error page, replies held back until other requests have arrived.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FScriptedHttpServer
{
public:
    // Port 0: an ephemeral one.
    FScriptedHttpServer(const std::string& Host, uint16_t Port);
    ~FScriptedHttpServer();
    FScriptedHttpServer(const FScriptedHttpServer&) = delete;
    FScriptedHttpServer& operator=(const FScriptedHttpServer&) = delete;

    bool IsListening() const { return ListenFd >= 0; }
    std::string Url(const std::string& Path) const;

    // The raw reply to a GET of Path; the connection closes after it. Unknown paths get 404.
    void Reply(const std::string& Path, std::string Raw);
    // The replies of these paths wait until every one of them has been asked, then go out in
    // this order.
    void HoldUntilAllAsked(std::vector<std::string> PathsInReplyOrder);

    // A whole reply with its Content-Length (or, with Announced >= 0, that length instead).
    static std::string Http(int Status, const std::string& Body, const std::string& ExtraHeaders = "",
                            long long Announced = -1);
    static std::string Chunked(const std::vector<std::string>& Chunks);

private:
    void Accept();
    void Serve(int Fd);

    std::string Host;
    uint16_t BoundPort = 0;
    int ListenFd = -1;
    std::mutex Mutex;
    std::condition_variable Changed;
    std::map<std::string, std::string> Replies;
    std::vector<std::string> Held;
    size_t HeldAsked = 0;
    size_t HeldSent = 0;
    bool bStopping = false;
    std::vector<std::thread> Connections;
    std::thread Acceptor;
};
