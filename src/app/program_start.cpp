// Linked into every program built on the engine other than the game itself (the tools, the test,
// fuzz and benchmark programs): the program's own implementations serve the seams before main
// runs, as the game's main installs them first thing. Nothing before main asks a seam.
#include "app/program_services.h"

namespace {

const bool programServicesInstalled = (kvz::InstallProgramServices(), true);

}  // namespace
