// The network demo mission "netdemo" (data\scenarios\netdemo\netdemo, in the scenario of the same
// name): four isles in a row from west to east, players 0-3 in alliances 0, 1, 0, 1, each isle
// with its player's economy headquarters, military headquarters and three of the demo's tanks (which move); the texts of
// the network's messages; and the kvz-sim scripts of two computers, sim\net_host.txt (on
// 127.0.0.1) and sim\net_join.txt (on 127.0.0.2), that play two turns of the mission together.
#include <string>

#include "datakit/mission_writer.h"
#include "datakit/scenario_writer.h"
#include "datakit/text_writer.h"
#include "datakit/unit_models.h"
#include "datakit/world_data.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

constexpr const char* kScenarioFolder = "data\\scenarios\\netdemo";
constexpr const char* kMapFolder = "data\\scenarios\\netdemo\\netdemo";
constexpr int kPlayers = 4;
constexpr int32_t kPlateau = 60;

// The world x of a point of player p's isle (cluster 100 + 2 p, 0..511 within it), and the world
// z of a point of the isles' row (cluster 100).
int32_t IsleX(int player, int offset) { return (100 + 2 * player) * 512 - 65536 + offset; }
int32_t RowZ(int offset) { return 100 * 512 - 65536 + offset; }

datakit::ObjectBlock Object(const char* name, uint32_t id, int32_t x, int32_t z, int32_t facing, int32_t height = 0) {
  return {name, id, {datakit::PositionCmd(x, height, z), datakit::DirectionCmd(facing)}};
}

// The host: it waits for the other computer, starts the session and the mission, then plays
// alliance 0's turns. Player 0's first tank drives east; after the other side's turn the host
// meets the other computer at a chat line and both print the state they must agree on.
// The host: it waits for the other computer, starts the session and the mission, then plays
// alliance 0's two turns, moving player 0's first tank east in each. Once alliance 1's second
// turn has begun (each computer counts the turns of its own alliance, so the counters agree
// then), the computers meet at a chat line and print the state they must agree on.
constexpr const char* kHostScript =
    "# The network demo's host on 127.0.0.1 (run with --bind 127.0.0.1): it opens the game,\n"
    "# waits for the second computer (sim\\net_join.txt on 127.0.0.2), starts the mission and\n"
    "# plays two turns of alliance 0; both computers end with the same hash.\n"
    "net settings 1 -1 0\n"
    "net alliance 0\n"
    "net host Host netdemo netdemo\n"
    "net await players 2 30\n"
    "net start\n"
    "net await mission 60\n"
    "net name tank 0x00000003\n"
    "net await turn 0 30\n"
    "move tank -14176 -14208 2\n"
    "net await calm 30\n"
    "net endturn\n"
    "net await turn 1 30\n"
    "net await turn 0 60\n"
    "move tank -14144 -14208 2\n"
    "net await calm 30\n"
    "net endturn\n"
    "net await turn 1 30\n"
    "net await calm 30\n"
    "net chat 1000 turns\n"
    "net await chat turns 1 30\n"
    "hash\n"
    "net chat 1000 done\n"
    "net await chat done 1 30\n";

// The second computer: it joins the host and plays alliance 1's first turn with player 1's
// first tank and a new tank that the server creates for it; its second turn begins before the
// computers compare.
constexpr const char* kJoinScript =
    "# The network demo's second computer on 127.0.0.2 (run with --bind 127.0.0.2): it joins the\n"
    "# host of sim\\net_host.txt on 127.0.0.1 and plays alliance 1's turn; both computers end with\n"
    "# the same hash.\n"
    "net settings 1 -1 0\n"
    "net alliance 1\n"
    "net join Guest 127.0.0.1\n"
    "net await mission 60\n"
    "net name tank 0x10000003\n"
    "net await turn 1 60\n"
    "move tank -13152 -14208 2\n"
    "# A new tank of player 1: the server creates it, and the name goes with its creation.\n"
    "unit extra DemoPanzer 1 -13100 -14000 4\n"
    "net await calm 30\n"
    "net endturn\n"
    "net await turn 0 30\n"
    "net await turn 1 60\n"
    "net await calm 30\n"
    "net await chat turns 1 30\n"
    "net chat 1000 turns\n"
    "hash\n"
    "print extra\n"
    "net await chat done 1 30\n"
    "net chat 1000 done\n"
    "# The last chat line reaches the host before this computer leaves.\n"
    "run 2\n";

}  // namespace

