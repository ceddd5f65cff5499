// A world grid without clusters or mission files, the running world grid while it lives, for
// tests that watch what the entities ask of the grid (registration modes, the move-range
// display flags).
#pragma once

#include <memory>

#include "game/game_state.h"
#include "world/grid.h"

namespace kvz::test {

inline std::unique_ptr<Grid> MakeEmptyWorldGrid() {
  // The grid's construction runs nested ticks, which a mission load runs in a loading mode.
  GameStateStruct& game = GetGameState();
  const AppMode mode = game.appMode;
  game.appMode = AppMode::LoadingLocal;
  auto grid = std::make_unique<Grid>("", "", "");
  game.appMode = mode;
  return grid;
}

}  // namespace kvz::test
