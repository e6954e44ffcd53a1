/*
 * Threads started in the constructor sleep on the condition variable until post queues a job, then
 * take jobs from the front in posting order. Destruction lets the workers empty the queue before
 * it joins them.
 */
#pragma once
// The peer the work benchmarks measure against: std::threads over one mutex,
// one condition variable and a deque, running the same empty jobs.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class MinimalPool {
public:
    explicit MinimalPool(int n)
    {
        for (int i = 0; i < n; ++i)
            threads_.emplace_back([this] { loop(); });
    }
    ~MinimalPool()
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            // Set under the mutex; otherwise a worker that had just found nothing to do could miss
            // the notification and sleep on, and join would hang.
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_)
            t.join();
    }
    void post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            q_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(m_);
                cv_.wait(hold, [this] { return stop_ || !q_.empty(); });
                // An empty queue after the wait means stop_ is set. Jobs still queued at that
                // point are run first.
                if (q_.empty())
                    return;
                job = std::move(q_.front());
                q_.pop_front();
            }
            // Run without the lock, so that jobs overlap and may themselves post.
            job();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
