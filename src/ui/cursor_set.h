// Loading a cursor set into the window manager's 19 cursor slots: hardware cursors from .cur
// files, or cursors the program draws from frame textures listed in a "res" file.
#pragma once

#include <string_view>

namespace kvz {

// At most this many frames of one drawn cursor are read.
constexpr int kMaxCursorFrames = 100;

// Loads the set in `folder` (a folder under data\layout\cursors), hardware or drawn as the
// "UseHwCursor" display option says, colour or black-and-white files as "UseColorCursor" says.
// 0 when loaded (slot 0 is then current), 1 when not: a hardware set without its "default"
// cursor (all slots empty), or a drawn set whose "res" cannot be read (the old set stays).
int LoadCursorSet(std::string_view folder);
// The two kinds, for callers that know which one they want.
int LoadHardwareCursorSet(std::string_view folder, bool colour);
int LoadDrawnCursorSet(std::string_view folder);
// A drawn set whose "res" text is already in memory (its frames still come from `folder`).
int LoadDrawnCursorSetText(std::string_view folder, std::string_view resText);

}  // namespace kvz
