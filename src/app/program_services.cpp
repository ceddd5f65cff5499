// The program's start-up of the seams: each interface that a lower layer reaches through gets the
// implementation of the layer that owns it.
#include "app/program_services.h"

#include "ai/ai_services.h"
#include "ai/player_command_table.h"
#include "app/app_device.h"
#include "app/game_app.h"
#include "base/service_seam.h"
#include "economy/economy_install.h"
#include "economy/economy_services.h"
#include "entities/object_creation.h"
#include "mission/mission_program.h"
#include "mission/object_files.h"
#include "mission/scripting_program.h"
#include "net/game_net_services.h"
#include "net/game_server.h"
#include "render/render_device.h"
#include "ui/interface_services.h"
#include "ui/screens/game_renderer.h"
#include "units/group_unit_services.h"
#include "units/path_planner.h"
#include "units/route_services.h"
#include "units/unit_services.h"

namespace kvz {

// Binds each service interface to the function named beside it, one ServiceSeam per interface
// type. The function is passed as a template argument, so the pairing is fixed at compile time and
// a different implementation means editing its row here. The call takes no arguments and reports
// no result, so a caller has nothing to check. In programs that link program_start.cpp it runs
// while globals are still being initialised, in no guaranteed order against other source files, so
// a row added here must not depend on another file's dynamically initialised global.
void InstallProgramServices() {
  ServiceSeam<UiServices>::InstallProgram<&Interface>();
  ServiceSeam<GameServerServices>::InstallProgram<&GetGameServer>();
  ServiceSeam<NetServices>::InstallProgram<&ProgramNet>();
  ServiceSeam<MissionServices>::InstallProgram<&ProgramMissions>();
  // The argument is the ProgramImplementation function template instantiated for ScriptingProgram,
  // so this row selects its implementation by class instead of by a separately named function.
  ServiceSeam<ScriptingServices>::InstallProgram<&ProgramImplementation<ScriptingProgram>>();
  ServiceSeam<ObjectCreationServices>::InstallProgram<&ProgramObjectCreation>();
  ServiceSeam<ComputerPlayerServices>::InstallProgram<&ProgramComputerPlayers>();
  ServiceSeam<PlayerCommandServices>::InstallProgram<&GetPlayerCommandTable>();
  ServiceSeam<UnitServices>::InstallProgram<&ProgramUnitFramework>();
  ServiceSeam<GroupUnitServices>::InstallProgram<&ProgramGroupUnits>();
  ServiceSeam<RoutePlannerServices>::InstallProgram<&ProgramRoutePlanner>();
  ServiceSeam<EconomyServices>::InstallProgram<&ProgramEconomy>();
  ServiceSeam<RenderServices>::InstallProgram<&ProgramRenderDevice>();
  ServiceSeam<ScreenServices>::InstallProgram<&ProgramScreens>();
  ServiceSeam<AppDevice>::InstallProgram<&ProgramAppDevice>();
}

}  // namespace kvz
