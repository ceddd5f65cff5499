// The demo campaign "Demo" (data\scenarios\demo): the intro cut-scene while the demo has not been
// finished, the demo mission, then a switch that sends the player on to the second mission
// "demo2" before the script ends in the main menu. The second mission takes the units the
// player won the first one with: it is played on the same north isle, where the won mission's
// carry-over save puts the player's units and base, while the enemy of the first mission stays
// behind (its mission.def erases player 1) and a new enemy lands on the east of the north isle.
#include <string>
#include <utility>
#include <vector>

#include "datakit/briefing_writer.h"
#include "datakit/mission_writer.h"
#include "datakit/scenario_writer.h"
#include "datakit/text_writer.h"
#include "datakit/world_data.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

constexpr const char* kFirstMission = "data\\scenarios\\demo\\demo";
constexpr const char* kSecondMission = "data\\scenarios\\demo\\demo2";

// The world x or z of a point of a cluster (0..511 within it).
int32_t World(int cluster, int offset) { return cluster * 512 - 65536 + offset; }

datakit::ObjectBlock Unit(const char* name, uint32_t id, int32_t x, int32_t z, int32_t facing) {
  return {name, id, {datakit::PositionCmd(x, 0, z), datakit::DirectionCmd(facing)}};
}

void AddSecondMission(DemoFolder& demo) {
  const std::string folder = kSecondMission;
  const std::vector<std::string> isles = datakit::DemoIsleFolders();
  datakit::ResFile res;
  res.isles = {{isles[0], 0}, {isles[1], 1}};
  res.tileset = "default";
  res.startResources = {800, 50, 600, 20, 300, 500};
  demo.AddArchived(folder + "\\res", datakit::ResFileText(res));

  datakit::MissionDefFile def;
  def.players = {{"Human", 0, 0}, {"Computer", 1, 1}};
  def.missionName = "m_demo2";
  def.icons = DemoPlayerIcons();
  demo.AddArchived(folder + "\\mission.def", datakit::MissionDefFileText(def));
  AddMapSky(demo, folder);
  // The mission's sounds and weather are those of the first.
  std::vector<std::pair<std::string, std::string>> shared;
  demo.ForEachArchived([&](const std::string& path, const std::string& bytes) {
    for (const char* file : {"sounds", "weather.def"}) {
      if (path == std::string(kFirstMission) + "\\" + file) shared.emplace_back(folder + "\\" + file, bytes);
    }
  });
  for (auto& [path, bytes] : shared) demo.AddArchived(path, std::move(bytes));

  // The new enemy: two tanks landed on the north isle's east cluster, facing west, and a gun
  // emplacement guarding them (player 1's own file of the mission, read on a fresh start).
  datakit::ObjectFile enemy;
  enemy.objects = {Unit("nashorn", 0x10000101u, World(101, 470), World(100, 120), 6),
                   Unit("nashorn", 0x10000102u, World(101, 470), World(100, 170), 6),
                   Unit("ionstar", 0x10000103u, World(101, 490), World(100, 145), 6)};
  demo.AddArchived(folder + "\\player1", datakit::ObjectFileText(enemy));

  datakit::GoalsFile goals;
  goals.goals = {{"goal2_select", false}, {"goal2_hold", false}};
  demo.AddArchived(folder + "\\goals.def", datakit::GoalsFileText(goals));

  // The events: the opening text; a click that selects one of the tanks brought along reaches
  // the first goal; the second is decided once, when the player's turn 3 ends (a turn condition
  // is met when the computer's side starts its turn, with the turn's number, and that turn start
  // then re-checks every square). Met conditions stay met, so the square is not tested beside the
  // turn: three tanks there in turn 1 met "at least two" for good, and losing two of them in
  // turn 3 still won. The square is each event's start condition, which is only looked at once
  // the turn has come, and the turn is bounded on both sides (turn conditions follow the turn,
  // so "at most 3" is unmet again from turn 4 on): with at least two tanks on the north isle at
  // that turn's end the mission is won, as its words say; with fewer it is lost, since the goal
  // can no longer be met (a tank brought in later does not keep it). No tank left on the north
  // isle loses the mission at once. Winning says in the text box that the campaign is over and
  // what a click does; so does losing. The mission starts from the first one's carry-over save,
  // whose event flags it reads by the events' names: its events have names of their own, or the
  // first mission's "opening", done there, would keep this opening text from ever showing.
  using V = datakit::DefValue;
  const float square[4] = {static_cast<float>(World(100, 0)), static_cast<float>(World(101, 511)),
                           static_cast<float>(World(100, 511)), static_cast<float>(World(100, 0))};
  auto inSquare = [&](float count) {
    return datakit::DefCmd("units_in_square", {V::Str("#tank"), V::Float(0), V::Float(count), V::Float(square[0]),
                                               V::Float(square[1]), V::Float(square[2]), V::Float(square[3])});
  };
  // The turn that decides the second goal: the end of the player's turn 3, and only that one.
  auto turnIs = [&](const char* comparison) {
    return datakit::DefCmd("turn", {V::Str(comparison), V::Float(3)});
  };
  const std::vector<datakit::EventBlock> events = {
      {"landing", {}, {}, {datakit::DefCmd("display_text_box", {V::Str("ev2_welcome")})}},
      {"tank_selected", {datakit::DefCmd("object_selected", {V::Str("#tank")})}, {},
       {datakit::DefCmd("goal_reached", {V::Float(0)})}},
      {"isle_held",
       {datakit::DefCmd("event_ended", {V::Str("tank_selected")}), turnIs("Greater or equal"),
        turnIs("Less or equal")},
       {inSquare(2)},
       {datakit::DefCmd("display_text_box", {V::Str("ev2_won")}), datakit::DefCmd("goal_reached", {V::Float(1)})}},
      {"isle_short",
       {turnIs("Greater or equal"), turnIs("Less or equal")},
       {inSquare(-1)},
       {datakit::DefCmd("display_text_box", {V::Str("ev2_short")}), datakit::DefCmd("mission_lost")}},
      {"isle_lost",
       {inSquare(0)},
       {},
       {datakit::DefCmd("display_text_box", {V::Str("ev2_lost")}), datakit::DefCmd("mission_lost")}},
  };
  demo.AddArchived(folder + "\\events", datakit::EventsFileText(events));

  // The briefing: the title and the task over a view of the base, about four seconds.
  {
    using namespace datakit;
    const float hqX = static_cast<float>(World(101, 256)), hqZ = static_cast<float>(World(100, 256));
    const std::vector<BriefingLine> briefing = {
        BriefFade(true, 1.0f),
        BriefCamera(hqX - 200.0f, 180.0f, hqZ - 200.0f, 0.5f, 0.785f, 0, false),
        BriefText(0, 40.0f, 40.0f, 0, 0x203860u, "br2_title", true),
        BriefText(1, 40.0f, 80.0f, 0, 0x205020u, "br2_task"),
        BriefCamera(hqX - 80.0f, 70.0f, hqZ - 160.0f, 0.4f, 0.464f, 3, true),
        BriefWait(1.0f),
        BriefTextOff(0, 0.5f),
        BriefTextOff(1, 0.5f),
        BriefWait(0.5f),
    };
    demo.AddArchived(folder + "\\briefing.def", BriefingText(briefing));
  }

  datakit::TextFileWriter texts;
  texts.Add("m_demo2", "Operation Last Stand")
      .Add("goal2_select", "Click one of the tanks you brought along")
      .Add("goal2_hold", "Keep two tanks on the north isle to the end of your turn 3")
      .Add("ev2_welcome",
           "The tanks that won the north isle are still here, and so is your base.\n"
           "Click a tank to choose it. An enemy has landed in the east:\n"
           "keep at least two tanks on the isle to the end of your turn 3.")
      .Add("ev2_won",
           "The north isle is yours: the demo campaign is over.\n"
           "Click, or press Esc, to return to the main menu.")
      .Add("ev2_short",
           "Fewer than two tanks held the north isle to the end of your turn 3.\n"
           "Click, or press Esc, to return to the main menu.")
      .Add("ev2_lost",
           "The north isle is lost.\n"
           "Click, or press Esc, to return to the main menu.")
      .Add("br2_title", "Operation Last Stand")
      .Add("br2_task",
           "The enemy has landed on the east of the north isle.\n"
           "Your tanks from the first mission stand by your base.\n"
           "Keep two of them on the isle to the end of your turn 3, or the mission is lost.");
  demo.AddArchived("data\\texts\\mission2.eng", texts.str());
}

}  // namespace

void AddScenarioData(DemoFolder& demo) {
  using datakit::ScenarioItem;
  const std::vector<ScenarioItem> script = {
      {"set", "demo_started", {}},
      {"cond", "\"demo_started\" not(\"demo_finished\")", {{"play", "intro", {}}}},
      {"map", "demo", {}},
      {"switch",
       "",
       {{"default", "", {{"map", "demo", {}}}},
        {"case", "rnd(0)", {{"map", "demo", {}}}},
        {"case", "or(\"demo_finished\", \"demo_started\")", {{"set", "second_mission", {}}, {"map", "demo2", {}}}}}},
      {"set", "demo_finished", {}},
  };
  demo.AddArchived("data\\scenarios\\demo\\def", datakit::ScenarioDefText("Demo", script));
  demo.AddArchived("data\\scenarios\\demo\\res", datakit::ScenarioResText("scenario_icons", 0));
  AddSecondMission(demo);
}

}  // namespace kvz::mkdemo
