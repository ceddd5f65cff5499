// The loading of definitions at start-up and their teardown at exit: see template_loading.h.
#include "entities/template_loading.h"

#include <algorithm>
#include <array>
#include <memory>

#include "ai/ai_services.h"
#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "economy/economy_services.h"
#include "entities/engine_links.h"
#include "entities/entity_class_table.h"
#include "entities/object_creation.h"
#include "entities/entity_pass.h"
#include "entities/entity_services.h"
#include "entities/unit_template.h"
#include "entities/weapon_effects.h"
#include "game/frame_state.h"
#include "mission/mission_services.h"
#include "game/game_state.h"
#include "game/text_readers.h"
#include "platform/sys.h"
#include "render/math.h"

namespace kvz {
namespace {

// ---------------------------------------------------------------- program-wide start-up data

struct ScenarioCatalogue {
  // Owns the scenarios. Each is a separate allocation, so sorting or growing this vector moves
  // only the owning pointers and the scenarios keep their addresses.
  std::vector<std::unique_ptr<Scenario>> records;
  // Holds the same scenarios in the order of the sorted records. The game state keeps the address
  // of this vector's storage, so growing or clearing it requires setting the scenario runtime
  // again.
  std::vector<Scenario*> pointers;  // what the game state's scenario runtime points at
};

ScenarioCatalogue& Catalogue() {
  static ScenarioCatalogue catalogue;
  return catalogue;
}

struct VoiceLists {
  // The number of registered lists. Entry i of kinds belongs to voiceSamples[i] and voiceUnits[i]
  // of the game lists, so the three must be filled and reset together.
  int32_t count = 0;
  int32_t kinds[kVoiceListCount] = {};
};

VoiceLists& Voices() {
  static VoiceLists voices;
  return voices;
}

// The index is not checked here; callers stay within 0 to kStepSoundSetCount - 1, and StepSoundSet
// does the check for outside callers.
std::vector<SoundFileEntry*>& StepSets(int32_t index) {
  static std::vector<SoundFileEntry*> sets[kStepSoundSetCount];
  return sets[index];
}

std::array<int32_t, kStartupTextCount>& StartupTexts() {
  // Reads as -1 until Prepare fills it. The values are written out one by one, so raising
  // kStartupTextCount needs another -1 here, or the new entry would start as 0.
  static std::array<int32_t, kStartupTextCount> texts = {-1, -1, -1, -1, -1, -1};
  return texts;
}

// The position of a folder is the index of its step sound set, so reordering these lines changes
// what StepSoundSet returns for an index.
constexpr const char* kStepFolders[kStepSoundSetCount] = {
    "data\\sounds\\u_movement\\step_grass", "data\\sounds\\u_movement\\step_mud",
    "data\\sounds\\u_movement\\step_road",  "data\\sounds\\u_movement\\step_sand",
    "data\\sounds\\u_movement\\step_snow",
};
constexpr int kStepSampleKey = 4;

// The voice lists registered at start-up, with their kinds, in registration order.
struct VoiceListName {
  const char* name;
  int32_t kind;
};
// The order decides which list wins: FindUnitVoiceList takes the first match, so a unit named in
// both healed01 and healed02 gets healed01, index 3. Rows beyond kVoiceListCount would not be
// registered.
constexpr VoiceListName kVoiceListNames[] = {
    {"boarding01", 0},
    {"enemyheard01", 1},
    {"enemyseen01", 2},
    {"healed01", 3},
    {"healed02", 3},
    {"killedsomeone01", 4},
    {"lowwithenergy01", 5},
    {"moving01", 6},
    {"plane_landing01", 7},
    {"plane_takingoff01", 8},
    {"repaired01", 9},
    {"repaired02", 9},
    {"repaired03", 9},
    {"selection_almostdead01", 12},
    {"selection_almostdead02", 12},
    {"selection_almostdead03", 12},
    {"selection_wounded01", 11},
    {"selection_wounded02", 11},
    {"selection_wounded03", 11},
    {"selection01", 10},
    {"selection02", 10},
    {"upgraded01", 13},
    {"woundedsomeone01", 14},
};

std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  path.append(name);
  return path;
}

// The names of the subfolders (or files) of a folder, archive first, then the disk folders the
// archive lacks; the iterator always runs to its end.
std::vector<std::string> ListDirectories(std::string_view folder, std::string_view pattern) {
  // The names are collected before the caller sees them, so callers that recurse into subfolders
  // do so after this enumeration has ended.
  std::vector<std::string> names;
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextDirectory(folder, pattern, &find)) names.push_back(find->currentName);
  return names;
}

