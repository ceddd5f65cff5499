// The demo mission "demo" (data\scenarios\demo\demo, no scenario): its res file with two isles of
// the demo archipelago and the start resources, mission.def with a human player 0 in alliance 0
// and a computer player 1 in alliance 1, goals.def with two goals, and in the object files of the
// isle folders each player's economy headquarters, a finished building and units, for player 0 a
// construction site waiting for its builder drones, and player 11's arrival markers; the
// mission's briefing with its map picture.
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/briefing_writer.h"
#include "datakit/canvas.h"
#include "datakit/mission_writer.h"
#include "datakit/text_writer.h"
#include "datakit/tga_writer.h"
#include "datakit/tubes_writer.h"
#include "datakit/world_data.h"
#include "mkdemo/demo_folder.h"
#include "mission/spawn_points.h"

namespace kvz::mkdemo {
namespace {

constexpr const char* kMapFolder = "data\\scenarios\\demo\\demo";

// The world x or z of a point of a cluster (0..511 within it).
int32_t World(int cluster, int offset) { return cluster * 512 - 65536 + offset; }

// Buildings stand on the isles' plateau (kPlateauHeight): a map building is put on the map at
// the height its file gives, as the levelling of its site left the ground.

// The briefing's map of the archipelago, 64 x 32 pixels: sea blue, the north isle (clusters 100
// and 101 of row 100) and the east isle (cluster 104) green, each headquarters a white dot.
std::string IslesPicture() {
  constexpr int kW = 64, kH = 32;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool north = x >= 4 && x < 28 && y >= 8 && y < 24, east = x >= 44 && x < 56 && y >= 8 && y < 24;
      const bool hq = (x == 20 || x == 50) && y == 16;
      // Blue, green, red bytes in the file's order.
      const uint8_t bgr[3] = {static_cast<uint8_t>(hq ? 255 : north || east ? 40 : 160),
                              static_cast<uint8_t>(hq ? 255 : north || east ? 150 : 80),
                              static_cast<uint8_t>(hq ? 255 : north || east ? 50 : 20)};
      pixels.insert(pixels.end(), bgr, bgr + 3);
    }
  }
  datakit::TgaFileSpec spec;
  spec.width = kW;
  spec.height = kH;
  spec.topDown = true;
  return datakit::MakeTga(spec, pixels);
}

datakit::ObjectBlock Object(const char* name, uint32_t id, int32_t x, int32_t z, int32_t facing, int32_t height = 0) {
  return {name, id, {datakit::PositionCmd(x, height, z), datakit::DirectionCmd(facing)}};
}

// A construction site as the game server's placement leaves it: state 0, waiting for its first
// drone. The plateau is flat, so the site needs no levelling (roughness 0 at the mean height
// 60); the construction time is the template's 120 s. The footprint and levelling rectangle are
// those of the template's 32 x 32 footprint (2 x 2 cells) centred at (x, z), as the placement
// computed them: a saved site is read back only with a rectangle its footprint can give.
datakit::ObjectBlock WaitingSite(const char* name, uint32_t id, int32_t x, int32_t z) {
  using V = datakit::DefValue;
  const int32_t cellX = (x - 16 + 65536) / 16;
  const int32_t cellZ = (z - 16 + 65536) / 16;
  auto hex = [](int32_t v) { return V::Hex8(static_cast<uint32_t>(v)); };
  const std::array<V, 32> data = {
      hex(0), hex(0), hex(0), hex(0), hex(0),      // ground laid, reported, pre-built, Klaywor removed, no tubes
      hex(120), hex(0), hex(kPlateauHeight), hex(0),     // construction time, roughness, mean height, levelling steps
      V::Float(0), V::Float(0), V::Float(0), V::Float(0),  // state time, step time, progress, retry delay
      hex(2 * cellX - 1), hex(2 * cellZ - 1), hex(6), hex(6),  // levelling rectangle
      hex(0), hex(0),                              // levelling cursor
      hex(0), hex(0), hex(0),                      // state 0, working and moving drones
      hex(cellX), hex(cellZ), hex(2), hex(2),      // footprint cells
      V::Float(0), hex(-1), hex(-1),               // ray time, first working drone, drone chain: none
      V::Float(0), V::Float(0), V::Float(-1)};     // report countdown, reported progress, last work time
  datakit::ObjectBlock block = Object(name, id, x, z, 0, kPlateauHeight);
  block.commands.push_back(datakit::BuildingDataCmd(data));
  return block;
}

