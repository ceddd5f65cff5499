// Template folders, footprints, weapons, voice lists and a set of templates of every class, for
// tests and the demo folder. See template_writer.h.
#include "datakit/template_writer.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <utility>
#include <string_view>

#include "datakit/aircraft_models.h"
#include "datakit/building_models.h"
#include "datakit/datakit.h"
#include "datakit/gun_models.h"
#include "datakit/items_writer.h"
#include "datakit/model_writer.h"
#include "datakit/tga_writer.h"

namespace kvz::datakit {
namespace {

using V = DefValue;

// The braces take literals only: an int variable would be a narrowing conversion to double and
// would not compile, which is why callers with variables spell out `V::Float`.
std::vector<DefValue> Nums(std::initializer_list<double> values) {
  std::vector<DefValue> out;
  for (double v : values) out.push_back(V::Float(v));
  return out;
}

// An empty folder gives the bare name, and a folder that already ends in a backslash gets no
// second one.
std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  path.append(name);
  return path;
}

// One template of the demo set.
struct DemoTemplate {
  const char* folder;
  const char* className;
  int kind;  // 0 infantry, 1 vehicle, 2 aircraft, 3 ship, 4 submarine, 5 static unit,
             // 6 building, 7 object, 8 explosion, 9 technology, 10 helper, 11 tree
};

constexpr DemoTemplate kDemoTemplates[] = {
    {"data\\units\\alligator", "UnitAlligator", 3},
    {"data\\units\\ant", "UnitAnt", 1},
    {"data\\units\\archimedes", "UnitArchimedes", 1},
    {"data\\units\\bnr", "UnitBNR", 1},
    {"data\\units\\buggy", "UnitBuggy", 1},
    {"data\\units\\comet", "UnitComet", 1},
    {"data\\units\\commander", "UnitCommander", 0},
    {"data\\units\\commando", "UnitCommando", 0},
    {"data\\units\\crux", "UnitCrux", 2},
    {"data\\units\\creator", "UnitCreator", 2},
    {"data\\units\\dogster", "UnitDogster", 1},
    {"data\\units\\eid", "UnitEID", 2},
    {"data\\units\\exterminator", "UnitExterminator", 2},
    {"data\\units\\flamethrower", "UnitFlamethrower", 0},
    {"data\\units\\harkon", "UnitGeneralHarkon", 0},
    {"data\\units\\genom", "UnitGenom", 2},
    {"data\\units\\ghost", "UnitGhost", 2},
    {"data\\units\\grenadier", "UnitGrenadeLauncher", 0},
    {"data\\units\\heavyinfantry", "UnitHeavyInfantry", 0},
    {"data\\units\\ionstar", "UnitIonstar", 5},
    {"data\\units\\klaywor", "UnitKlaywor", 1},
    {"data\\units\\lightinfantry", "UnitLightInfantry", 0},
    {"data\\units\\magpie", "UnitMagpie", 1},
    {"data\\units\\velsing", "UnitMajorVelsing", 0},
    {"data\\units\\medusa", "UnitMedusa", 5},
    {"data\\units\\nashorn", "UnitNashorn", 1},
    {"data\\units\\orca", "UnitOrca", 4},
    {"data\\units\\orion", "UnitOrion", 1},
    {"data\\units\\pluton", "UnitPluton", 5},
    {"data\\units\\pulsar", "UnitPulsar", 1},
    {"data\\units\\ranger", "UnitRanger", 1},
    {"data\\units\\rune", "UnitRune", 5},
    {"data\\units\\samurai", "UnitSamurai", 1},
    {"data\\units\\skull", "UnitSkull", 5},
    {"data\\units\\snake", "UnitSnake", 1},
    {"data\\units\\spider", "UnitSpider", 3},
    {"data\\units\\titan", "UnitTitan", 3},
    {"data\\units\\trogos", "UnitTrogos", 1},
    {"data\\units\\vulkanum", "UnitVulkanum", 1},
    {"data\\units\\vulture", "UnitVulture", 1},
    {"data\\units\\wrecker", "UnitWrecker", 3},
    {"data\\units\\xodom", "UnitXodom", 1},
    {"data\\units\\zenit", "UnitZenit", 3},
    {"data\\units\\spy", "UnitSpy", 0},
    {"data\\units\\rocket", "UnitRocket", 5},
    {"data\\units\\scrap1_1", "UnitScrap", 5},
    {"data\\units\\mine", "UnitMine", 0},
    {"data\\buildings\\ironmine", "BIronOreMine", 6},
    {"data\\buildings\\aldiniummine", "BAldiniumMine", 6},
    {"data\\buildings\\lightfactory", "BLightWeaponFactory", 6},
    {"data\\buildings\\heavyfactory", "BHeavyWeaponFactory", 6},
    {"data\\buildings\\airplanefactory", "BAirplaneFactory", 6},
    {"data\\buildings\\shipyard", "BShipyard", 6},
    {"data\\buildings\\structuresfactory", "BMilitaryStructuresFactory", 6},
    {"data\\buildings\\steelworks", "BSteelWorks", 6},
    {"data\\buildings\\specialsteelworks", "BSpecialSteelWorks", 6},
    {"data\\buildings\\powerplant", "BPowerPlant", 6},
    {"data\\buildings\\windmill", "BWindmill", 6},
    {"data\\buildings\\solarplant", "BSolarPowerPlant", 6},
    {"data\\buildings\\tidalplant", "BTidalPowerPlant", 6},
    {"data\\buildings\\pumpingstation", "BPumpingStation", 6},
    {"data\\buildings\\hq", "BHQEconomyMode", 6},
    {"data\\buildings\\academy", "BAcademy", 6},
    {"data\\buildings\\bigairport", "BBigAirport", 6},
    {"data\\buildings\\harbor", "BHarbor", 6},
    {"data\\buildings\\relaypost", "BEnergyRelayPost", 6},
    {"data\\buildings\\railwaytube", "BRailwayTube", 6},
    {"data\\buildings\\militaryhq", "BHQMilitary", 6},
    {"data\\buildings\\pillbox", "BPillbox", 6},
    {"data\\buildings\\wall", "BWallSegment", 6},
    {"data\\buildings\\smallairport", "BSmallAirport", 6},
    {"data\\buildings\\TubeCenter", "BTubeCenter", 6},
    {"data\\buildings\\militaryrelay", "BERPMilitary", 6},
    {"data\\buildings\\dummy", "BDummyBuilding", 6},
    {"data\\editor\\helpers\\marker", "GeneralHelper", 10},
    {"data\\objects\\crate", "AttackableObject", 7},
    {"data\\objects\\rock", "UnattackableObject", 7},
    {"data\\objects\\expl_small", "Explosion", 8},
    {"data\\technologies\\sniperrifle", "Technology", 9},
    {"data\\objects\\pine", "BaseTree", 11},
};

std::vector<DefNodeText> DemoCommands(const DemoTemplate& t) {
  switch (t.kind) {
    case 0: {
      // The numbers are health, attack, greatest range, cargo space and cargo volume, in this
      // order for all the unit kinds below.
      auto c = UnitCommands("LightGroundUnit", 60, 12, 120, 0, 10);
      c.push_back(DefCmd("step_frames", Nums({5, 20})));
      c.push_back(DefCmd("special_bonus", {V::Str("infantry"), V::Float(1.5)}));
      return c;
    }
    case 1: {
      auto c = UnitCommands("HeavyGroundUnit", 300, 40, 200, 20, 100);
      // The tank of the demo's missions moves as a player expects: a move costs its points per
      // unit of way (a cell of 3 units three times over), so 30 points at 5 a unit reached one
      // cell, which lies under the tank's own body; 100 points at 2 a unit reach about a dozen
      // cells on open ground and still pay for attacks after a move.
      if (std::string_view(t.className) == "UnitNashorn") {
        // The command is replaced where it stands, so the list keeps a single "action_points".
        // Appending would leave the 30, 5, 10 from UnitCommands beside it.
        for (DefNodeText& command : c) {
          if (command.keyword == "action_points") command = DefCmd("action_points", Nums({100, 2, 10}));
        }
      }
      // The upgrade values stand above the figures passed to UnitCommands: 360 against 300 health,
      // 55 against 40 attack and 30 against 20 cargo space.
      c.push_back(DefCmd("upgrade", {V::Float(1), V::Str("Health"), V::Float(360)}));
      c.push_back(DefCmd("upgrade", {V::Float(2), V::Str("AttackLight"), V::Float(55)}));
      c.push_back(DefCmd("upgrade", {V::Float(3), V::Str("CargoSpace"), V::Float(30)}));
      c.push_back(DefCmd("parent", {V::Str("BHeavyWeaponFactory")}));
      // Built in 15 seconds and without HG steel, which a computer player starts without: its
      // factory delivers the vehicles its tactical AI asks for within the demo's first turns.
      c.push_back(DefCmd("create_unit", Nums({15, 200, 10, 150, 0})));
      return c;
    }
    case 2:
      return UnitCommands("AirUnit", 150, 30, 180, 0, 200);
    case 3:
      return UnitCommands("WaterUnit", 500, 50, 250, 40, 400);
    case 4:
      return UnitCommands("DeepWaterUnit", 400, 60, 220, 0, 400);
    case 5:
      return UnitCommands("StaticUnit", 250, 70, 300, 0, 444);
    case 6: {
      auto c = BuildingCommands(1000);
      c.push_back(DefCmd("cargo", Nums({60, 0})));
      // Energy and water needed per second while working: the mines and works draw on the
      // energy net, the factories on both nets.
      const std::string_view name = t.className;
      // Buildings that match none of these branches, such as the power plants and the
      // headquarters, get no "resource_consumption" command at all.
      if (name == "BIronOreMine" || name == "BAldiniumMine") {
        c.push_back(DefCmd("resource_consumption", {V::Float(1), V::Float(0)}));
      } else if (name == "BSteelWorks" || name == "BSpecialSteelWorks") {
        c.push_back(DefCmd("resource_consumption", {V::Float(2), V::Float(0)}));
      } else if (name.find("Factory") != std::string_view::npos || name == "BShipyard") {
        // The search finds each class with "Factory" in its name, such as "BAirplaneFactory", so a
        // new factory class needs no entry here. The shipyard has to be named because its class
        // name lacks the word.
        c.push_back(DefCmd("resource_consumption", {V::Float(3), V::Float(1)}));
      }
      return c;
    }
    case 7:
      // Kinds that bring an "info_id" of their own, as here, keep it: TemplateFolderFiles adds a
      // name key only where none is present.
      return {DefCmd("state_points", Nums({80})), DefCmd("info_id", {V::Str("obj_crate")})};
    case 8:
      return {DefCmd("explosion_range", Nums({0}))};
    case 9:
      return {DefCmd("research_unit", Nums({120, 100, 0, 50, 10})), DefCmd("info_id", {V::Str("tech_sniper")})};
    case 10:
      return {DefCmd("info_id", {V::Str("helper_marker")})};
    case 11:
      // The eleven values follow the order that TreeCommands writes: six numbers of shape, two
      // texture names, then sway and the two spreads. The tint holds two colours of three channels
      // each.
      return {DefCmd("base_tree", {V::Float(1), V::Float(2), V::Float(3), V::Float(4), V::Float(5), V::Float(6),
                                   V::Str("bark"), V::Str("bark_s"), V::Float(0.3), V::Float(0.2), V::Float(0.1)}),
              DefCmd("tint", Nums({40, 120, 30, 60, 140, 40}))};
    default:
      return {};
  }
}

}  // namespace

