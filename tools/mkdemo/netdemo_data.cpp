// The network demo mission "netdemo" (data\scenarios\netdemo\netdemo, in the scenario of the same
// name): four isles in a row from west to east, players 0-3 in alliances 0, 1, 0, 1, each isle
// with its player's economy headquarters, military headquarters and three of the demo's tanks (which move); the texts of
// the network's messages; and the kvz-sim scripts of two computers, sim\net_host.txt (on
// 127.0.0.1) and sim\net_join.txt (on 127.0.0.2), that play two turns of the mission together,
// and of three, sim\net_host3.txt, sim\net_join3.txt and sim\net_third3.txt (127.0.0.1-3), that
// play four (with sim\net_join3k.txt and sim\net_third3k.txt for the two that go on without
// the host).
#include <string>

#include "datakit/mission_writer.h"
#include "datakit/scenario_writer.h"
#include "datakit/text_writer.h"
#include "datakit/world_data.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

constexpr const char* kScenarioFolder = "data\\scenarios\\netdemo";
constexpr const char* kMapFolder = "data\\scenarios\\netdemo\\netdemo";
constexpr int kPlayers = 4;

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
    "net slot 0 0 0\n"
    "net slot 1 1 1\n"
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
    "net slot 0 0 0\n"
    "net slot 1 1 1\n"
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

// Three computers: the host (player 0) and a third computer (player 2) play alliance 0, the
// second computer (player 1) alliance 1, for four turns. After every turn, once the next one has
// begun, the computers meet at chat lines, each writes the state every computer must agree on to
// turnN.txt, and they meet again before anybody acts. The second computer joins before the
// third (the order of joining gives the game player numbers).
std::string Meet(int turn, int others) {
  const std::string n = std::to_string(turn);
  const std::string count = std::to_string(others);
  return "net await calm 30\n"
         "net chat 1000 calm" + n + "\n"
         "net await chat calm" + n + " " + count + " 60\n"
         "net await calm 30\n"
         "dump turn" + n + ".txt\n"
         "net chat 1000 dumped" + n + "\n"
         "net await chat dumped" + n + " " + count + " 60\n";
}

// The host: player 0's first tank drives east in turns 1 and 3; in turn 1 it makes a tank on
// player 1's isle, which attacks player 1's third tank in turn 3.
std::string HostOfThree() {
  return "# The host of three computers on 127.0.0.1 (run with --bind 127.0.0.1): the second\n"
         "# computer (sim\\net_join3.txt, 127.0.0.2) joins first, then the third (sim\\net_third3.txt,\n"
         "# 127.0.0.3); four turns with a dump of the shared state after each.\n"
         "net settings 1 -1 0\n"
         "net alliance 0\n"
         "net slot 0 0 0\n"
         "net slot 1 1 1\n"
         "net slot 2 0 2\n"
         "net host Host netdemo netdemo\n"
         "net await players 2 60\n"
         "net await players 3 60\n"
         "net start\n"
         "net await mission 60\n"
         "net name tank 0x00000003\n"
         "net name target 0x10000005\n"
         "net await turn 0 30\n"
         "move tank -14176 -14208 2\n"
         "unit gunner DemoPanzer 0 -13150 -13940 6\n"
         "net await calm 30\n"
         "net endturn\n"
         "net await turn 1 60\n" +
         Meet(1, 2) +
         "net await turn 0 90\n" +
         Meet(2, 2) +
         "move tank -14144 -14208 2\n"
         "attack gunner target\n"
         "net await calm 30\n"
         "net endturn\n"
         "net await turn 1 60\n" +
         Meet(3, 2) +
         "net await turn 0 90\n" +
         Meet(4, 2) +
         "# The last chat lines reach the others before this computer leaves.\n"
         "run 3\n";
}

