// Entry point of the game: builds the application, runs its start-up and main loop, and
// returns its exit code.
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/program_services.h"
#include "base/log_manager.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  // The layers below reach the interface, the server, the missions and the rest through seams
  // that serve nothing until the program gives them its own implementations.
  kvz::InstallProgramServices();
  // The log manager exists before the application, so it outlives it and closes the channels
  // with their last lines after everything else is gone.
  kvz::LogManager();
  // An interrupt, a termination request or a closed terminal closes the main window like the
  // close button, so the shutdown sequence runs and the logs are closed.
  kvz::platform::InstallQuitSignalHandlers();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  kvz::CGameApp app;
  if (!app.InitInstance(arguments)) {
    app.MainWindow().Destroy();
    return app.ExitInstance();
  }
  return app.Run();
}