std::string TemplateDefText(const TemplateDef& def) {
  DefWriter writer;
  writer.Block("object").Word(def.typeName).Word(def.of).Word(def.className).Open();
  for (const DefNodeText& command : def.commands) WriteDefNode(writer, command, 1);
  writer.Close("}\n");
  return writer.Take();
}

bool WriteTemplateDef(const std::string& root, std::string_view folder, const TemplateDef& def) {
  return WriteGameFile(root, Join(folder, "def"), TemplateDefText(def));
}

// Only a backslash separates folders here. A path without one is returned whole, and one that ends
// in a backslash gives an empty name.
std::string TemplateTypeName(std::string_view folder) {
  size_t slash = folder.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

// Both corners are inclusive: columns 4 to 11 and rows 2 to 13 fill 8 x 12 cells. Parts outside
// the picture are clipped, and corners in reversed order leave it blank. `size` must not be
// negative, as it is turned into an unsigned cell count.
FootprintPicture RectFootprint(int size, int column0, int row0, int column1, int row1, uint8_t value,
                               bool withDiagonal) {
  FootprintPicture picture;
  picture.size = size;
  picture.straight.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  for (int row = std::max(0, row0); row <= row1 && row < size; ++row) {
    for (int column = std::max(0, column0); column <= column1 && column < size; ++column) {
      picture.straight[static_cast<size_t>(row) * static_cast<size_t>(size) + static_cast<size_t>(column)] = value;
    }
  }
  // The diagonal picture is a plain copy of the straight one, not a turned rectangle.
  if (withDiagonal) picture.diagonal = picture.straight;
  return picture;
}

std::string FootprintFile(const FootprintPicture& picture) {
  // The diagonal picture goes below the straight one in the same file, so a footprint of size 32
  // with both is 32 wide and 64 high. Each picture must hold exactly size x size bytes, or the
  // pixels would not match the header's dimensions.
  const int rows = picture.diagonal.empty() ? picture.size : 2 * picture.size;
  TgaFileSpec spec = GreyTga(static_cast<uint16_t>(picture.size), static_cast<uint16_t>(rows));
  std::vector<uint8_t> pixels = picture.straight;
  pixels.insert(pixels.end(), picture.diagonal.begin(), picture.diagonal.end());
  return MakeTga(spec, pixels);
}

bool WriteFootprint(const std::string& root, std::string_view folder, const FootprintPicture& picture, bool second) {
  return WriteGameFile(root, Join(folder, second ? "proj2.tga" : "proj.tga"), FootprintFile(picture));
}

// Only ASCII capitals are lowered, without regard to the locale: "TubeCenter" gives
// "n_tubecenter". Type names that differ in case alone therefore share a key.
std::string TemplateNameKey(std::string_view typeName) {
  std::string key = "n_";
  for (char c : typeName) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return key;
}

GameFiles TemplateFolderFiles(std::string_view folder, std::string_view className,
                              std::vector<DefNodeText> commands, const FootprintPicture& footprint) {
  TemplateDef def;
  def.typeName = TemplateTypeName(folder);
  def.className = std::string(className);
  def.commands = std::move(commands);
  // Every template is named by a text of its own, so that two kinds never read alike.
  const bool named = std::any_of(def.commands.begin(), def.commands.end(),
                                 [](const DefNodeText& c) { return c.keyword == "info_id"; });
  if (!named) def.commands.push_back(DefCmd("info_id", {V::Str(TemplateNameKey(def.typeName))}));
  return {{Join(folder, "def"), TemplateDefText(def)}, {Join(folder, "proj.tga"), FootprintFile(footprint)}};
}

// The animation is tied to the template through a "state" command, which must be added before
// TemplateFolderFiles turns the commands into text. The model's own files follow the definition
// and the footprint in the result.
GameFiles ModelTemplateFiles(const SampleModel& model, std::string_view className, std::vector<DefNodeText> commands,
                             const FootprintPicture& footprint) {
  std::string animation = model.aniName;
  // The extension is cut off only in lower case and only if something stands before it: "hemi.ani"
  // gives "hemi", while ".ani" stays as it is.
  if (animation.size() > 4 && animation.compare(animation.size() - 4, 4, ".ani") == 0) animation.resize(animation.size() - 4);
  commands.push_back(DefCmd("state", {V::Str(animation)}));
  GameFiles files = TemplateFolderFiles(model.folder, className, std::move(commands), footprint);
  files.insert(files.end(), model.files.begin(), model.files.end());
  return files;
}

// An empty field leaves its command out altogether instead of writing an empty string, so a weapon
// with only a name gives a block without commands.
std::string WeaponDefText(const WeaponDef& weapon) {
  std::vector<DefNodeText> commands;
  if (!weapon.shotSound.empty()) commands.push_back(DefCmd("shot_sound", {V::Str(weapon.shotSound)}));
  if (!weapon.shotAnim.empty()) commands.push_back(DefCmd("shot_anim", {V::Str(weapon.shotAnim)}));
  if (!weapon.expSound.empty()) commands.push_back(DefCmd("exp_sound", {V::Str(weapon.expSound)}));
  if (!weapon.expAnim.empty()) commands.push_back(DefCmd("exp_anim", {V::Str(weapon.expAnim)}));
  return DefFileText({DefBlk("weapon", {V::Str(weapon.name)}, commands)}, false);
}

bool WriteWeaponDef(const std::string& root, std::string_view folder, const WeaponDef& weapon) {
  return WriteGameFile(root, "data\\weapons\\" + std::string(folder) + "\\def", WeaponDefText(weapon));
}

namespace {

// The last line ends in CR LF too, and an empty list gives an empty text.
std::string Lines(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& line : list) text += line + "\r\n";
  return text;
}

// A voice list is a pair of files that share a name: "selection01" has its samples in
// "selection01.txt" and its units in "selection01_units.txt".
std::string VoiceListPath(std::string_view name, bool units) {
  return "data\\sounds\\units\\lists\\" + std::string(name) + (units ? "_units.txt" : ".txt");
}

}  // namespace

