#include "FunapiTasks.h"

#include <deque>
#include <mutex>
#include <utility>

namespace fun
{
namespace
{

struct TaskQueue
{
    std::mutex mutex;
    std::deque<std::function<void()>> tasks; // guarded by mutex
};

// Never destroyed: a task may be posted from another thread while statics are torn down.
TaskQueue& MainQueue()
{
    static auto* queue = new TaskQueue;
    return *queue;
}

TaskQueue& AsyncQueue()
{
    static auto* queue = new TaskQueue;
    return *queue;
}

void Post(TaskQueue& queue, std::function<void()> task)
{
    if (!task) return;
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.tasks.push_back(std::move(task));
}

// Runs the tasks queued when it starts, unlocked, in order. `running` keeps a task that calls
// the same update from running the queue re-entrantly.
void Drain(TaskQueue& queue, bool& running)
{
    if (running) return;
    running = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{running};

    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        batch.swap(queue.tasks);
    }
    while (!batch.empty())
    {
        std::function<void()> task = std::move(batch.front());
        batch.pop_front();
        task();
    }
}

} // namespace

void FunapiTasks::UpdateMainQueue()
{
    thread_local bool running = false;
    Drain(MainQueue(), running);
}

void FunapiTasks::UpdateAsyncQueue()
{
    thread_local bool running = false;
    Drain(AsyncQueue(), running);
}

void FunapiTasks::UpdateAll()
{
    UpdateSessions();
    UpdateMainQueue();
    UpdateAsyncQueue();
}

void FunapiTasks::PostToMainQueue(std::function<void()> task) { Post(MainQueue(), std::move(task)); }

void FunapiTasks::PostToAsyncQueue(std::function<void()> task) { Post(AsyncQueue(), std::move(task)); }

} // namespace fun