std::vector<std::string> ListFiles(std::string_view folder, std::string_view pattern) {
  std::vector<std::string> names;
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextFile(folder, pattern, &find)) names.push_back(find->currentName);
  return names;
}

bool Exists(std::string_view path) { return FileSystem().Exists(path) != 0; }

// ---------------------------------------------------------------- scenarios

void ReadScenarioDefinition(Scenario& scenario, const std::string& folder) {
  // Each failed check returns early and leaves the scenario with its folder name and no commands.
  // LoadScenarioList still keeps it in the catalogue, so users of an entry must expect null
  // commands.
  std::string path = Join(folder, "def");
  LogGeneral("Loading definition from file %s ... ", path.c_str());
  DefReader reader;
  reader.SetScenarioGrammar();
  if (reader.Load(path) != 0) {
    LogGeneral("Scenario %s has invalid def file %s\n", scenario.name.c_str(), path.c_str());
    LogGeneral("Parser exited with syntax error: %s\n", reader.GetErrorText());
    return;
  }
  if (reader.Validate() != 0) {
    LogGeneral("Scenario %s has invalid def file %s\n", scenario.name.c_str(), path.c_str());
    LogGeneral("Parser exited with lexical error: %s\n", reader.GetErrorText());
    return;
  }
  // Exactly one block is required, because block 0 is dereferenced below without a further test.
  if (reader.GetBlockCount() != 1) {
    LogGeneral("Scenario %s has invalid def file %s\n", scenario.name.c_str(), path.c_str());
    LogGeneral("def file has invalid block count: %d\n", reader.GetBlockCount());
    return;
  }
  const DefBlock& block = *reader.GetBlock(0);
  // From here on the name is the block's first parameter and may differ from the folder name, so
  // paths must be built before this call.
  scenario.name.assign(block.Param(0).Text());
  // The scenario owns this tree, and its destructor hands it back to the same service.
  scenario.commands = ObjectCreation().BuildScenarioCommandTree(block);
  LogGeneral(scenario.commands ? "OK\n" : "Zero block or condition found\n");
}

// Works like ReadScenarioDefinition, but a failure costs only the icon: the texture name stays
// empty, the number stays 0 and the scenario is kept.
void ReadScenarioResources(Scenario& scenario, const std::string& folder) {
  std::string path = Join(folder, "res");
  LogGeneral("Loading resources from file %s ... ", path.c_str());
  DefReader reader;
  reader.SetScenarioResourceGrammar();
  if (reader.Load(path) != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", reader.GetErrorText());
    return;
  }
  if (reader.Validate() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", reader.GetErrorText());
    return;
  }
  if (reader.GetBlockCount() != 1) {
    LogGeneral("res file has invalid block count: %d\n", reader.GetBlockCount());
    return;
  }
  const DefBlock& block = *reader.GetBlock(0);
  for (const DefNode* node : block.children) {
    // Children may be null or something other than commands, so both are ruled out before the
    // keyword is read. When several icon commands are present, the last one wins.
    if (node == nullptr || !node->IsCommand() || node->KeywordIndex() != defkw::scenario_resource::kIconTexture) {
      continue;
    }
    scenario.iconTexture.assign(node->Param(0).Text());
    scenario.iconNumber = node->Param(1).AsInt();
  }
  LogGeneral("OK\n");
}

// ---------------------------------------------------------------- templates

// The template of a name in any category's list, parsed or not.
const UnitTemplate* ListedTemplate(std::string_view name) {
  // Walks the categories in index order and each list from its head, so the result is the first
  // match in that order.
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (const UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      if (platform::EqualsI(t->name, name)) return t;
    }
  }
  return nullptr;
}