// The cell (16 world units) of a world x or z.
int32_t Cell(int32_t world) { return (world + 65536) / 16; }

// A straight run of cells between two nodes of a graph, both ends included.
datakit::TubeGraphFile::Path Run(uint32_t from, uint32_t to, std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
  datakit::TubeGraphFile::Path path{from, to, {}};
  const int32_t dx = b.first > a.first ? 1 : b.first < a.first ? -1 : 0;
  const int32_t dy = b.second > a.second ? 1 : b.second < a.second ? -1 : 0;
  for (std::pair<int32_t, int32_t> p = a;; p = {p.first + dx, p.second + dy}) {
    path.points.push_back(p);
    if (p == b) break;
  }
  return path;
}

// The tubes nets' files of the mission folder. Player 0's built tubes join its headquarters to
// the power plant, the iron mine and the steel works, the power plant to the aldinium mine and
// the steel works to the academy and to the heavy factory's site (which takes its materials through
// them once it is finished):
// each run goes from a node on one building's ring (the row or column just outside its 2 x 2
// footprint) to a node on the other's, and each ring node is linked to its building's centre
// node by a building link (a path without points), as the game saves them. The computer player
// 1 plans a run from its headquarters to its steel works and a windmill east of its
// headquarters, and has built a run from its headquarters to its heavy factory.
void AddTubesData(DemoFolder& demo) {
  const int32_t hqX = Cell(World(101, 256));     // the headquarters and the power plant, x
  const int32_t hqY = Cell(World(100, 256));     // the headquarters, both works and the iron mine, y
  const int32_t plantY = Cell(World(100, 416));  // the power plant and the aldinium mine, y
  const int32_t mineX = Cell(World(101, 128));   // both mines, x
  const int32_t worksX = Cell(World(101, 384));  // the steel works and the academy, x
  const int32_t academyY = Cell(World(100, 128));  // the academy, y
  const int32_t factoryY = Cell(World(100, 384));  // the heavy factory, y
  datakit::TubeGraphFile built;
  // Centres 0-6: headquarters, power plant, iron mine, aldinium mine, steel works, academy, heavy
  // factory.
  built.nodes = {{hqX, hqY},    {hqX, plantY},    {mineX, hqY},        {mineX, plantY},
                 {worksX, hqY}, {worksX, academyY}, {worksX, factoryY}};
  // A run between two ring nodes, each linked to its centre.
  auto join = [&built](uint32_t centreA, std::pair<int32_t, int32_t> a, uint32_t centreB, std::pair<int32_t, int32_t> b) {
    const auto n = static_cast<uint32_t>(built.nodes.size());
    built.nodes.push_back(a);
    built.nodes.push_back(b);
    built.paths.push_back({n, centreA, {}});
    built.paths.push_back({n + 1, centreB, {}});
    built.paths.push_back(Run(n, n + 1, a, b));
  };
  join(0, {hqX, hqY + 1}, 1, {hqX, plantY - 2});         // headquarters south, power plant north
  join(0, {hqX - 2, hqY}, 2, {mineX + 1, hqY});          // headquarters west, iron mine east
  join(0, {hqX + 1, hqY}, 4, {worksX - 2, hqY});         // headquarters east, steel works west
  join(1, {hqX - 2, plantY}, 3, {mineX + 1, plantY});    // power plant west, aldinium mine east
  join(5, {worksX, academyY + 1}, 4, {worksX, hqY - 2});  // academy south, steel works north
  join(4, {worksX, hqY + 1}, 6, {worksX, factoryY - 2});  // steel works south, heavy factory north
  demo.AddArchived(std::string(kMapFolder) + "\\eaipaths0", datakit::TubePathsFileBytes(built));

  const int32_t hq1X = Cell(World(104, 320));
  const int32_t hq1Y = Cell(World(100, 256));
  const int32_t works1Y = Cell(World(100, 400));
  datakit::TubeGraphFile planned;
  planned.nodes = {{hq1X, hq1Y + 1}, {hq1X, works1Y - 2}};
  planned.paths = {Run(0, 1, planned.nodes[0], planned.nodes[1])};
  // Built: the headquarters' east ring node to the factory's west one, each linked to its centre.
  const int32_t factory1X = Cell(World(104, 416));
  datakit::TubeGraphFile built1;
  built1.nodes = {{hq1X, hq1Y}, {factory1X, hq1Y}, {hq1X + 1, hq1Y}, {factory1X - 2, hq1Y}};
  built1.paths = {{2, 0, {}}, {3, 1, {}}, Run(2, 3, built1.nodes[2], built1.nodes[3])};
  demo.AddArchived(std::string(kMapFolder) + "\\eaipaths1", datakit::TubePathsFileBytes(built1));
  demo.AddArchived(std::string(kMapFolder) + "\\eaipthpl1", datakit::TubePathsFileBytes(planned));
  demo.AddArchived(std::string(kMapFolder) + "\\eaibldpl1",
                   datakit::PlannedBuildingsFileBytes({{"BWindmill", 0, World(104, 448), World(100, 256)}}));
}

}  // namespace

