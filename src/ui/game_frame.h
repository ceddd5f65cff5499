// The frame of a running mission (and of its won and lost ends): the world, its overlays, the
// status bars, the lens flares, every window, the cursor and the texts over them.
#pragma once

namespace kvz {

void DrawMissionFrame();

// The frames-per-second line of the mission keys, and the computer players' status list.
bool& ShowFramesPerSecond();
bool& ShowAiStatusMessages();

// The remembered isle of the isle label (-1 none); a new mission on the same isle shows no label.
int& LabelledIsle();
// Whether the camera's isle (its index, above 10 none) is to be named now: an isle with a folder
// other than the remembered one, which it then becomes.
bool TakeIsleForLabel(int isle);

}  // namespace kvz