// A folder holding a "def" file becomes a template and is not searched further; a folder without
// one only groups others and is entered recursively. Nothing is parsed here.
void ListTemplateFolders(std::string_view folder, int32_t category) {
  LogGeneral("LoadObjectDefinition: %s\n", Join(folder, "").c_str());
  for (const std::string& sub : ListDirectories(folder, "*")) {
    // Skipped at every depth and in any letter case, even if it holds a "def" file.
    if (platform::EqualsI(sub, "common")) continue;
    std::string subFolder = Join(folder, sub);
    std::string def = Join(subFolder, "def");
    if (Exists(def)) {
      LogGeneral("Loading UnitTemplate from file %s ... \n", def.c_str());
      // Templates are found by name, so a second folder of a name already listed (in any
      // category or folder depth) hides one of the two from every look-up: say which.
      if (const UnitTemplate* earlier = ListedTemplate(sub)) {
        // The clash is only logged; the second template is still added to its list below.
        LogGeneral("Template %s of %s has the name of the template of %s; look-ups by name find only one of them\n",
                   sub.c_str(), subFolder.c_str(), earlier->folder.c_str());
      }
      AddTemplate(category, sub, subFolder);
    } else {
      ListTemplateFolders(subFolder, category);
    }
  }
  LogGeneral("\n");
}

}  // namespace

// ---------------------------------------------------------------- scenarios

Scenario::~Scenario() {
  // The tree is freed through the object creation service, so scenarios must be destroyed while
  // that service can still be used; FreeAllTemplates does so by calling FreeScenarioList.
  if (commands) ObjectCreation().FreeScenarioCommandTree(commands);
  commands = nullptr;
}

