// The loading of definitions at start-up: the scenario catalogue, the weapon definitions, the
// listing and parsing of every template, the links between templates, the unit voice lists, the
// preloading of animations with the precaching progress, the step sounds, and the teardown of
// all of it at exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

class DefReader;
class UnitTemplate;
class ScenarioCommand;
struct SoundFileEntry;

// One scenario of the catalogue.
class Scenario {
 public:
  Scenario() = default;
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  ScenarioCommand* commands = nullptr;  // null when the def file failed
  std::string name;                     // the folder name, then the scenario block's name
  std::string iconTexture;
  int32_t iconNumber = 0;
};

// The start-up sequence; returns 0: a definition that cannot be read is logged and skipped, so
// there is nothing for start-up to stop on.
int Prepare();
// Reads the scenario catalogue of a folder into the game state's scenario runtime, sorted by
// name.
void LoadScenarioList(std::string_view folder);
// Frees every scenario of the catalogue.
void FreeScenarioList();
// Name order of two scenarios: bytes compared unsigned, a shorter name first.
int CompareByName(const Scenario& a, const Scenario& b);
// Lists the template folders below `folder` into a category's list.
void LoadObjectDefinition(std::string_view folder, int32_t category, bool reset);
// Fills the produced-units lists of the building templates.
void LinkTemplateReferences();
// Logs every pair of templates that share a type code (network games find templates by it), but
// for the rockets and the scrap heaps, whose several templates a class are by design.
void LogSharedTypeCodes();
// The steps after a template's "def" file was read (or failed with `loadResult`): header checks,
// class, flags, keywords and footprint. False when the template failed.
bool ParseTemplateDefinition(UnitTemplate& unitTemplate, DefReader& reader, int loadResult, std::string_view path,
                             bool loadResources);

// ---------------------------------------------------------------- unit voice lists

// At most kVoiceListCount lists (the game state's voice list arrays) are registered.
void LoadUnitVoiceLists();
void AddUnitVoiceList(std::string_view name, int32_t kind);
// The first list of that kind whose unit names hold the name (any letter case), or -1.
int32_t FindUnitVoiceList(std::string_view unitName, int32_t kind);
// Reads the non-empty lines of a file on disk (not from the archive) into the list; a missing
// file leaves the list as it was. False then.
bool LoadLineListFile(std::string_view path, std::vector<std::string>& list);
int32_t UnitVoiceListCount();
int32_t UnitVoiceListKind(int32_t index);

// ---------------------------------------------------------------- animation preloading

// The "*.ani" files in every subfolder of the folder, at any depth (not those directly in it).
int32_t CountAnimationFiles(std::string_view folder);
void PreloadAnimationFolder(std::string_view folder, float start, float span);
void PreloadAnimationsRecursive(std::string_view folder, float& progress, float step);

// ---------------------------------------------------------------- step sounds

constexpr int32_t kStepSoundSetCount = 5;  // grass, mud, road, sand, snow
void LoadStepSoundSets();
const std::vector<SoundFileEntry*>& StepSoundSet(int32_t index);

// ---------------------------------------------------------------- options read at start-up

// 1 when "save\config\unit_ranges" does not exist, else 0.
int32_t& UnitRangesOption();
// 2 when "save\config\unit_bars" exists, else 0.
int32_t& UnitBarsOption();

// The text indexes start-up looks up once for the interface, in this order: "bm_energy",
// "bm_water", "bm_steel", "par_ap", "par_energy", "par_shots" (-1 for a missing key).
constexpr int32_t kStartupTextCount = 6;
const int32_t* StartupTextIndexes();

// The view rotation record of the game tick: two angles and the rotation they give.
struct ViewOrientation {
  float angleX = 0.0f;
  float angleY = 0.0f;
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t counters[2] = {};
};
ViewOrientation& GetViewOrientation();
void InitViewOrientation();

// The teardown at exit: everything Prepare built, ending with every template.
void FreeAllTemplates();

}  // namespace kvz
