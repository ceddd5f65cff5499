// Where the input script's pointer goes in the running game: an entity, or a point of the
// ground, as the frame last drawn placed it on the screen.
#pragma once

#include <cstdint>
#include <string>

#include "app/input_script.h"

namespace kvz {

// Entity `id`'s point of the frame last drawn (the one its status bars and the hover pick
// use). Not found, with the reason, when no mission is on the screen, there is no such entity,
// the frame placed it nowhere (off the screen, hidden, during a briefing), or an interface window
// covers the point. With an offset: the point (dx, dy) pixels beside it.
ScriptTarget LocateEntityForScript(uint32_t id, int dx = 0, int dy = 0);
// The point of the visible surface (ground, or water over it) at world x, z, through the frame's
// screen transform; not found as above, also when the point lies behind the eye.
ScriptTarget LocateGroundForScript(float x, float z);

// Whether a condition of the script's "untilstate" holds now: "rest" of entity `id` (it moves
// no more, fires no shot, has no order queued, is not held by fire at it, and stood so at the
// last two looks; or it is gone), "box" (a selection box is being drawn), "camera" (its eye and
// angles the same at the last three looks). Asked once a tick.
bool ScriptStateHolds(const std::string& condition, uint32_t id);

// The answers of the running game to the input script.
InputScriptGame ScriptGame();

}  // namespace kvz