void AddNetDemoData(DemoFolder& demo) {
  for (datakit::GameFile& file : datakit::NetDemoArchipelago()) demo.AddArchived(file.path, std::move(file.bytes));
  const std::vector<std::string> isles = datakit::NetDemoIsleFolders();

  datakit::ResFile res;
  for (int p = 0; p < kPlayers; ++p) res.isles.push_back({isles[static_cast<size_t>(p)], static_cast<float>(p)});
  res.tileset = "default";
  res.startResources = {800, 50, 600, 20, 300, 500};
  demo.AddArchived(std::string(kMapFolder) + "\\res", datakit::ResFileText(res));

  datakit::MissionDefFile def;
  def.players = {{"Human", 0, 0}, {"Human", 1, 1}, {"Human", 2, 0}, {"Human", 3, 1}};
  def.missionName = "NetDemo";
  demo.AddArchived(std::string(kMapFolder) + "\\mission.def", datakit::MissionDefFileText(def));
  datakit::GoalsFile goals;
  demo.AddArchived(std::string(kMapFolder) + "\\goals.def", datakit::GoalsFileText(goals));

  // Each isle: the economy headquarters and the military headquarters on the plateau, and three
  // tanks in a column west of them facing east, all on the plateau (player p's ids p << 28 | 1..5).
  for (int p = 0; p < kPlayers; ++p) {
    const uint32_t owner = static_cast<uint32_t>(p) << 28;
    datakit::ObjectFile objects;
    objects.objects = {Object("hq", owner | 1u, IsleX(p, 256), RowZ(256), 0, kPlateau),
                       Object("militaryhq", owner | 2u, IsleX(p, 384), RowZ(256), 0, kPlateau)};
    for (uint32_t u = 0; u < 3; ++u) {
      objects.objects.push_back(Object(datakit::kDemoTankTemplate, owner | (3u + u), IsleX(p, 128), RowZ(128 + 64 * static_cast<int>(u)), 2, kPlateau));
    }
    demo.AddArchived(isles[static_cast<size_t>(p)] + "\\player" + std::to_string(p), datakit::ObjectFileText(objects));
  }

  demo.AddArchived(std::string(kScenarioFolder) + "\\def", datakit::ScenarioDefText("NetDemo", {{"map", "netdemo", {}}}));
  demo.AddArchived(std::string(kScenarioFolder) + "\\res", datakit::ScenarioResText("scenario_icons", 0));

  // The network's messages and the loading screen's last step.
  datakit::TextFileWriter texts;
  texts.Add("nt_BadConn", "Bad connection")
      .Add("nt_CreateNewServer", "Creating a new server")
      .Add("nt_ConTo", "Connecting to")
      .Add("nt_connected", "has connected")
      .Add("nt_ConWith", "The connection with")
      .Add("nt_lost", "is lost")
      .Add("vc_stoprec", "Voice recording stopped")
      .Add("vc_startrec", "Voice recording started")
      .Add("vc_unablestart", "Voice recording cannot start")
      .Add("i_ld_synchro", "Waiting for the other computers");
  demo.AddArchived("data\\texts\\network.eng", texts.str());

  demo.AddLoose("sim\\net_host.txt", kHostScript);
  demo.AddLoose("sim\\net_join.txt", kJoinScript);
}

}  // namespace kvz::mkdemo
