#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FunapiChatClient.h"
#include "LoopbackSocket.h"
#include "ZOLChatMessage.pb.h"
#include "ZOLMessageMagic.h"

namespace chat_test
{

// Records the chat notifications in order: "joined", "error:CODE:NAME", "line:TEXT", each with
// the joined flag of `client` at that moment.
struct RecordingChatListener : IChatListener
{
    std::vector<std::string> log;
    std::vector<bool> joined_at_call;
    std::shared_ptr<FChatClient> client;
    std::function<void(int32_t code)> on_error;

    void Note(std::string entry)
    {
        log.push_back(std::move(entry));
        joined_at_call.push_back(client && client->IsJoined());
    }
    void OnChatJoined() override { Note("joined"); }
    void OnChatError(int32_t code, const char* name) override
    {
        Note("error:" + std::to_string(code) + ":" + name);
        if (on_error) on_error(code);
    }
    void OnChatMessage(const char* line, uint32_t length) override
    {
        EXPECT_EQ(line[length], '\0');
        Note("line:" + std::string(line, length));
    }
    bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
};

inline std::string ChatBody(const std::string& nickname, const std::string& message)
{
    ZOLChatMessage chat;
    chat.set_magic(ZOLMessageMagic);
    chat.set_cmd(ZOLChatMessage::kCmdChat);
    chat.set_nickname(nickname);
    chat.set_message(message);
    return chat.SerializeAsString();
}

// The message text of a received body, or nullopt when it is no complete chat message.
inline std::optional<std::string> MessageOf(const std::vector<uint8_t>& body, std::string* nickname = nullptr)
{
    ZOLChatMessage chat;
    if (!chat.ParseFromArray(body.data(), static_cast<int>(body.size()))) return std::nullopt;
    if (nickname) *nickname = chat.nickname();
    return chat.message();
}

// One "BoostChat" frame read from a peer socket: its body, or nullopt.
inline std::optional<std::vector<uint8_t>> ReadFrame(funapi_test::PeerConnection& peer)
{
    auto header = peer.ReadExactly(2);
    if (!header) return std::nullopt;
    return peer.ReadExactly(static_cast<std::size_t>((*header)[0]) | (static_cast<std::size_t>((*header)[1]) << 8));
}

} // namespace chat_test
