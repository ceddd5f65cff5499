// The demo game folder being assembled: files that go into data\system.fs and loose files that
// stand beside it (a loose file wins over the archived copy of the same path).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datakit/font_writer.h"
#include "datakit/mission_writer.h"

namespace kvz::mkdemo {

class DemoFolder {
 public:
  // A file packed into data\system.fs (in 4 KB or 16 KB blocks where that is smaller).
  void AddArchived(std::string_view gamePath, std::string bytes);
  // A file written loose under the folder.
  void AddLoose(std::string_view gamePath, std::string bytes);
  // Copies every file added so far below the folder `from` (archived or loose, as it was) to the
  // same place below `to`.
  void CopyFolder(std::string_view from, std::string_view to);

  // Writes the archive and the loose files below `root`. False with a message on stderr when
  // anything cannot be written.
  bool Write(const std::string& root) const;

  size_t archivedCount() const { return archived_.size(); }
  size_t looseCount() const { return loose_.size(); }

 private:
  struct File {
    std::string path;
    std::string bytes;
  };
  std::vector<File> archived_;
  std::vector<File> loose_;
};

// Each part of the engine adds the data it reads, in its own function.
void AddFoundationData(DemoFolder& demo);
void AddModelData(DemoFolder& demo);
void AddParticleData(DemoFolder& demo);
void AddEntityTemplates(DemoFolder& demo);
void AddFontData(DemoFolder& demo);
void AddWorldData(DemoFolder& demo);
void AddSoundData(DemoFolder& demo);
void AddCutscenes(DemoFolder& demo);
void AddCargoData(DemoFolder& demo);
void AddWeatherData(DemoFolder& demo);
void AddCombatData(DemoFolder& demo);
void AddGunData(DemoFolder& demo);
void AddMenuData(DemoFolder& demo);
void AddScreenData(DemoFolder& demo);
void AddSlideshow(DemoFolder& demo);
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
// Last: the scenario copies the demo mission as its second mission.
void AddScenarioData(DemoFolder& demo);

// Codes first .. first + count - 1 of a DejaVu face (fonts-dejavu-core) at a size, or the
// fixed-width test face with a warning on stderr when it is not installed.
datakit::FontFace DemoFace(const char* file, int emPixels, int first = 32, int count = 224);

}  // namespace kvz::mkdemo
