// The demo mission's computer player, as its work-state machine is exercised: besides its
// headquarters, steel works and tank, player 1 gets on the east isle a pair of tanks and a lone
// tank, an Ant with two worn-down tanks beside it, a Magpie, a Klaywor carrying a military
// headquarters, a tank on "Defense", an Ionstar emplacement (a firing type), and at sea east of the
// isle a Titan and the transporters Alligator and Spider, a harbour with a ferry on the isle's west
// shore and a second ferry under way with two tanks aboard; three tanks of player 0
// stand on the isle's west edge within the emplacement's reach, so that the first turns bring
// fights. They are the mission's own units (its folder's player files, read on a fresh start);
// mission.def's tai_setting lines give player 1 its limits.
#include <cstdint>
#include <string>

#include "datakit/mission_writer.h"
#include "datakit/unit_models.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

constexpr const char* kDemoMissionFolder = "data\\scenarios\\demo\\demo";
// The east isle is cluster (104, 100); the sea east of it cluster 105.
constexpr int kIsleX = 104, kSeaX = 105, kRowZ = 100;
// A unit on the isle's plateau (from the top of its west bank on) or at sea. A unit keeps the
// height its file gives as its own (its float position alone follows the ground) and looks out
// from it: at 0 every unit's eyes lay in the ground, so that no unit of the files saw another
// (the player's tanks saw not even the emplacement 30 units ahead of the middle one).
datakit::ObjectBlock Unit(const char* name, uint32_t id, int cx, int x, int z, int32_t facing) {
  const int height = cx == kIsleX && x >= 128 ? kPlateauHeight : kSeaLevel;
  return {name, id,
          {datakit::PositionCmd(cx * 512 - 65536 + x, height, kRowZ * 512 - 65536 + z), datakit::DirectionCmd(facing)}};
}

}  // namespace

std::vector<datakit::MissionDefFile::TaiSetting> DemoTaiSettings() {
  return {{"tai_max_unit_count", 1, 40},
          {"tai_min_eisle_unit_count", 1, 4},
          {"tai_max_eisle_unit_count", 1, 20},
          {"tai_max_attack_group_size", 1, 6}};
}

void AddAiData(DemoFolder& demo) {
  using V = datakit::DefValue;
  datakit::ObjectBlock defence = Unit("nashorn", 0x10000008u, kIsleX, 200, 470, 6);
  defence.commands.push_back(datakit::DefCmd("ai_order", {V::Str("Defense")}));
  datakit::ObjectBlock klaywor = Unit("klaywor", 0x1000000Cu, kIsleX, 200, 360, 6);
  klaywor.commands.push_back(datakit::DefCmd("entity_inside", {V::Hex8(68)}));
  // Two tanks worn down to a fifth of their health beside the Ant: a damaged group it serves.
  datakit::ObjectBlock worn1 = Unit("nashorn", 0x1000000Du, kIsleX, 420, 300, 4);
  datakit::ObjectBlock worn2 = Unit("nashorn", 0x1000000Eu, kIsleX, 420, 360, 4);
  for (datakit::ObjectBlock* worn : {&worn1, &worn2}) worn->commands.push_back(datakit::DefCmd("healh", {V::Int(60)}));
  // The convoy: a harbour on the isle's west shore with a ferry in its water. It carries the
  // tanks of the first wave of the spawn point "east_wave" to the north isle.
  datakit::ObjectBlock harbour = {"demoharbor", 0x10000016u,
                                  {datakit::PositionCmd(kIsleX * 512 - 65536 + 111, 40, kRowZ * 512 - 65536 + 420),
                                   datakit::DirectionCmd(6)}};
  // A second ferry already under way with two tanks aboard: it makes for the water dock marker
  // on the north isle and puts them ashore there.
  datakit::ObjectBlock aboard1 = Unit("nashorn", 0x10000019u, kIsleX - 2, 412, 636, 6);
  datakit::ObjectBlock aboard2 = Unit("nashorn", 0x1000001Au, kIsleX - 2, 412, 636, 6);
  for (datakit::ObjectBlock* aboard : {&aboard1, &aboard2}) {
    aboard->commands.push_back(datakit::DefCmd("transp_id", {V::Hex8(0x10000018u)}));
  }
  datakit::ObjectFile computer;
  computer.objects = {Unit("nashorn", 0x10000004u, kIsleX, 300, 100, 4),  // the pair, 30 apart
                      Unit("nashorn", 0x10000005u, kIsleX, 330, 100, 4),
                      Unit("nashorn", 0x10000006u, kIsleX, 460, 460, 4),  // the lone tank
                      Unit("ant", 0x10000007u, kIsleX, 460, 330, 4),
                      defence,
                      Unit("magpie", 0x10000009u, kIsleX, 460, 80, 4),
                      Unit("ionstar", 0x1000000Au, kIsleX, 190, 200, 4),
                      Unit("titan", 0x1000000Bu, kSeaX, 100, 256, 4),
                      klaywor,
                      worn1,
                      worn2,
                      // Transporters at sea east of the isle: an Alligator ferry and a Spider, each a
                      // convoy (the ferry is the game's one template of its class).
                      Unit(datakit::kDemoFerryTemplate, 0x1000000Fu, kSeaX, 100, 330, 4),
                      Unit("spider", 0x10000010u, kSeaX, 100, 400, 4),
                      harbour,
                      Unit(datakit::kDemoFerryTemplate, 0x10000017u, kIsleX, 48, 420, 6),
                      Unit(datakit::kDemoFerryTemplate, 0x10000018u, kIsleX - 2, 412, 636, 6),
                      aboard1,
                      aboard2};
  demo.AddArchived(std::string(kDemoMissionFolder) + "\\player1", datakit::ObjectFileText(computer));
  // Ids 7-9 are free below the mission's highest of player 0: its later ids stay as they were.
  // They stand 32 units in from the top of the west shore's bank (at 128): a tank's body must
  // clear the bank along every axis to turn and fire from its place, and 22 units in it cleared
  // one axis only, so that it could fire at nothing. The headquarters, the power plants and the
  // mines lie within their range of 200; the steel works lies some 12 units beyond that of the
  // northern tank, a short drive from it, the heavy factory and the aldinium mine farther.
  datakit::ObjectFile human;
  human.objects = {Unit("nashorn", 0x00000007u, kIsleX, 160, 140, 0), Unit("nashorn", 0x00000008u, kIsleX, 160, 200, 0),
                   Unit("nashorn", 0x00000009u, kIsleX, 160, 240, 0)};
  demo.AddArchived(std::string(kDemoMissionFolder) + "\\player0", datakit::ObjectFileText(human));
}

}  // namespace kvz::mkdemo
