// The demo game folder being assembled: files that go into data\system.fs and loose files that
// stand beside it (a loose file wins over the archived copy of the same path). The templates that
// only kvz-sim's scripts name go into an archive of their own, sim\fixtures.fs (kFixtureArchive).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/font_writer.h"
#include "datakit/mission_writer.h"

namespace kvz::mkdemo {

// The archive of the test templates of kvz-sim's scripts (DemoPanzer and the other "Demo"
// templates, and the template set's twins of the game's own templates), at the game paths they
// would have in data\system.fs. kvz-sim mounts it over the game's archive, so its scripts find
// them; the game never does, so each class the network names by its type code has one template
// in the game's lists.
inline constexpr const char* kFixtureArchive = "sim\\fixtures.fs";
// The height of the demo isles' plateaus, where the buildings and the land units stand (a unit
// and a map building keep the height their file gives), and of the open sea's surface.
inline constexpr int32_t kPlateauHeight = 60;
inline constexpr int32_t kSeaLevel = 40;

class DemoFolder {
 public:
  // A file packed into data\system.fs (in 4 KB or 16 KB blocks where that is smaller), or into
  // kFixtureArchive when it lies in the folder of a test template. A path (letter case aside) is
  // written once: the same bytes again are the same file; other bytes under a path already taken
  // make Write fail, naming the path.
  void AddArchived(std::string_view gamePath, std::string bytes);
  // A file written loose under the folder, on the same terms.
  void AddLoose(std::string_view gamePath, std::string bytes);

  // Calls `visit` with the path and bytes of every archived file so far (of either archive), in
  // the order added.
  void ForEachArchived(const std::function<void(const std::string&, const std::string&)>& visit) const;

  // Writes the two archives and the loose files below `root`. False with a message on stderr when
  // anything cannot be written, a path was given two different files or a test template named
  // below got no files.
  bool Write(const std::string& root) const;

  size_t archivedCount() const { return archived_.list.size(); }
  // The archived files that go into kFixtureArchive.
  size_t fixtureCount() const;
  size_t looseCount() const { return loose_.list.size(); }

 private:
  struct File {
    std::string path;
    std::string bytes;
  };
  struct Files {
    std::vector<File> list;
    std::map<std::string, size_t> index;  // path key -> place in the list
  };
  void Add(Files& files, std::string_view gamePath, std::string bytes);

  Files archived_;
  Files loose_;
  std::vector<std::string> conflicts_;
};

// Each part of the engine adds the data it reads, in its own function.
void AddFoundationData(DemoFolder& demo);
void AddParticleData(DemoFolder& demo);
void AddEntityTemplates(DemoFolder& demo);
void AddFontData(DemoFolder& demo);
void AddWorldData(DemoFolder& demo);
void AddSoundData(DemoFolder& demo);
// The intro cut-scene and the exit slide show's pictures.
void AddCutscenes(DemoFolder& demo);
void AddCargoData(DemoFolder& demo);
void AddWeatherData(DemoFolder& demo);
void AddCombatData(DemoFolder& demo);
void AddGunData(DemoFolder& demo);
void AddMenuData(DemoFolder& demo);
void AddScreenData(DemoFolder& demo);
void AddHudData(DemoFolder& demo);
void AddUserPathData(DemoFolder& demo);
void AddUnitData(DemoFolder& demo);
void AddSkyData(DemoFolder& demo);
void AddMissionData(DemoFolder& demo);
void AddBuildMenuData(DemoFolder& demo);
void AddOverlayData(DemoFolder& demo);
void AddServiceData(DemoFolder& demo);
void AddOrderData(DemoFolder& demo);
void AddNetDemoData(DemoFolder& demo);
void AddSetupData(DemoFolder& demo);
void AddPanelTexts(DemoFolder& demo);
// The item lists (technology levels and the mission's limit list, whose name mission.def gives)
// and the item kinds' texts.
void AddItemsData(DemoFolder& demo);
constexpr const char* kDemoLimitList = "demo_limits.txt";
// The demo mission's computer player's units and player 0's near its isle; its mission.def limits.
void AddAiData(DemoFolder& demo);
std::vector<datakit::MissionDefFile::TaiSetting> DemoTaiSettings();
// The campaign "Demo": its script, the second mission and the texts of both missions.
void AddScenarioData(DemoFolder& demo);
// The players' colours: the logo plates on their models, player by player (0-7).
struct PlayerLogo {
  const char* name;  // data\textures\logos\<name>.tga
  uint32_t rgb;
};
inline constexpr int kPlayerLogoCount = 8;
inline constexpr PlayerLogo kPlayerLogos[kPlayerLogoCount] = {
    {"logo_blue", 0x2060F0}, {"logo_red", 0xE02020},    {"logo_green", 0x20B030}, {"logo_yellow", 0xF0D020},
    {"logo_purple", 0xA030D0}, {"logo_cyan", 0x20C8D0}, {"logo_orange", 0xF08020}, {"logo_white", 0xF0F0F0},
};
// The icons of mission.def: player n shows logo n.
std::vector<datakit::MissionDefFile::Icon> DemoPlayerIcons();
// The sun and its mask in a mission's folder.
void AddMapSky(DemoFolder& demo, const std::string& mapFolder);
// The players' logos (loose) and the construction overlay's texture.
void AddPlayerLogos(DemoFolder& demo);
// Last: the names and help of every template, the skins' artwork and the status icons, from
// the texts and templates written before (interface_art.cpp).
void AddInterfaceArt(DemoFolder& demo);

// Codes first .. first + count - 1 of a DejaVu face (fonts-dejavu-core) at a size, or the
// fixed-width test face with a warning on stderr when it is not installed.
datakit::FontFace DemoFace(const char* file, int emPixels, int first = 32, int count = 224);

}  // namespace kvz::mkdemo
