// The frame of a running mission (and of its won and lost ends): the world, its overlays, the
// status bars, the lens flares, every window, the cursor and the texts over them.
#pragma once

namespace kvz {

void DrawMissionFrame();

// The remembered isle of the isle label (-1 none); a new mission on the same isle shows no label.
int& LabelledIsle();

}  // namespace kvz
