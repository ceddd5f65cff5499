// The program's own implementations of the seams through which a lower layer reaches a higher
// one: the lower layers name only the interfaces, so the program's start-up gives each seam its
// implementation before anything asks for it.
#pragma once

namespace kvz {

// Installs the program's own implementation in every such seam, in place of any other that was
// installed. The game's main runs it first; the other programs that link the engine (the tools,
// the test and benchmark programs) run it before their main through kvz_program_start.
void InstallProgramServices();

}  // namespace kvz
