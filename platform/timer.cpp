// Periodic timers on threads of their own, for the SDL back end: one thread per timer sleeps to
// absolute deadlines; a deadline missed by more than about 100 ms is skipped rather than caught
// up in a burst. kill joins the thread, so no call runs after it returns; a kill from inside the
// timer's own procedure only stops it (the thread ends by itself).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/pl_timer.h"

namespace pl {

TimerService &timer() {
    Backend *b = backend();
    if (!b->timer) missing_service("timer");
    return *b->timer;
}

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<void (*)()> g_wake{nullptr};

struct ThreadTimer {
    std::uint32_t id = 0;
    std::chrono::milliseconds period{10};
    TimerProc proc = nullptr;
    void *user = nullptr;
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    std::thread thread;

    void run() {
        Clock::time_point next = Clock::now() + period;
        std::unique_lock<std::mutex> lock(m);
        while (!stop) {
            if (cv.wait_until(lock, next, [this] { return stop; })) break;
            lock.unlock();
            proc(id, user);
            if (void (*wake)() = g_wake.load()) wake();
            lock.lock();
            next += period;
            Clock::time_point now = Clock::now();
            if (now - next > std::chrono::milliseconds(100)) next = now + period;
        }
    }
};

class ThreadTimers final : public TimerService {
  public:
    std::uint32_t start_periodic(std::uint32_t period_ms, TimerProc proc, void *user) override {
        if (!proc || period_ms == 0) return 0;
        auto t = std::make_shared<ThreadTimer>();
        t->period = std::chrono::milliseconds(period_ms);
        t->proc = proc;
        t->user = user;
        std::lock_guard<std::mutex> g(m_);
        t->id = next_id_++;
        if (next_id_ == 0) next_id_ = 1;
        try {
            t->thread = std::thread([t] { t->run(); });
        } catch (...) {
            return 0;
        }
        timers_[t->id] = t;
        return t->id;
    }
    void kill(std::uint32_t id) override {
        std::shared_ptr<ThreadTimer> t;
        {
            std::lock_guard<std::mutex> g(m_);
            auto it = timers_.find(id);
            if (it == timers_.end()) return;
            t = it->second;
            timers_.erase(it);
        }
        {
            std::lock_guard<std::mutex> g(t->m);
            t->stop = true;
        }
        t->cv.notify_all();
        if (t->thread.get_id() == std::this_thread::get_id())
            t->thread.detach();  // called from its own procedure: the loop sees stop and ends
        else
            t->thread.join();
    }

    ~ThreadTimers() override {
        // A program that ends without stopping its timers still joins their threads.
        std::map<std::uint32_t, std::shared_ptr<ThreadTimer>> left;
        {
            std::lock_guard<std::mutex> g(m_);
            left = timers_;
        }
        for (auto &t : left) kill(t.first);
    }

  private:
    std::mutex m_;
    std::map<std::uint32_t, std::shared_ptr<ThreadTimer>> timers_;
    std::uint32_t next_id_ = 1;
};

}  // namespace

void set_thread_timer_wake(void (*wake)()) {
    g_wake.store(wake);
}

TimerService *thread_timer_service() {
    static ThreadTimers service;
    return &service;
}

}  // namespace pl