bool WriteVoiceList(const std::string& root, std::string_view name, const std::vector<std::string>& samples,
                    const std::vector<std::string>& units) {
  // If the samples cannot be written, the units file is not attempted.
  return WriteGameFile(root, VoiceListPath(name, false), Lines(samples)) &&
         WriteGameFile(root, VoiceListPath(name, true), Lines(units));
}

bool WriteSilentWave(const std::string& root, std::string_view gamePath) {
  return WriteGameFile(root, gamePath, SilentWaveFile());
}

// Builds a complete mono PCM file of 64 zero samples, about 3 milliseconds long, so a sound that
// is looked up by name exists but is not heard.
std::string SilentWaveFile() {
  constexpr uint32_t kRate = 22050;
  constexpr uint32_t kSamples = 64;
  ByteWriter w;
  w.Bytes("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
  // and 8 for the data header make 36. With 128 bytes of samples the field holds 164 and the file
  // is 172 bytes long.
  w.U32(36 + kSamples * 2);
  w.Bytes("WAVE");
  w.Bytes("fmt ");
  // This is the length of the PCM format fields that follow, up to the bits per sample.
  w.U32(16);
  w.U16(1);  // PCM
  w.U16(1);  // mono
  w.U32(kRate);
  // Bytes per second are the rate times the 2 bytes of a mono 16-bit sample, so 44100. The next
  // two fields, the block size of 2 and the 16 bits per sample, must agree with it.
  w.U32(kRate * 2);
  w.U16(2);
  w.U16(16);
  w.Bytes("data");
  w.U32(kSamples * 2);
  w.Zeros(kSamples * 2);
  return w.str();
}

// The common base of all unit templates. The third and sixth attack strengths are a half and a
// quarter of `attack` in integer division, so 30 gives 15 and 7. Only the first weapon slot is
// armed; ArmAgainstEveryUnitType fills the others.
std::vector<DefNodeText> UnitCommands(std::string_view unitType, int health, int attack, int rangeMax, int cargoSpace,
                                      int cargoVolume) {
  // Each keyword occurs once, and callers rely on that when they look a command up by keyword and
  // replace it. Renaming one here would make those replacements do nothing, without an error.
  return {
      DefCmd("unit_type", {V::Str(unitType)}),
      DefCmd("sight", Nums({200, 300})),
      DefCmd("night_sight", Nums({80})),
      DefCmd("speed", Nums({6})),
      DefCmd("state_points", {V::Float(health)}),
      DefCmd("action_points", Nums({30, 5, 10})),
      DefCmd("energy_acc", Nums({1000, 0})),
      DefCmd("energy_move", Nums({4})),
      DefCmd("energy_attack", Nums({250})),
      DefCmd("create_unit", Nums({60, 200, 10, 150, 20})),
      DefCmd("attack_strength", {V::Float(attack), V::Float(attack), V::Float(attack / 2), V::Float(attack),
                                 V::Float(0), V::Float(attack / 4)}),
      DefCmd("attack_range", {V::Float(0), V::Float(rangeMax)}),
      DefCmd("attack_inaccuracy", Nums({10, 20})),
      DefCmd("armor_base", Nums({20})),
      DefCmd("armor_thickness", Nums({-1, -1, -1, -1})),
      DefCmd("explosion_strength", Nums({30, 30, 10, 10, 0, 20})),
      DefCmd("explosion_range", Nums({40})),
      DefCmd("cargo", {V::Float(cargoSpace), V::Float(cargoVolume)}),
      DefCmd("weapons", {V::Str("cannon"), V::Str("-"), V::Str("-"), V::Str("-"), V::Str("-"), V::Str("-")}),
      DefCmd("explosion", {V::Str("expl_small")}),
      DefCmd("sound_selection", {V::Str("select")}),
  };
}

void ArmAgainstEveryUnitType(std::vector<DefNodeText>& commands) {
  // A list without a "weapons" command stays unarmed, since nothing is appended. Replacing the
  // element in place also keeps the loop's references valid.
  for (DefNodeText& c : commands) {
    if (c.keyword != "weapons") continue;
    c = DefCmd("weapons", {V::Str("cannon"), V::Str("cannon"), V::Str("cannon"), V::Str("cannon"), V::Str("cannon"),
                           V::Str("cannon")});
  }
}

// The attack of 60 passed on here never reaches the result, because the loop below overwrites all
// six strengths with `strength`. The range of 400 and the cargo space of 0 do remain.
std::vector<DefNodeText> ArmedUnitCommands(std::string_view unitType, int health, int cargoVolume, float strength) {
  std::vector<DefNodeText> commands = UnitCommands(unitType, health, 60, 400, 0, cargoVolume);
  ArmAgainstEveryUnitType(commands);
  for (DefNodeText& c : commands) {
    if (c.keyword != "attack_strength") continue;
    c = DefCmd("attack_strength", {V::Float(strength), V::Float(strength), V::Float(strength), V::Float(strength),
                                   V::Float(strength), V::Float(strength)});
  }
  return commands;
}

std::vector<DefNodeText> BuildingCommands(int health) {
  return {
      DefCmd("state_points", {V::Float(health)}),
      DefCmd("sight", Nums({300, 0})),
      DefCmd("armor_base", Nums({60})),
      // Built in 20 seconds, so that the buildings a computer player places stand within a turn.
      DefCmd("create_unit", Nums({20, 500, 100, 400, 0})),
  };
}

std::vector<DefNodeText> TreeCommands(const TreeShape& shape) {
  // These values have no names in the file, so their order is the format: trunk, two widths, apex,
  // crown base, segments, two textures, sway and two spreads.
  std::vector<DefNodeText> commands = {DefCmd(
      "base_tree", {V::Float(shape.trunk), V::Float(shape.widthX), V::Float(shape.widthZ), V::Float(shape.apex),
                    V::Float(shape.crownBase), V::Float(shape.segments), V::Str(shape.texture),
                    V::Str(shape.snowTexture), V::Float(shape.sway), V::Float(shape.spreadA), V::Float(shape.spreadB)})};
  if (!shape.tints.empty()) {
    std::vector<DefValue> rgb;
    for (uint32_t tint : shape.tints) {
      // Each tint is split into red, green and blue: 0x1E5A28 becomes 30, 90, 40. All tints share
      // one command, so three of them give nine numbers. `shift` must be signed, as the loop ends
      // when it drops to -8.
      for (int shift = 16; shift >= 0; shift -= 8) rgb.push_back(V::Float(static_cast<double>((tint >> shift) & 0xFFu)));
    }
    commands.push_back(DefCmd("tint", rgb));
  }
  // A negative value means that the command is left out, while zero is still written.
  if (shape.windMove >= 0.0f) commands.push_back(DefCmd("wind_move", {V::Float(shape.windMove)}));
  return commands;
}

// The left half of the picture holds the side view of the tree, the right half a separate round
// crown. Pixels that `put` does not touch stay all zero and so fully transparent.
GameFile TreeTexture(std::string_view name, uint32_t leafRgb, int side) {
  TgaFileSpec spec;
  spec.width = spec.height = static_cast<uint16_t>(side);
  spec.bitsPerPixel = 32;
  spec.alphaBits = 8;
  spec.topDown = true;
  std::vector<uint8_t> pixels(static_cast<size_t>(side * side) * 4, 0);
  const int half = side / 2;
  auto put = [&](int x, int y, uint32_t rgb, uint8_t alpha) {
    uint8_t* p = &pixels[static_cast<size_t>(y * side + x) * 4];
    // A little light and shade, so the leaves are not one flat colour.
    const int shade = ((x * 7 + y * 13) % 5) * 6 - 12;
    // Byte 0 is blue and byte 2 red, as in the TGA pixel. The clamp keeps a very dark or very
    // light channel from wrapping round in the cast.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(static_cast<int>((rgb >> (8 * c)) & 0xFFu) + shade, 0, 255));
    p[3] = alpha;
  };
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < half; ++x) {
      // The fin: the trunk in the middle of the lower half, leaves widening towards the top.
      const int centre = half / 2, fromCentre = std::abs(x - centre);
      // The trunk is tested first and so covers the leaves. With a side of 64 it takes columns 13
      // to 19 from row 22 down to the bottom.
      if (fromCentre <= side / 32 + 1 && y > side / 3) {
        put(x, y, 0x5A3C1Eu, 255);
      } else if (fromCentre < (side - y) * half / (2 * side) + 2 && y < side * 3 / 4) {
        put(x, y, leafRgb, 255);
      }
    }
    for (int x = half; x < side; ++x) {
      const int dx = x - (half + half / 2), dy = y - side / 2;
      // An ellipse twice as high as it is wide. With a side of 64 it is centred on column 48 and
      // row 32 and spans columns 33 to 63, so column 32 stays transparent and the crown does not
      // touch the side view.
      if (dx * dx * 4 + dy * dy < (half / 2) * (half / 2) * 4 - 4) put(x, y, leafRgb, 255);
    }
  }
  return {"data\\textures\\tree\\" + std::string(name) + ".tga", MakeTga(spec, pixels)};
}