// Letter case counts: "a" (97) sorts after "B" (66). "Base" against "Base2" is equal over the
// first 4 bytes, so the shorter comes first and the result is -1. The unsigned casts put bytes
// from 128 up after the ASCII letters.
int CompareByName(const Scenario& a, const Scenario& b) {
  size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(a.name[i]);
    auto cb = static_cast<unsigned char>(b.name[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.name.size() == b.name.size()) return 0;
  return a.name.size() < b.name.size() ? -1 : 1;
}

void FreeScenarioList() {
  ScenarioCatalogue& catalogue = Catalogue();
  ScenarioState& runtime = GetGameState().scenario;
  // The runtime's pointers are dropped first, since they lead into the two vectors cleared below
  // and would otherwise dangle.
  runtime.scenarioCount = 0;
  runtime.scenarios = nullptr;
  runtime.current = nullptr;
  catalogue.pointers.clear();
  catalogue.records.clear();
}

void LoadScenarioList(std::string_view folder) {
  FreeScenarioList();
  ScenarioCatalogue& catalogue = Catalogue();
  // One enumeration into a growable list: a folder added meanwhile cannot overrun it.
  for (const std::string& sub : ListDirectories(folder, "*")) {
    if (platform::EqualsI(sub, "_Isles_")) continue;
    auto scenario = std::make_unique<Scenario>();
    // The folder name serves only until the "def" file is read, and stays for good when that
    // fails.
    scenario->name = sub;
    catalogue.records.push_back(std::move(scenario));
  }
  for (auto& scenario : catalogue.records) {
    // Both readers share this path, built beforehand because ReadScenarioDefinition may replace
    // the name it is made from.
    std::string scenarioFolder = Join(folder, scenario->name);
    ReadScenarioDefinition(*scenario, scenarioFolder);
    ReadScenarioResources(*scenario, scenarioFolder);
  }
  // Sorting has to wait until the definitions are read, as they set the final names. Scenarios
  // with equal names keep the order in which their folders were listed.
  std::stable_sort(catalogue.records.begin(), catalogue.records.end(),
                   [](const auto& a, const auto& b) { return CompareByName(*a, *b) < 0; });
  // Filled only after the sort, so that index i means the same scenario in both vectors.
  for (auto& scenario : catalogue.records) catalogue.pointers.push_back(scenario.get());
  ScenarioState& runtime = GetGameState().scenario;
  runtime.scenarioCount = static_cast<int32_t>(catalogue.pointers.size());
  runtime.scenarios = catalogue.pointers.empty() ? nullptr : catalogue.pointers.data();
}

// ---------------------------------------------------------------- templates

void LoadObjectDefinition(std::string_view folder, int32_t category, bool reset) {
  if (category < 0 || category >= kTemplateCategoryCount) return;
  // Without the reset the folder's templates join those already in the category, so one category
  // can be gathered from several folders.
  if (reset) DeleteTemplates(category);
  ListTemplateFolders(folder, category);
}

// Appends to the producedUnits lists without clearing them, so a second run over the same
// templates would enter everything twice. Prepare calls it after the unit and building templates
// are parsed.
void LinkTemplateReferences() {
  for (UnitTemplate* unit = TemplateListHead(kCategoryUnit); unit; unit = unit->next) {
    if (unit->parent.empty()) continue;
    for (UnitTemplate* building = TemplateListHead(kCategoryBuilding); building; building = building->next) {
      if (building->className == unit->parent) {
        building->producedUnits.push_back(unit);
        // Only the first building of the class in list order receives the unit.
        break;
      }
    }
  }
  // The second pass picks the first factory template in the list; further factory templates get
  // nothing from it.
  UnitTemplate* factory = nullptr;
  for (UnitTemplate* building = TemplateListHead(kCategoryBuilding); building; building = building->next) {
    if (building->typeCode == kTypeMilitaryStructuresFactory) {
      factory = building;
      break;
    }
  }
  if (factory == nullptr) return;
  for (UnitTemplate* building = TemplateListHead(kCategoryBuilding); building; building = building->next) {
    int32_t code = building->typeCode;
    // Buildings of these four types are added to the factory's list, behind the units linked to it
    // above.
    if (code == kTypeHQMilitary || code == kTypePillbox || code == kTypeSmallAirport || code == kTypeERPMilitary) {
      factory->producedUnits.push_back(building);
    }
  }
}

namespace {

bool TypeCodeSharedByDesign(int32_t typeCode) {
  // The rockets and the scrap heaps have a template per look: the fire routines launch
  // "_rocket_basic", "_torpedo", "_littleboy" and their kin, a destruction leaves "bscrap2_3" or
  // "scrap1_1" by the destroyed entity's size. A network creation of one makes the first template
  // of the code on every computer (the server makes it so too), which changes only the look: the
  // shot's damage is the bullet's, a heap's resources travel in the message. Every other class is
  // made by a player's or a computer's order, where a second template of its code is another unit
  // on the other computers than the one asked for.
  return typeCode == kTypeRocket || typeCode == kTypeScrap;
}

}  // namespace

void LogSharedTypeCodes() {
  std::vector<UnitTemplate*> parsed;
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      // Templates that are merely listed, or whose type code is 0, are left out, so the result
      // depends on what has been parsed before the call.
      if (t->typeCode != 0 && !TypeCodeSharedByDesign(t->typeCode) &&
          (t->loadState == kTemplateLoaded || t->loadState == kTemplateParametersOnly)) {
        parsed.push_back(t);
      }
    }
  }
  for (size_t i = 0; i < parsed.size(); ++i) {
    // Each template is compared with the earlier ones up to the first match. Three templates A, B
    // and C of one code therefore give two lines, A with B and A with C.
    for (size_t j = 0; j < i; ++j) {
      if (parsed[i]->typeCode == parsed[j]->typeCode) {
        LogGeneral("Templates %s and %s share the type code %d\n", parsed[j]->name.c_str(), parsed[i]->name.c_str(),
                   parsed[i]->typeCode);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------- voice lists

bool LoadLineListFile(std::string_view path, std::vector<std::string>& list) {
  std::string text;
  if (!platform::ReadWholeFile(path, text)) return false;
  // Cleared only after the read succeeded, which is what leaves the list untouched when the file
  // is missing.
  list.clear();
  // The cursor points into text, so that string must not change or go away while lines are being
  // read.
  const char* cursor = text.c_str();
  std::string line;
  // Lines of any length: each is read whole into its own string.
  while ((cursor = ReadTextLine(line, cursor)) != nullptr) {
    if (!line.empty()) list.push_back(line);
    if (*cursor == '\0') break;
  }
  return true;
}

void AddUnitVoiceList(std::string_view name, int32_t kind) {
  VoiceLists& voices = Voices();
  // Once all slots are taken a further list is dropped without a log line; the game lists' arrays
  // are indexed by this count.
  if (voices.count >= kVoiceListCount) return;
  GameLists& lists = GetGameLists();
  auto index = static_cast<size_t>(voices.count);
  std::string base = "data\\sounds\\units\\lists\\" + std::string(name);
  // The results are ignored: a list whose files are missing still takes its slot, so the indexes
  // of later lists do not depend on which files exist.
  LoadLineListFile(base + ".txt", lists.voiceSamples[index]);
  LoadLineListFile(base + "_units.txt", lists.voiceUnits[index]);
  voices.kinds[index] = kind;
  ++voices.count;
}

// The kind is compared first, so the unit names are searched only in lists of the wanted kind. The
// returned index also selects the samples in the game state's voiceSamples.
int32_t FindUnitVoiceList(std::string_view unitName, int32_t kind) {
  const VoiceLists& voices = Voices();
  const GameLists& lists = GetGameLists();
  for (int32_t i = 0; i < voices.count; ++i) {
    if (voices.kinds[i] != kind) continue;
    for (const std::string& unit : lists.voiceUnits[static_cast<size_t>(i)]) {
      if (platform::EqualsI(unit, unitName)) return i;
    }
  }
  return -1;
}

int32_t UnitVoiceListCount() { return Voices().count; }
int32_t UnitVoiceListKind(int32_t index) {
  return index >= 0 && index < Voices().count ? Voices().kinds[index] : -1;
}

void LoadUnitVoiceLists() {
  VoiceLists& voices = Voices();
  GameLists& lists = GetGameLists();
  // Emptied here because LoadLineListFile leaves a list alone when its file is missing, and
  // entries of an earlier load would survive.
  for (auto& list : lists.voiceSamples) list.clear();
  for (auto& list : lists.voiceUnits) list.clear();
  // Sets the count back to 0, so registration starts again at slot 0.
  voices = VoiceLists{};
  for (const VoiceListName& entry : kVoiceListNames) AddUnitVoiceList(entry.name, entry.kind);
  for (UnitTemplate* unit = TemplateListHead(kCategoryUnit); unit; unit = unit->next) {
    // Stores the search result per unit and kind, -1 where no list names the unit. The unit
    // templates must already be listed, and the indexes hold only until the lists are registered
    // anew.
    for (int32_t kind = 0; kind < kVoiceKinds; ++kind) unit->voiceLists[kind] = FindUnitVoiceList(unit->name, kind);
  }
}

// ---------------------------------------------------------------- animations

int32_t CountAnimationFiles(std::string_view folder) {
  // For a folder holding a.ani, tank\b.ani and tank\turret\c.ani the result is 2: turret gives 1
  // and tank 1, while a.ani lies directly in the starting folder and is not counted.
  int32_t count = 0;
  for (const std::string& sub : ListDirectories(folder, "*")) {
    std::string subFolder = Join(folder, sub);
    count += CountAnimationFiles(subFolder);
    count += static_cast<int32_t>(ListFiles(subFolder, "*.ani").size());
  }
  return count;
}

// Visits the same folders and file pattern as CountAnimationFiles. The two must stay in step, or
// the progress would end before or beyond the span it was given.
void PreloadAnimationsRecursive(std::string_view folder, float& progress, float step) {
  for (const std::string& sub : ListDirectories(folder, "*")) {
    std::string subFolder = Join(folder, sub);
    PreloadAnimationsRecursive(subFolder, progress, step);
    for (const std::string& file : ListFiles(subFolder, "*.ani")) {
      GetEntityServices().LoadPermanentAnimation(subFolder.c_str(), file.c_str());
      // Drawn before the step is added, so the last file shows one step less than the end. With
      // start 0.3, span 0.35 and 7 files the step is 0.05, and the screen goes from 0.3 to 0.6.
      links::DrawPrecacheScreen(progress);
      progress += step;
    }
  }
}

void PreloadAnimationFolder(std::string_view folder, float start, float span) {
  int32_t count = CountAnimationFiles(folder);
  // Avoids dividing by zero below; the progress screen then stays where it was.
  if (count == 0) return;
  float step = span / static_cast<float>(count);
  float progress = start;
  PreloadAnimationsRecursive(folder, progress, step);
}

// ---------------------------------------------------------------- step sounds

void LoadStepSoundSets() {
  for (int32_t i = 0; i < kStepSoundSetCount; ++i) {
    std::vector<SoundFileEntry*>& set = StepSets(i);
    // Drops only the handles of an earlier load; the samples themselves belong to the entity
    // services' cache.
    set.clear();
    for (const std::string& file : ListFiles(kStepFolders[i], "*.wav")) {
      set.push_back(GetEntityServices().CacheSample(kStepSampleKey, kStepFolders[i], file.c_str()));
    }
  }
}

const std::vector<SoundFileEntry*>& StepSoundSet(int32_t index) {
  // A shared empty set lets the function return a reference for an index out of range as well, so
  // callers can loop over the result without a check.
  static const std::vector<SoundFileEntry*> none;
  return index >= 0 && index < kStepSoundSetCount ? StepSets(index) : none;
}

// ---------------------------------------------------------------- start-up options and view

int32_t& UnitRangesOption() {
  // Reads as 0 until Prepare sets it. Callers get a reference and can change the option through
  // it.
  static int32_t option = 0;
  return option;
}

int32_t& UnitBarsOption() {
  static int32_t option = 0;
  return option;
}

const int32_t* StartupTextIndexes() { return StartupTexts().data(); }

ViewOrientation& GetViewOrientation() {
  static ViewOrientation view;
  return view;
}

// Recomputes the rotation from the angles stored in the record, so it has to be called again after
// either angle changes. Angles of 0 give the identity 0, 0, 0, 1, and the counters are not
// touched.
void InitViewOrientation() {
  ViewOrientation& view = GetViewOrientation();
  // Rotation about x by the first angle times the rotation about y by the second.
  Quaternion aboutX;
  Quaternion aboutY;
  aboutX.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), view.angleX);
  aboutY.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), view.angleY);
  // Quaternion products depend on the order of their factors, so swapping these two would give
  // another view whenever both angles are nonzero.
  const Quaternion q = aboutX * aboutY;
  view.rotation[0] = q.x;
  view.rotation[1] = q.y;
  view.rotation[2] = q.z;
  view.rotation[3] = q.w;
}

