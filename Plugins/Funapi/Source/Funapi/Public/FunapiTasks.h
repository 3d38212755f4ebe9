#pragma once

#include <functional>

namespace fun
{

// The plug-in's per-frame pumps. The game calls the three update functions once per frame, on
// the game thread, in this order:
//   1. UpdateSessions()    delivers each live session's queued transport events and received
//                          bodies to its callbacks, then runs the session's upkeep;
//   2. UpdateMainQueue()   runs the tasks posted to the main queue;
//   3. UpdateAsyncQueue()  runs the tasks posted to the async queue.
// UpdateAll() does the three in that order.
//
// Each update runs only the work that was queued when it started; work queued by a running
// callback or task waits for the next frame. A nested call of an update from inside a callback
// or task of the same update does nothing.
class FunapiTasks
{
public:
    static void UpdateSessions();
    static void UpdateMainQueue();
    static void UpdateAsyncQueue();
    static void UpdateAll();

    // Thread-safe; the task runs inside the next UpdateMainQueue / UpdateAsyncQueue.
    static void PostToMainQueue(std::function<void()> task);
    static void PostToAsyncQueue(std::function<void()> task);
};

} // namespace fun