// The second computer, alliance 1: player 1's first tank drives east in turn 2, where the
// computer also asks the host for a new tank; in turn 4 its second tank drives east.
std::string JoinOfThree(bool hostLost) {
  const int others = hostLost ? 1 : 2;
  std::string script =
      "# The second of three computers on 127.0.0.2 (run with --bind 127.0.0.2), joining the host of\n"
      "# sim\\net_host3.txt on 127.0.0.1 before the third computer does.\n";
  if (hostLost) {
    script = "# The second of three computers on 127.0.0.2, as sim\\net_join3.txt, but the host's process\n"
             "# is ended at the start of turn 2: this computer, first in order, becomes the server and\n"
             "# plays on with the third computer (sim\\net_third3k.txt).\n";
  }
  script += "net settings 1 -1 0\n"
            "net alliance 1\n"
            "net slot 0 0 0\n"
            "net slot 1 1 1\n"
            "net slot 2 0 2\n"
            "net join Guest 127.0.0.1\n"
            "net await mission 60\n"
            "net name tank 0x10000003\n"
            "net name second 0x10000004\n"
            "net await turn 1 90\n" +
            Meet(1, 2);
  // The host is gone; the game goes on once the new server's session is ready.
  if (hostLost) script += "net await left 0 60\nnet await session 60\n";
  script += "move tank -13152 -14208 2\n"
            "unit extra DemoPanzer 1 -13100 -14000 4\n"
            "net await calm 30\n"
            "net endturn\n"
            "net await turn 0 60\n" +
            Meet(2, others) +
            "net await turn 1 90\n" +
            Meet(3, others) +
            "move second -13150 -14142 2\n"
            "net await calm 30\n"
            "net endturn\n"
            "net await turn 0 60\n" +
            Meet(4, others) +
            "run 3\n";
  return script;
}

// The third computer, player 2 in alliance 0: its first tank drives west in turn 1, where it
// also asks for a tank on player 1's isle, which attacks player 1's third tank in turn 3.
std::string ThirdOfThree(bool hostLost) {
  const int others = hostLost ? 1 : 2;
  std::string script =
      hostLost ? "# The third of three computers on 127.0.0.3, as sim\\net_third3.txt, but the host's process is\n"
                 "# ended at the start of turn 2 and the second computer becomes the server.\n"
               : "# The third of three computers on 127.0.0.3 (run with --bind 127.0.0.3), joining the host of\n"
                 "# sim\\net_host3.txt on 127.0.0.1 after the second computer did.\n";
  script += "net settings 1 -1 0\n"
            "net alliance 0\n"
            "net slot 0 0 0\n"
            "net slot 1 1 1\n"
            "net slot 2 0 2\n"
            "net join Third 127.0.0.1\n"
            "net await mission 60\n"
            "net name tank 0x20000003\n"
            "net name target 0x10000005\n"
            "net await turn 0 60\n"
            "move tank -12128 -14208 2\n"
            "unit raider DemoPanzer 2 -13110 -13960 6\n"
            "net await calm 30\n"
            "net endturn\n"
            "net await turn 1 60\n" +
            Meet(1, 2);
  // The host is gone; the game goes on once the new server's session is ready.
  if (hostLost) script += "net await left 0 60\nnet await session 60\n";
  script += "net await turn 0 90\n" +
            Meet(2, others) +
            "attack raider target\n"
            "net await calm 30\n"
            "net endturn\n"
            "net await turn 1 60\n" +
            Meet(3, others) +
            "net await turn 0 90\n" +
            Meet(4, others) +
            "run 3\n";
  return script;
}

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
  def.icons = DemoPlayerIcons();
  demo.AddArchived(std::string(kMapFolder) + "\\mission.def", datakit::MissionDefFileText(def));
  AddMapSky(demo, kMapFolder);
  datakit::GoalsFile goals;
  demo.AddArchived(std::string(kMapFolder) + "\\goals.def", datakit::GoalsFileText(goals));

  // Each isle: the economy headquarters and the military headquarters on the plateau, and three
  // tanks in a column west of them facing east, all on the plateau (player p's ids p << 28 | 1..5).
  // The tanks are the game's own ("nashorn"): kvz-sim's test templates are not in the game's
  // lists, and this mission is played in the game too.
  for (int p = 0; p < kPlayers; ++p) {
    const uint32_t owner = static_cast<uint32_t>(p) << 28;
    datakit::ObjectFile objects;
    objects.objects = {Object("hq", owner | 1u, IsleX(p, 256), RowZ(256), 0, kPlateauHeight),
                       Object("militaryhq", owner | 2u, IsleX(p, 384), RowZ(256), 0, kPlateauHeight)};
    for (uint32_t u = 0; u < 3; ++u) {
      objects.objects.push_back(Object("nashorn", owner | (3u + u), IsleX(p, 128), RowZ(128 + 64 * static_cast<int>(u)), 2, kPlateauHeight));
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
  demo.AddLoose("sim\\net_host3.txt", HostOfThree());
  demo.AddLoose("sim\\net_join3.txt", JoinOfThree(false));
  demo.AddLoose("sim\\net_third3.txt", ThirdOfThree(false));
  demo.AddLoose("sim\\net_join3k.txt", JoinOfThree(true));
  demo.AddLoose("sim\\net_third3k.txt", ThirdOfThree(true));
}

}  // namespace kvz::mkdemo