std::vector<datakit::MissionDefFile::Icon> DemoPlayerIcons() {
  std::vector<datakit::MissionDefFile::Icon> icons;
  for (int player = 0; player < kPlayerLogoCount; ++player) {
    icons.push_back({static_cast<float>(player), std::string(kPlayerLogos[player].name) + ".tga"});
  }
  return icons;
}

void AddMapSky(DemoFolder& demo, const std::string& mapFolder) {
  // The sun: a bright disc with a soft rim, and its mask for the lens flares' test.
  datakit::Canvas sun(64, 64);
  sun.FillCircle(32.0f, 32.0f, 30.0f, 0x40FFE8A0u);
  sun.FillCircle(32.0f, 32.0f, 22.0f, 0xC0FFF0C0u);
  sun.FillCircle(32.0f, 32.0f, 16.0f, 0xFFFFFFF0u);
  demo.AddArchived(mapFolder + "\\sun.tga", sun.Tga());
  datakit::Canvas mask(64, 64, 0xFF000000u);
  mask.FillCircle(32.0f, 32.0f, 16.0f, 0xFFFFFFFFu);
  demo.AddArchived(mapFolder + "\\sunm.tga", mask.Tga());
}

void AddPlayerLogos(DemoFolder& demo) {
  // Loose, as the mission's start copies them from disk into data\temp: a plate of the player's
  // colour with a light rim, which the models' logo plates show.
  for (const PlayerLogo& logo : kPlayerLogos) {
    datakit::Canvas plate(32, 32, 0xFF000000u | logo.rgb);
    plate.Frame(0, 0, 32, 32, 3, 0xFFF0F0F0u);
    plate.FillCircle(16.0f, 16.0f, 6.0f, 0xFFF0F0F0u);
    demo.AddLoose(std::string("data\\textures\\logos\\") + logo.name + ".tga", plate.Tga());
  }
  // The construction overlay's field that the buildings' sites shimmer with.
  datakit::Canvas field(64, 64, 0x6040A0FFu);
  for (int i = 0; i < 64; i += 8) {
    field.FillRect(i, 0, i + 1, 64, 0xC0A0D8FFu);
    field.FillRect(0, i, 64, i + 1, 0xC0A0D8FFu);
  }
  demo.AddArchived("data\\textures\\field1.tga", field.Tga());
}

// kvz-sim on the demo mission: loaded as the menu starts it, in place of a script's own map,
// players and units; a tank of the script's own drives 32 units east on the north isle's plateau.
constexpr const char* kMissionScript =
    "# The demo mission, started as the menu starts it: its units go by their ids, and a unit of\n"
    "# the script's own stands on its map. The tank drives 32 units east on the north isle's\n"
    "# plateau, beside player 0's headquarters.\n"
    "mission demo\n"
    "print 0x00000002\n"
    "unit t DemoPanzer 0 -13500 -14200 2\n"
    "move t -13468 -14200 2\n"
    "wait t 30\n"
    "print t\n";

