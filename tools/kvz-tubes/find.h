// kvz-tubes find: the economic AI's tube pathfinder on the grid of a game folder (find.cpp).
#pragma once

namespace kvz::tubes {

// argv[1] is "find"; returns the program's exit code.
int RunFind(int argc, char** argv);

}  // namespace kvz::tubes
