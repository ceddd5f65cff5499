// A weather schedule for tests of the frames that blend the weather: two records, 10 degrees from
// game time 0 and 20 degrees from `next`, the blend starting at 0.
#pragma once

#include "game/game_state.h"

namespace kvz::test {

inline void ScheduleTemperatureBlend(float next) {
  GameStateStruct& game = GetGameState();
  game.weatherSchedule.resize(2);
  game.weatherSchedule[0].startTime = 0.0f;
  game.weatherSchedule[0].temperature = 10.0f;
  game.weatherSchedule[1].startTime = next;
  game.weatherSchedule[1].temperature = 20.0f;
  game.scheduleCount = 2;
  game.scheduleStartTime = 0.0f;
}

}  // namespace kvz::test