void AddMissionData(DemoFolder& demo) {
  const std::vector<std::string> isles = datakit::DemoIsleFolders();
  datakit::ResFile res;
  res.isles = {{isles[0], 0}, {isles[1], 1}};
  res.tileset = "default";
  // Energy, aldinium, steel, HG steel, water, iron: enough for player 0's waiting site.
  res.startResources = {800, 50, 600, 20, 300, 500};
  demo.AddArchived(std::string(kMapFolder) + "\\res", datakit::ResFileText(res));
  demo.AddLoose("sim\\mission.txt", kMissionScript);

  datakit::MissionDefFile def;
  def.players = {{"Human", 0, 0}, {"Computer", 1, 1}};
  def.missionName = "m_demo";
  def.techLevel = kDemoLimitList;
  def.taiSettings = DemoTaiSettings();
  // The computer player's forces stay behind when the campaign goes on: the second mission
  // brings its own enemy, and the player's units and base come along.
  def.flags = {{"erase_all", 1}, {"erase_ehq", 1}};
  def.icons = DemoPlayerIcons();
  demo.AddArchived(std::string(kMapFolder) + "\\mission.def", datakit::MissionDefFileText(def));
  AddMapSky(demo, kMapFolder);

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
      .Add("m_demo", "Operation North Isle")
      .Add("goal_build", "Call a tank with Enter, then press Space")
      .Add("goal_hold", "Hold the north isle to the end of your turn 2")
      .Add("ev_welcome",
           "Press Enter to call a tank to the north isle.\n"
           "When it has come, press Space: your tanks hold the isle.\n"
           "Then end your turn with the END button at the bottom.")
      // What a click on the won or lost screen does, shown in the text box as the mission ends.
      .Add("ev_won",
           "The north isle is held: the first mission is won.\n"
           "Click, or press Esc, to go on to the second mission.")
      .Add("ev_lost",
           "The north isle is lost.\n"
           "Click, or press Esc, to return to the main menu.")
      .Add("br_title", "Operation North Isle")
      .Add("br_base",
           "Your base lies on the north isle. Call a tank with Enter,\n"
           "press Space when it stands there, and hold the isle to the end of your turn 2.\n"
           "Lose every tank on the isle, or wait past turn five, and the mission is lost.");
  demo.AddArchived("data\\texts\\mission.eng", texts.str());

  datakit::GoalsFile goals;
  goals.goals = {{"goal_build", false}, {"goal_hold", false}};
  demo.AddArchived(std::string(kMapFolder) + "\\goals.def", datakit::GoalsFileText(goals));

  // The events: the opening text at once; once it has ended, Enter brings a tank for player 0,
  // whose creation is counted and also finds the two tanks already in the north isle's square;
  // Space then reaches the first goal, and the second when the player's second turn ends (a
  // turn condition is met when the computer's side starts its turn, with the turn's number): the
  // goal's words say so. The last goal's event says in the text box what a click on the won
  // screen does, and so do the events that lose the mission.
  using V = datakit::DefValue;
  const float square[4] = {static_cast<float>(World(101, 0)), static_cast<float>(World(101, 511)),
                          static_cast<float>(World(100, 511)), static_cast<float>(World(100, 0))};
  std::vector<datakit::EventBlock> events = {
      {"opening", {}, {}, {datakit::DefCmd("display_text_box", {V::Str("ev_welcome")})}},
      {"reinforce",
       {datakit::DefCmd("event_ended", {V::Str("opening")})},
       {datakit::DefCmd("enter_pressed")},
       {datakit::DefCmd("create_object", {V::Str("nashorn"), V::Float(0), V::Float(World(101, 200)),
                                          V::Float(World(100, 200))})}},
      {"tank_arrived",
       {datakit::DefCmd("objects_created", {V::Float(0), V::Str("#tank"), V::Float(1)})},
       {},
       {datakit::DefCmd("highlight_button", {V::Hex8(7)})}},
      {"north_held",
       {datakit::DefCmd("units_in_square", {V::Str("#tank"), V::Float(0), V::Float(2), V::Float(square[0]),
                                            V::Float(square[1]), V::Float(square[2]), V::Float(square[3])})},
       {datakit::DefCmd("space_pressed")},
       {datakit::DefCmd("goal_reached", {V::Float(0)}), datakit::DefCmd("turn_off_highlight")}},
      {"second_turn",
       {datakit::DefCmd("event_ended", {V::Str("north_held")}),
        datakit::DefCmd("turn", {V::Str("Greater or equal"), V::Float(2)})},
       {},
       {datakit::DefCmd("display_text_box", {V::Str("ev_won")}), datakit::DefCmd("goal_reached", {V::Float(1)})}},
      // Lost: no tank of the player left on the north isle, or still not held after turn five.
      {"north_lost",
       {datakit::DefCmd("units_in_square", {V::Str("#tank"), V::Float(0), V::Float(0), V::Float(square[0]),
                                            V::Float(square[1]), V::Float(square[2]), V::Float(square[3])})},
       {},
       {datakit::DefCmd("display_text_box", {V::Str("ev_lost")}), datakit::DefCmd("mission_lost")}},
      {"too_late",
       {datakit::DefCmd("turn", {V::Str("Greater or equal"), V::Float(6)})},
       {},
       {datakit::DefCmd("display_text_box", {V::Str("ev_lost")}), datakit::DefCmd("mission_lost")}},
  };
  demo.AddArchived(std::string(kMapFolder) + "\\events", datakit::EventsFileText(events));

  // The briefing, about six seconds: out of black, a view from high above the north isle with the
  // title and a map of the two isles at the top right, a flight down to the headquarters with the
  // task below the title, a wait, the texts and the map fading, and through black to the view the
  // mission begins with.
  {
    using namespace datakit;
    const float hqX = static_cast<float>(World(101, 256)), hqZ = static_cast<float>(World(100, 256));
    const std::vector<BriefingLine> briefing = {
        BriefFade(true, 1.0f),
        BriefCamera(hqX - 300.0f, 260.0f, hqZ - 300.0f, 0.55f, 0.785f, 0, false),
        BriefText(0, 40.0f, 40.0f, 0, 0x203860u, "br_title", true),
        BriefPicture(0, 40.0f, 40.0f, 2, "demo_isles"),
        BriefCamera(hqX - 120.0f, 90.0f, hqZ - 120.0f, 0.5f, 0.785f, 3, true),
        BriefText(1, 40.0f, 80.0f, 0, 0x205020u, "br_base"),
        BriefWait(2.0f),
        BriefTextOff(0, 0.5f),
        BriefTextOff(1, 0.5f),
        BriefPictureOff(0, 0.5f),
        BriefFade(false, 0.5f),
        BriefWait(0.6f),
        BriefCamera(hqX - 80.0f, 70.0f, hqZ - 160.0f, 0.4f, 0.464f, 0, false),
        BriefFade(true, 0.5f),
        BriefWait(0.5f),
    };
    demo.AddArchived(std::string(kMapFolder) + "\\briefing.def", BriefingText(briefing));
    demo.AddArchived("data\\briefings\\pictures\\demo_isles.tga", IslesPicture());
  }

  // Player 0 on the north isle (clusters 100 and 101 of row 100), player 1 on the east isle
  // (cluster 104 of row 100).
  // Player 0's headquarters holds the site's request for every free drone (serial 0, none sent
  // yet), as the game server's placement queued it.
  datakit::ObjectFile north;
  datakit::ObjectBlock hq = Object("hq", 0x00000001u, World(101, 256), World(100, 256), 0, kPlateauHeight);
  hq.commands.push_back(datakit::CrqDataCmd({V::Hex8(0x00000004u), V::Hex8(0), V::Int(0), V::Int(255), V::Int(0)}));
  north.objects = {hq,
                   // The tanks at the plateau's height too: a unit looks out from the height its
                   // file gives, and at 0 its eyes lay in the ground.
                   Object("nashorn", 0x00000002u, World(101, 128), World(100, 128), 2, kPlateauHeight),
                   Object("nashorn", 0x00000003u, World(101, 160), World(100, 128), 2, kPlateauHeight),
                   WaitingSite("heavyfactory", 0x00000004u, World(101, 384), World(100, 384)),
                   Object("powerplant", 0x00000005u, World(101, 256), World(100, 416), 0, kPlateauHeight),
                   Object("ironmine", 0x0000000Au, World(101, 128), World(100, 256), 0, kPlateauHeight),
                   Object("aldiniummine", 0x0000000Bu, World(101, 128), World(100, 416), 0, kPlateauHeight),
                   Object("steelworks", 0x0000000Cu, World(101, 384), World(100, 256), 0, kPlateauHeight),
                   // The shipyard's quay on the south shore of the west cluster's lake, its dock
                   // in the lake.
                   Object("demoshipyard", 0x00000006u, World(100, 352), World(100, 312), 0, kPlateauHeight),
                   Object("academy", 0x0000000Du, World(101, 384), World(100, 128), 0, kPlateauHeight)};
  demo.AddArchived(isles[0] + "\\player0", datakit::ObjectFileText(north));
  AddTubesData(demo);
  datakit::ObjectFile east;
  east.objects = {Object("hq", 0x10000001u, World(104, 320), World(100, 256), 4, kPlateauHeight),
                  Object("nashorn", 0x10000002u, World(104, 400), World(100, 200), 6, kPlateauHeight),
                  Object("steelworks", 0x10000003u, World(104, 320), World(100, 400), 0, kPlateauHeight),
                  // The computer player's economy: power and water, both mines on the deposits
                  // beside them, and the factory its tactical AI orders units from (tubes join it
                  // to the headquarters).
                  Object("powerplant", 0x10000011u, World(104, 352), World(100, 176), 0, kPlateauHeight),
                  Object("pumpingstation", 0x10000012u, World(104, 152), World(100, 88), 4, kPlateauHeight),
                  Object("ironmine", 0x10000013u, World(104, 224), World(100, 112), 0, kPlateauHeight),
                  Object("aldiniummine", 0x10000014u, World(104, 416), World(100, 112), 0, kPlateauHeight),
                  Object("heavyfactory", 0x10000015u, World(104, 416), World(100, 256), 0, kPlateauHeight)};
  demo.AddArchived(isles[1] + "\\player1", datakit::ObjectFileText(east));
  // Player 11's markers where arriving units are put: ground on the north isle, water off the
  // east isle's shallow west shore.
  datakit::ObjectFile markersNorth;
  markersNorth.objects = {Object("ground", 0xB0000001u, World(101, 160), World(100, 320), 0)};
  demo.AddArchived(isles[0] + "\\player11", datakit::ObjectFileText(markersNorth));
  // Player 10's dock markers on the north isle, where the computer player's convoys unload: by
  // air on the east cluster's open land, by water on the east cluster's south shore.
  datakit::ObjectFile docksNorth;
  docksNorth.objects = {Object("dc_air", 0xA0000001u, World(101, 256), World(100, 192), 0),
                        Object("dc_water", 0xA0000002u, World(101, 384), World(100, 488), 0)};
  demo.AddArchived(isles[0] + "\\player10", datakit::ObjectFileText(docksNorth));
  // And the spawn point "east_wave" behind the east headquarters: two Nashorns of player 1 five
  // seconds into the game, then every 10 to 14 minutes.
  datakit::ObjectFile markersEast;
  datakit::ObjectBlock spawn = Object("Spawn", 0xB0000003u, World(104, 400), World(100, 320), 0);
  spawn.commands.push_back(datakit::DefCmd("event_name", {datakit::DefValue::Str("east_wave")}));
  markersEast.objects = {Object("water", 0xB0000002u, World(104, 32), World(100, 64), 0), spawn};
  demo.AddArchived(isles[1] + "\\player11", datakit::ObjectFileText(markersEast));
  SpawnPoint wave;
  wave.player = 1;
  wave.units = {"nashorn"};
  wave.ground = 1;
  wave.minCount = 2;
  wave.maxCount = 2;
  wave.active = 1;
  // The first wave comes five seconds into the game: the computer player's convoy carries it.
  wave.currentDelay = 5.0f;
  demo.AddArchived(std::string(kMapFolder) + "\\east_wave", SpawnPointText(wave));
}

}  // namespace kvz::mkdemo
