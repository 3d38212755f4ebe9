/*
 * Polls a condition until it holds or a time limit passes. The pumping variant hands its work to
 * the plain one, running a session update before each check.
 */
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "FunapiTasks.h"

namespace funapi_test
{

// Bounded wait for the network thread, without pumping.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        // The clock is read after the condition, so even a zero limit gives done() one try.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Bounded loop of session pumps.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    return WaitUntil(
        [&] {
            fun::FunapiTasks::UpdateSessions();
            return done();
        },
        limit);
}

} // namespace funapi_test
