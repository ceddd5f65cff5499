// The demo mission "demo" (data\scenarios\demo\demo, no scenario): its res file with two isles of
// the demo archipelago and the start resources, mission.def with a human player 0 in alliance 0
// and a computer player 1 in alliance 1, goals.def with two goals, and each player's economy
// headquarters and units in the object files of its isle folder.
#include "datakit/mission_writer.h"
#include "datakit/text_writer.h"
#include "datakit/world_data.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

constexpr const char* kMapFolder = "data\\scenarios\\demo\\demo";

// The world x or z of a point of a cluster (0..511 within it).
int32_t World(int cluster, int offset) { return cluster * 512 - 65536 + offset; }

datakit::ObjectBlock Object(const char* name, uint32_t id, int32_t x, int32_t z, int32_t facing) {
  return {name, id, {datakit::PositionCmd(x, 0, z), datakit::DirectionCmd(facing)}};
}

}  // namespace

void AddMissionData(DemoFolder& demo) {
  const std::vector<std::string> isles = datakit::DemoIsleFolders();
  datakit::ResFile res;
  res.isles = {{isles[0], 0}, {isles[1], 1}};
  res.tileset = "default";
  res.startResources = {400, 50, 200, 20, 300, 500};  // energy, aldinium, steel, HG steel, water, iron
  demo.AddArchived(std::string(kMapFolder) + "\\res", datakit::ResFileText(res));

  datakit::MissionDefFile def;
  def.players = {{"Human", 0, 0}, {"Computer", 1, 1}};
  def.missionName = "Demo";
  demo.AddArchived(std::string(kMapFolder) + "\\mission.def", datakit::MissionDefFileText(def));

  // The loading screen's steps and the goals' texts.
  datakit::TextFileWriter texts;
  texts.Add("i_ld_init", "Preparing the mission")
      .Add("i_ld_md", "Reading the map")
      .Add("i_ld_world", "Building the world")
      .Add("i_ld_snd", "Loading the sounds")
      .Add("i_ld_isnd", "Loading the sounds of the isles")
      .Add("i_ld_obj", "Placing the units and buildings")
      .Add("i_ld_gui", "Preparing the interface")
      .Add("i_ld_eai", "Starting the economies")
      .Add("i_ld_log", "Reading the briefing")
      .Add("i_ld_mus", "Starting the music")
      .Add("goal_build", "Build up your base")
      .Add("goal_hold", "Hold the north isle");
  demo.AddArchived("data\\texts\\mission.eng", texts.str());

  datakit::GoalsFile goals;
  goals.goals = {{"goal_build", false}, {"goal_hold", false}};
  demo.AddArchived(std::string(kMapFolder) + "\\goals.def", datakit::GoalsFileText(goals));

  // Player 0 on the north isle (clusters 100 and 101 of row 100), player 1 on the east isle
  // (cluster 104 of row 100).
  datakit::ObjectFile north;
  north.objects = {Object("hq", 0x00000001u, World(101, 256), World(100, 256), 0),
                   Object("nashorn", 0x00000002u, World(101, 128), World(100, 128), 2),
                   Object("nashorn", 0x00000003u, World(101, 160), World(100, 128), 2)};
  demo.AddArchived(isles[0] + "\\player0", datakit::ObjectFileText(north));
  datakit::ObjectFile east;
  east.objects = {Object("hq", 0x10000001u, World(104, 320), World(100, 256), 4),
                  Object("nashorn", 0x10000002u, World(104, 400), World(100, 200), 6)};
  demo.AddArchived(isles[1] + "\\player1", datakit::ObjectFileText(east));
}

}  // namespace kvz::mkdemo
