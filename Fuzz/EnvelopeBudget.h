// The codec's budget (ValueBudget.h) on every typed value a frame of the room protocol carries,
// in either direction: what the service decodes from its clients and a client from its service.
#pragma once

#include <string>
#include <string_view>

#include "TarnRoomProtocol.pb.h"
#include "ValueBudget.h"

namespace TarnFuzz
{
inline void CheckEnvelopeBudget(std::string_view Frame)
{
    tarnroom::Envelope E;
    if (!E.ParseFromArray(Frame.data(), static_cast<int>(Frame.size()))) return;
    const auto Value = [](const std::string& Bytes) {
        if (!Bytes.empty()) CheckValueBudget(Bytes);
    };
    switch (E.body_case())
    {
    case tarnroom::Envelope::kCreateRoom:
        Value(E.create_room().player_properties());
        Value(E.create_room().settings().custom_room_properties());
        break;
    case tarnroom::Envelope::kJoinRoom: Value(E.join_room().player_properties()); break;
    case tarnroom::Envelope::kJoinRandomRoom:
        Value(E.join_random_room().player_properties());
        Value(E.join_random_room().expected_room_properties());
        break;
    case tarnroom::Envelope::kSetPlayerProperties: Value(E.set_player_properties().changes()); break;
    case tarnroom::Envelope::kRaiseEvent: Value(E.raise_event().content()); break;
    case tarnroom::Envelope::kRoomResult:
        Value(E.room_result().settings().custom_room_properties());
        for (const auto& Actor : E.room_result().actors()) Value(Actor.properties());
        break;
    case tarnroom::Envelope::kJoinEvent: Value(E.join_event().joiner().properties()); break;
    case tarnroom::Envelope::kCustomEvent: Value(E.custom_event().content()); break;
    case tarnroom::Envelope::kPropertiesChanged: Value(E.properties_changed().changes()); break;
    default: break;
    }
}
} // namespace TarnFuzz
