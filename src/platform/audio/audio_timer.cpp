// The audio layer's timers: one thread calls every started timer at its period; in manual mode
// the caller steps them.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/audio.h"

namespace kvz::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  std::function<void()> callback;
  std::chrono::microseconds period{100000};
  bool started = false;
  int running = 0;  // calls in progress, on any thread
  Clock::time_point next;
};

class TimerService {
 public:
  AudioTimer Register(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    const AudioTimer id = nextId_++;
    auto timer = std::make_shared<Timer>();
    timer->callback = std::move(callback);
    timers_[id] = std::move(timer);
    return id;
  }

  void SetPeriod(AudioTimer id, uint32_t microseconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* t = Find(id)) t->period = std::chrono::microseconds(std::max<uint32_t>(microseconds, 1000));
    changed_.notify_all();
  }

  void Start(AudioTimer id) {
    std::lock_guard<std::mutex> lock(mutex_);
    Timer* t = Find(id);
    if (t == nullptr) return;
    if (!t->started) t->next = Clock::now() + t->period;
    t->started = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
  }

  void Release(AudioTimer id) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    std::shared_ptr<Timer> timer = it->second;
    timers_.erase(it);
    timer->started = false;
    idle_.wait(lock, [&] { return timer->running == 0; });
  }

  void SetManual(bool manual) {
    std::lock_guard<std::mutex> lock(mutex_);
    manual_ = manual;
    changed_.notify_all();
  }

  void Step() {
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<Timer>> due;
    for (auto& [id, timer] : timers_) {
      if (timer->started) due.push_back(timer);
    }
    for (auto& timer : due) {
      if (!timer->started) continue;  // released or stopped meanwhile
      Call(*timer, lock);
    }
  }

 private:
  Timer* Find(AudioTimer id) {
    auto it = timers_.find(id);
    return it == timers_.end() ? nullptr : it->second.get();
  }

  // Runs a timer's function without holding the lock; Release waits for it.
  void Call(Timer& timer, std::unique_lock<std::mutex>& lock) {
    ++timer.running;
    lock.unlock();
    timer.callback();
    lock.lock();
    --timer.running;
    idle_.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      if (manual_) {
        changed_.wait(lock);
        continue;
      }
      Clock::time_point wake = Clock::time_point::max();
      std::shared_ptr<Timer> dueTimer;
      for (auto& [id, timer] : timers_) {
        if (timer->started && timer->next < wake) {
          wake = timer->next;
          dueTimer = timer;
        }
      }
      if (!dueTimer) {
        changed_.wait(lock);
        continue;
      }
      if (Clock::now() < wake) {
        changed_.wait_until(lock, wake);
        continue;  // look again: timers may have changed
      }
      // Late by more than a period (a stalled machine): skip the missed calls.
      dueTimer->next += dueTimer->period;
      if (dueTimer->next < Clock::now()) dueTimer->next = Clock::now() + dueTimer->period;
      Call(*dueTimer, lock);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable idle_;
  std::map<AudioTimer, std::shared_ptr<Timer>> timers_;
  AudioTimer nextId_ = 1;
  bool manual_ = false;
  std::thread thread_;  // runs until the process ends
};

// Never destroyed: timers are released from static destructors at exit, and the thread may be
// waiting when the process ends.
TimerService& Service() {
  static auto* service = new TimerService;
  return *service;
}

}  // namespace

AudioTimer AudioRegisterTimer(std::function<void()> callback) {
  if (!callback) return 0;
  return Service().Register(std::move(callback));
}
void AudioSetTimerPeriod(AudioTimer timer, uint32_t microseconds) { Service().SetPeriod(timer, microseconds); }
void AudioStartTimer(AudioTimer timer) { Service().Start(timer); }
void AudioReleaseTimer(AudioTimer timer) { Service().Release(timer); }
void SetAudioTimersManual(bool manual) { Service().SetManual(manual); }
void StepAudioTimers() { Service().Step(); }

}  // namespace kvz::platform