// ---------------------------------------------------------------- the whole sequence

int Prepare() {
  LogGeneral("Prepare: start\n");
  // The record is reset before the rotation is computed, and the counters are set afterwards
  // because this assignment zeroes them.
  GetViewOrientation() = ViewOrientation{};
  InitViewOrientation();
  GetViewOrientation().counters[0] = 4;
  GetViewOrientation().counters[1] = 4;

  GameStateStruct& game = GetGameState();
  // An existing player table is kept together with its economies and tactical AIs, so calling
  // Prepare again does not create them twice.
  if (!game.playerTable) {
    game.AllocatePlayerTable();
    // Each new record gets its economy and its tactical AI, player by player.
    for (int p = 0; p < kPlayerCount; ++p) {
      PlayerRecord& record = *game.Player(p);
      Economy().MakePlayerEconomy(record);
      ComputerPlayers().MakeTacticalAi(record);
    }
  }
  links::RestartMenuScene();
  game.appMode = AppMode::MainMenu;
  GetFrameState().quit = false;
  game.scenario.current = nullptr;
  game.scenario.exec = false;

  LogGeneral("\n* Loading scenarios\n");
  LoadScenarioList("data\\scenarios");
  LogGeneral("*\n\n");

  LogGeneral("\n* Loading weapon definitions:\n");
  LoadWeaponDefinitions();
  links::DrawPrecacheScreen(0.1f);

  LogGeneral("\n* Loading object definitions:\n");
  // These calls only list the folders. With reset set, each category starts empty, so a repeated
  // Prepare does not list its templates twice.
  LoadObjectDefinition("data\\buildings", kCategoryBuilding, true);
  LoadObjectDefinition("data\\units", kCategoryUnit, true);
  LoadObjectDefinition("data\\technologies", kCategoryTechnology, true);
  links::DrawPrecacheScreen(0.15f);
  LoadObjectDefinition("data\\objects", kCategoryObject, true);
  LoadObjectDefinition("data\\editor\\helpers", kCategoryHelper, true);
  links::DrawPrecacheScreen(0.2f);
  LogGeneral("*\n\n");

  // Only units, buildings and technologies are parsed at this point; objects and helpers were
  // listed above but get no such call here.
  ParseAllTemplates(kCategoryUnit);
  ParseAllTemplates(kCategoryBuilding);
  ParseAllTemplates(kCategoryTechnology);
  // Has to follow the parsing, since it looks only at templates whose load state shows that they
  // were read.
  LogSharedTypeCodes();
  links::DrawPrecacheScreen(0.3f);

  LinkTemplateReferences();
  links::SetParticleFolder("data\\particles");
  // Needs the unit list filled above, because it writes the voice list indexes into each unit
  // template.
  LoadUnitVoiceLists();
  links::SetMeshFolders("data\\textures\\detail", "data\\textures\\envmap");
  static constexpr const char* kTextKeys[kStartupTextCount] = {"bm_energy",  "bm_water",   "bm_steel",
                                                              "par_ap",     "par_energy", "par_shots"};
  for (size_t i = 0; i < kStartupTextCount; ++i) StartupTexts()[i] = Texts().GetIndex(kTextKeys[i]);

  // Switched on for the animation preloading only and off again right after it, so code added
  // between the two calls also runs with the setting on.
  links::SetObjectTextureScale(true);
  // The two spans join up: 0.3 + 0.35 = 0.65, where the buildings start, and 0.65 + 0.35 = 1.0. A
  // change to one start or span needs the other adjusted.
  PreloadAnimationFolder("data\\units", 0.3f, 0.35f);
  PreloadAnimationFolder("data\\buildings", 0.65f, 0.35f);
  // The preloading stops one step short of the end, or draws nothing for empty folders, so the
  // full bar is drawn here.
  links::DrawPrecacheScreen(1.0f);
  links::SetObjectTextureScale(false);

  // Only the presence of these files counts, not their content, and in opposite senses: the first
  // file turns its value to 0, the second turns its value from 0 to 2.
  UnitRangesOption() = Exists("save\\config\\unit_ranges") ? 0 : 1;
  UnitBarsOption() = Exists("save\\config\\unit_bars") ? 2 : 0;
  LogGeneral("Prepare: done\n");
  return 0;
}

