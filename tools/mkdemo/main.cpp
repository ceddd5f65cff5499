// Writes the demo game folder: everything the engine reads, generated, so that the game runs
// without the original data.
#include <cstdio>
#include <string>

#include "mkdemo/demo_folder.h"

int main(int argc, char** argv) {
  // An option is no folder: "mkdemo --help" wrote a demo folder named "--help". A folder whose
  // name starts with '-' is written as ./-NAME.
  const std::string root = argc == 2 ? argv[1] : std::string();
  if (root == "--help" || root == "-h") {
    std::printf("usage: mkdemo DIR\nWrites the demo game folder into DIR.\n");
    return 0;
  }
  if (argc != 2 || root.empty() || root[0] == '-') {
    std::fprintf(stderr, "usage: mkdemo DIR\n");
    return 2;
  }
  kvz::mkdemo::DemoFolder demo;
  kvz::mkdemo::AddFoundationData(demo);
  kvz::mkdemo::AddParticleData(demo);
  kvz::mkdemo::AddEntityTemplates(demo);
  kvz::mkdemo::AddFontData(demo);
  kvz::mkdemo::AddWorldData(demo);
  kvz::mkdemo::AddSoundData(demo);
  kvz::mkdemo::AddCutscenes(demo);
  kvz::mkdemo::AddMenuData(demo);
  kvz::mkdemo::AddScreenData(demo);
  kvz::mkdemo::AddCargoData(demo);
  kvz::mkdemo::AddWeatherData(demo);
  kvz::mkdemo::AddCombatData(demo);
  kvz::mkdemo::AddGunData(demo);
  kvz::mkdemo::AddHudData(demo);
  kvz::mkdemo::AddPanelTexts(demo);
  kvz::mkdemo::AddUserPathData(demo);
  kvz::mkdemo::AddUnitData(demo);
  kvz::mkdemo::AddSkyData(demo);
  kvz::mkdemo::AddMissionData(demo);
  kvz::mkdemo::AddPlayerLogos(demo);
  kvz::mkdemo::AddAiData(demo);
  kvz::mkdemo::AddItemsData(demo);
  kvz::mkdemo::AddBuildMenuData(demo);
  kvz::mkdemo::AddOverlayData(demo);
  kvz::mkdemo::AddServiceData(demo);
  kvz::mkdemo::AddOrderData(demo);
  kvz::mkdemo::AddNetDemoData(demo);
  kvz::mkdemo::AddSetupData(demo);
  kvz::mkdemo::AddScenarioData(demo);
  kvz::mkdemo::AddInterfaceArt(demo);
  if (!demo.Write(root)) return 1;
  std::printf("mkdemo: demo game folder written to %s (%zu archived files, %zu loose)\n", root.c_str(),
              demo.archivedCount(), demo.looseCount());
  return 0;
}