GameFiles DemoTemplateFiles() {
  GameFiles files;
  for (const DemoTemplate& t : kDemoTemplates) {
    FootprintPicture picture;
    // Buildings cover 20 x 20 cells of a 32 picture, infantry 2 x 2 of 8, and all other kinds 8 x
    // 12 of 16.
    if (t.kind == 6) {
      picture = RectFootprint(32, 6, 6, 25, 25, 160, true);
    } else if (t.kind == 0) {
      picture = RectFootprint(8, 3, 3, 4, 4, 24, true);
    } else {
      picture = RectFootprint(16, 4, 2, 11, 13, 48, true);
    }
    std::vector<DefNodeText> commands = DemoCommands(t);
    // This has to come before the branches below, which move `commands` into the files. Each of
    // them ends in `continue`, so the moved list is not used again.
    AddDemoTechTree(t.folder, commands);
    // Classes whose nodes the demo shows get their models.
    if (std::string_view(t.className) == "UnitCreator") {
      for (GameFile& file : ModelTemplateFiles(DroneModel(t.folder), t.className, DemoCommands(t), picture)) {
        files.push_back(std::move(file));
      }
      continue;
    }
    // The demo's aircraft: a fuselage with its wings.
    if (std::string_view(t.className) == "UnitCrux") {
      for (GameFile& file : ModelTemplateFiles(CruxModel(t.folder), t.className, std::move(commands), picture)) {
        files.push_back(std::move(file));
      }
      continue;
    }
    // The factories need the exit node "_UnitPos" of the building model: a finished unit is put
    // there.
    const std::string_view className = t.className;
    // These two are handled before the general lookup of building models further down, so they get
    // this model whatever that lookup would return.
    if (className == "BHeavyWeaponFactory" || className == "BLightWeaponFactory") {
      for (GameFile& file : ModelTemplateFiles(BuildingModel(t.folder, false), t.className, std::move(commands), picture)) {
        files.push_back(std::move(file));
      }
      continue;
    }
    // Gun models are tried first and building models only if there is none, so a class known to
    // both gets the gun model and is armed.
    std::optional<SampleModel> model = GunClassModel(t.folder, t.className);
    if (!model) {
      // The buildings a player sees are told apart by their shapes.
      if (std::optional<SampleModel> building = BuildingClassModel(t.folder, t.className)) {
        for (GameFile& file : ModelTemplateFiles(*building, t.className, std::move(commands), picture)) {
          files.push_back(std::move(file));
        }
        continue;
      }
    }
    if (model) {
      // They fire at every unit type in sim\guns.txt.
      ArmAgainstEveryUnitType(commands);
      for (GameFile& file : ModelTemplateFiles(*model, t.className, commands, picture)) {
        files.push_back(std::move(file));
      }
      continue;
    }
    // What is left gets only its definition and footprint, without a model or a "state" command.
    for (GameFile& file : TemplateFolderFiles(t.folder, t.className, std::move(commands), picture)) {
      files.push_back(std::move(file));
    }
  }
  // The pine's bark and its snowy look, named by its base_tree command.
  files.push_back(TreeTexture("bark", 0x3C7A34, 64));
  files.push_back(TreeTexture("bark_s", 0xE0E8F0, 64));
  // The names in this definition lead to other demo files: "cannon_shot" and "boom" to the waves
  // below, "expl_small" to the explosion template of the table. The weapon's own name is the one
  // UnitCommands puts in its first slot.
  files.push_back({"data\\weapons\\cannon\\def", WeaponDefText({"cannon", "cannon_shot", "", "boom", "expl_small"})});
  // "select" is the name in the "sound_selection" command of the units. It is written to both the
  // unit and the building folder.
  for (const char* sound : {"data\\sounds\\shots\\cannon_shot.wav", "data\\sounds\\explosions\\boom.wav",
                            "data\\sounds\\u_selection\\select.wav", "data\\sounds\\b_selection\\select.wav",
                            "data\\sounds\\u_movement\\step_grass\\grass1.wav"}) {
    files.push_back({sound, SilentWaveFile()});
  }
  return files;
}

GameFiles DemoVoiceListFiles() {
  // The units are given by type name, the last part of their folder in the table. "nashorn" stands
  // in both lists, so one unit can have a selection voice and a movement voice.
  return {
      {VoiceListPath("selection01", false), Lines({"sel_a.wav", "sel_b.wav"})},
      {VoiceListPath("selection01", true), Lines({"nashorn", "orion"})},
      {VoiceListPath("moving01", false), Lines({"move_a.wav"})},
      {VoiceListPath("moving01", true), Lines({"nashorn", "lightinfantry"})},
  };
}

// Taken from the table itself, so a new row is counted without a change here.
int DemoTemplateCount() { return static_cast<int>(std::size(kDemoTemplates)); }

// Returns the number of templates, not of files, or -1 if any write is reported as failed. The
// voice lists are not tried once the templates have failed.
int WriteDemoTemplates(const std::string& root) {
  if (!WriteGameFiles(root, DemoTemplateFiles()) || !WriteGameFiles(root, DemoVoiceListFiles())) return -1;
  return DemoTemplateCount();
}

}  // namespace kvz::datakit