void FreeAllTemplates() {
  GameStateStruct& game = GetGameState();
  links::FreeAllParticleEmitters();
  Missions().UnloadMission();
  // Whatever the mission unload left behind goes before the player records that list it.
  DeleteAllEntities();
  ResetEntityServices();  // every cached sample
  // The weapon rows and the step sounds hold handles of those samples: they go with them.
  Weapons().Clear();
  for (int32_t i = 0; i < kStepSoundSetCount; ++i) StepSets(i).clear();
  links::ReleasePermanentModels();
  game.FreePlayerTable();
  FreeNodeTree(game.nodeTree);
  game.scenario.strings.clear();
  // Also clears the scenario runtime's pointers, so the game state no longer refers to scenarios
  // once they are destroyed.
  FreeScenarioList();
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    // A reference to the category's own head pointer, not a copy: each assignment below updates
    // the list itself, which ends up empty with a null head.
    UnitTemplate*& head = TemplateListHead(category);
    while (head) {
      // Read before the delete, because the link lives inside the template being freed; the log
      // line below needs the name for the same reason.
      UnitTemplate* next = head->next;
      head->Unload();
      LogGeneral("Deleting UnitTemplate %s\n", head->name.c_str());
      delete head;
      head = next;
    }
  }
}

}  // namespace kvz
