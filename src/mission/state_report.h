// The state report: one text of what the running mission holds (its folders, the players with
// their stocks, every entity, the goals and the clock), written by kvz-mission and by the game's
// input-script command `dump`, so that a tool run and a played game compare line for line.
#pragma once

#include <cstdio>

namespace kvz {

// Writes the report of the loaded mission to `out`; the "clock" line is always the last.
void WriteStateReport(std::FILE* out);

}  // namespace kvz
