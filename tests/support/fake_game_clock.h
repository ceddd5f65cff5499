// A game clock the test sets: the tick counter stands still until the test moves it, and the
// frame's game time is read again after every move.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/frame_state.h"
#include "platform/sys.h"

namespace kvz::test {

class FakeGameClock {
 public:
  FakeGameClock() {
    Tick() = kStart;
    platform::SetTickCountSource([] { return Tick(); });
    GetFrameState().StartGameClock(0.0f);
    GetFrameState().ReadFrameClocks();
  }
  ~FakeGameClock() { platform::SetTickCountSource(nullptr); }
  FakeGameClock(const FakeGameClock&) = delete;
  FakeGameClock& operator=(const FakeGameClock&) = delete;

  // The frame's game time becomes `seconds` (whole milliseconds, at game speed 1).
  void SetGameTime(float seconds) {
    Tick() = kStart + static_cast<uint32_t>(std::lround(seconds * 1000.0f));
    GetFrameState().ReadFrameClocks();
  }
  // The raw tick count, for code that reads it directly.
  static uint32_t& Tick() {
    static uint32_t tick = kStart;
    return tick;
  }

 private:
  static constexpr uint32_t kStart = 1000;
};

}  // namespace kvz::test
