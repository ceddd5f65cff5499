// The demo's interface artwork and the texts that name every template, written last because it
// reads what the other parts wrote: each template's name (its "info_id" key) and help
// ("ht_<name>") in plain English from a table of the classes; the two skins with their command
// buttons and icon sheets, where every unit command, interface command, building and unit has a
// tile with its picture and name; and the status icons' sheet.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_database.h"
#include "datakit/demo_art.h"
#include "datakit/icon_sheets.h"
#include "datakit/hud_writer.h"
#include "datakit/text_writer.h"
#include "entities/entity_class_table.h"
#include "mission/object_files.h"
#include "mkdemo/demo_folder.h"
#include "ui/hud_texts.h"

namespace kvz::mkdemo {
namespace {

using datakit::Pictogram;

struct ClassLook {
  const char* className;
  const char* name;
  const char* help;
  Pictogram picture;
};

constexpr ClassLook kClassLooks[] = {
    {"UnitAlligator", "Alligator ferry", "A ship that carries tanks and soldiers across the sea.", Pictogram::kShip},
    {"UnitAnt", "Ant service vehicle", "Repairs and recharges the units next to it.", Pictogram::kServiceVehicle},
    {"UnitArchimedes", "Archimedes rocket launcher", "Fires rockets over long distances.", Pictogram::kTank},
    {"UnitBNR", "BNR radar vehicle", "Finds enemy units far away with its radar.", Pictogram::kTank},
    {"UnitBuggy", "Buggy", "A fast, light vehicle with a rocket pod.", Pictogram::kTank},
    {"UnitComet", "Comet rocket vehicle", "Fires a salvo of six rockets.", Pictogram::kTank},
    {"UnitCommander", "Commander", "A soldier who leads the troops near him.", Pictogram::kSoldier},
    {"UnitCommando", "Commando", "A soldier trained for raids.", Pictogram::kSoldier},
    {"UnitCrux", "Crux fighter", "A fast aircraft that hunts other aircraft.", Pictogram::kAircraft},
    {"UnitCreator", "Builder drone", "Builds the buildings you place. The headquarters makes them.", Pictogram::kDrone},
    {"UnitDogster", "Dogster scout", "A small, fast scout vehicle.", Pictogram::kTank},
    {"UnitEID", "EID aircraft", "An aircraft that serves other aircraft.", Pictogram::kAircraft},
    {"UnitExterminator", "Exterminator bomber", "A heavy aircraft that bombs ground targets.", Pictogram::kAircraft},
    {"UnitFlamethrower", "Flamethrower", "A soldier with a flamethrower, strong at close range.", Pictogram::kSoldier},
    {"UnitGeneralHarkon", "General Harkon", "The general of your army.", Pictogram::kSoldier},
    {"UnitGenom", "Genom aircraft", "A ground attack aircraft.", Pictogram::kAircraft},
    {"UnitGhost", "Ghost aircraft", "A stealthy aircraft that radar hardly sees.", Pictogram::kAircraft},
    {"UnitGrenadeLauncher", "Grenadier", "A soldier who throws grenades and lays mines.", Pictogram::kSoldier},
    {"UnitHeavyInfantry", "Heavy infantry", "A well armoured soldier.", Pictogram::kSoldier},
    {"UnitIonstar", "Ionstar gun", "A gun emplacement that guards the ground around it.", Pictogram::kEmplacement},
    {"UnitKlaywor", "Klaywor carrier", "Carries a gun emplacement and sets it up where it stands.", Pictogram::kTransport},
    {"UnitLightInfantry", "Soldier", "A foot soldier with a rifle.", Pictogram::kSoldier},
    {"UnitMagpie", "Magpie collector", "Collects scrap and brings it home as resources.", Pictogram::kServiceVehicle},
    {"UnitMajorVelsing", "Major Velsing", "An officer of your army.", Pictogram::kSoldier},
    {"UnitMedusa", "Medusa launcher", "A rocket emplacement.", Pictogram::kEmplacement},
    {"UnitNashorn", "Nashorn tank", "A tank with a turning gun, strong against vehicles.", Pictogram::kTank},
    {"UnitOrca", "Orca submarine", "A submarine that hunts ships from below the waves.", Pictogram::kSubmarine},
    {"UnitOrion", "Orion radar", "A vehicle with a long range radar.", Pictogram::kTank},
    {"UnitPluton", "Pluton gatling", "A gatling gun emplacement.", Pictogram::kEmplacement},
    {"UnitPulsar", "Pulsar beam tank", "A tank that fires an energy beam.", Pictogram::kTank},
    {"UnitRanger", "Ranger artillery", "A gun that fires over long distances.", Pictogram::kTank},
    {"UnitRune", "Rune emplacement", "A heavy gun emplacement.", Pictogram::kEmplacement},
    {"UnitSamurai", "Samurai tank", "A heavy tank.", Pictogram::kTank},
    {"UnitSkull", "Skull emplacement", "A rocket emplacement against aircraft.", Pictogram::kEmplacement},
    {"UnitSnake", "Snake tank", "A light, fast tank.", Pictogram::kTank},
    {"UnitSpider", "Spider gunboat", "A fast ship with a gun.", Pictogram::kShip},
    {"UnitTitan", "Titan carrier", "A large ship that carries aircraft.", Pictogram::kShip},
    {"UnitTrogos", "Trogos transporter", "A vehicle that carries soldiers and cargo.", Pictogram::kTransport},
    {"UnitVulkanum", "Vulkanum tank", "A tank with a heavy cannon.", Pictogram::kTank},
    {"UnitVulture", "Vulture tank", "A tank that hunts other tanks.", Pictogram::kTank},
    {"UnitWrecker", "Wrecker ship", "A ship that salvages wrecks.", Pictogram::kShip},
    {"UnitXodom", "Xodom tank", "A tank with thick armour.", Pictogram::kTank},
    {"UnitZenit", "Zenit warship", "A warship with guns against aircraft.", Pictogram::kShip},
    {"UnitSpy", "Spy", "A soldier who sneaks into enemy buildings.", Pictogram::kSoldier},
    {"UnitRocket", "Rocket", "A rocket in flight.", Pictogram::kAttack},
    {"UnitScrap", "Scrap heap", "What is left of a destroyed unit; a Magpie collects it.", Pictogram::kScrap},
    {"UnitMine", "Mine", "A mine that explodes under an enemy.", Pictogram::kMine_},
    {"BIronOreMine", "Iron mine", "Digs iron from the deposit it stands on. Needs energy.", Pictogram::kMine},
    {"BAldiniumMine", "Aldinium mine", "Digs aldinium from the deposit it stands on. Needs energy.", Pictogram::kMine},
    {"BLightWeaponFactory", "Light factory", "Builds light vehicles and soldiers.", Pictogram::kFactory},
    {"BHeavyWeaponFactory", "Heavy factory", "Builds tanks and other heavy vehicles.", Pictogram::kFactory},
    {"BAirplaneFactory", "Aircraft factory", "Builds aircraft.", Pictogram::kFactory},
    {"BShipyard", "Shipyard", "Builds ships and launches them into its dock.", Pictogram::kShipyard},
    {"BMilitaryStructuresFactory", "Structures factory", "Builds gun emplacements, carried out by Klaywors.",
     Pictogram::kFactory},
    {"BSteelWorks", "Steel works", "Makes steel from iron. Needs energy.", Pictogram::kSteelWorks},
    {"BSpecialSteelWorks", "High-grade steel works", "Makes high-grade steel from steel and aldinium.",
     Pictogram::kSteelWorks},
    {"BPowerPlant", "Power plant", "Makes energy for the buildings joined to it.", Pictogram::kPowerPlant},
    {"BWindmill", "Windmill", "Makes energy from the wind.", Pictogram::kWindmill},
    {"BSolarPowerPlant", "Solar plant", "Makes energy from sunlight.", Pictogram::kSolarPlant},
    {"BTidalPowerPlant", "Tidal plant", "Makes energy from the tides.", Pictogram::kTidalPlant},
    {"BPumpingStation", "Pumping station", "Pumps the water the factories need.", Pictogram::kPumpingStation},
    {"BHQEconomyMode", "Headquarters",
     "The heart of your base: stores the resources, makes builder drones and places new buildings.",
     Pictogram::kHeadquarters},
    {"BAcademy", "Academy", "Researches new technologies and upgrades.", Pictogram::kAcademy},
    {"BBigAirport", "Airport", "Aircraft land, refuel and rearm here.", Pictogram::kAirport},
    {"BHarbor", "Harbour", "Ships dock here; units board and leave them.", Pictogram::kHarbour},
    {"BEnergyRelayPost", "Energy relay post", "Carries the energy net further.", Pictogram::kRelayPost},
    {"BRailwayTube", "Railway tube", "Moves units between the bases it joins.", Pictogram::kTube},
    {"BHQMilitary", "Military headquarters", "Commands the army of an isle.", Pictogram::kMilitaryHq},
    {"BPillbox", "Pillbox", "A small fortified gun post.", Pictogram::kPillbox},
    {"BWallSegment", "Wall", "A wall that blocks the way.", Pictogram::kWall},
    {"BSmallAirport", "Airfield", "A small landing field for aircraft.", Pictogram::kAirport},
    {"BTubeCenter", "Tube", "Joins buildings: resources travel through the tubes.", Pictogram::kTube},
    {"BERPMilitary", "Military relay post", "Carries the military energy net further.", Pictogram::kRelayPost},
    {"BDummyBuilding", "Ruin", "The ruin of a building.", Pictogram::kWall},
    {"AttackableObject", "Crate", "A crate that can be shot at.", Pictogram::kNone},
    {"UnattackableObject", "Rock", "A rock.", Pictogram::kNone},
    {"Explosion", "Explosion", "", Pictogram::kNone},
    {"Technology", "Research", "A technology the academy researches.", Pictogram::kResearch},
    {"GeneralHelper", "Marker", "", Pictogram::kNone},
    {"BaseTree", "Tree", "", Pictogram::kNone},
};

const ClassLook* LookOf(std::string_view className) {
  for (const ClassLook& look : kClassLooks) {
    if (className == look.className) return &look;
  }
  return nullptr;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One template folder's def: its name, class and name key.
struct TemplateInfo {
  std::string name;
  std::string className;
  std::string nameKey;
  bool unitOrBuilding = false;
};

// Reads "object NAME of CLASS { ... info_id "KEY" ... }" as the template writer writes it.
bool ReadTemplate(const std::string& path, const std::string& text, TemplateInfo& info) {
  if (text.compare(0, 7, "object ") != 0) return false;
  char name[128] = {}, of[8] = {}, className[128] = {};
  if (std::sscanf(text.c_str(), "object %127s %7s %127s", name, of, className) != 3) return false;
  info.name = name;
  info.className = className;
  const size_t key = text.find("info_id");
  if (key != std::string::npos) {
    const size_t open = text.find('"', key), close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close != std::string::npos) info.nameKey = text.substr(open + 1, close - open - 1);
  }
  const std::string p = Lower(path);
  info.unitOrBuilding = p.rfind("data\\units\\", 0) == 0 || p.rfind("data\\buildings\\", 0) == 0;
  return true;
}

// A name split over at most two lines at a space near its middle, for a tile.
std::string TileLabel(const std::string& text) {
  if (text.size() <= 10) return text;
  size_t best = std::string::npos;
  for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1)) {
    if (best == std::string::npos || std::abs(static_cast<int>(i) - static_cast<int>(text.size() / 2)) <
                                         std::abs(static_cast<int>(best) - static_cast<int>(text.size() / 2))) {
      best = i;
    }
  }
  if (best == std::string::npos) return text;
  return text.substr(0, best) + "\n" + text.substr(best + 1);
}

Pictogram CommandPicture(std::string_view key) {
  struct Rule {
    const char* part;
    Pictogram picture;
  };
  // The first rule whose part the key holds wins: "island" goes before "land", which it holds.
  static constexpr Rule kRules[] = {
      {"zoom", Pictogram::kZoom},          {"island", Pictogram::kZoom},        {"move", Pictogram::kMove},
      {"attack", Pictogram::kAttack},      {"aimtarget", Pictogram::kAttack},   {"capture", Pictogram::kAttack},
      {"recharge", Pictogram::kRecharge},  {"repair", Pictogram::kRepair},
      {"upgrade", Pictogram::kUpgrade},    {"getin", Pictogram::kGetIn},        {"goout", Pictogram::kGetOut},
      {"sendallout", Pictogram::kGetOut},  {"transform", Pictogram::kEmplacement}, {"scrap", Pictogram::kScrap},
      {"land", Pictogram::kLand},          {"takeoff", Pictogram::kTakeOff},    {"submerge", Pictogram::kDive},
      {"emerge", Pictogram::kSurface},     {"work", Pictogram::kOnOff},         {"turno", Pictogram::kOnOff},
      {"setmine", Pictogram::kMine_},      {"demolishyes", Pictogram::kDemolish}, {"demolishno", Pictogram::kCheck},
      {"demolish", Pictogram::kDemolish},  {"contubes", Pictogram::kTube},      {"prodinfo", Pictogram::kInfo},
      {"unittab", Pictogram::kTabUnits},   {"buildingtab", Pictogram::kTabBuildings},
      {"techtab", Pictogram::kTabResearch}, {"convoy", Pictogram::kConvoy},     {"question", Pictogram::kQuestion},
      {"exclamation", Pictogram::kWarning}, {"skull", Pictogram::kSkull},       {"erpmilitary", Pictogram::kRelayPost},
      {"arrow", Pictogram::kArrow},        {"page", Pictogram::kArrow},         {"automovestart", Pictogram::kMove},
      {"automoveend", Pictogram::kCheck},
      {"noautomove", Pictogram::kCross},   {"cancel", Pictogram::kCross},       {"remove", Pictogram::kCross},
      {"loadpathpoint", Pictogram::kGetIn}, {"unloadpathpoint", Pictogram::kGetOut}, {"flipreturn", Pictogram::kArrow},
      {"path", Pictogram::kPath},
  };
  for (const Rule& rule : kRules) {
    if (key.find(rule.part) != std::string_view::npos) return rule.picture;
  }
  return Pictogram::kQuestion;
}

}  // namespace

void AddInterfaceArt(DemoFolder& demo) {
  // Every text written so far, as the game will read them.
  TextDatabase texts;
  std::vector<TemplateInfo> templates;
  demo.ForEachArchived([&](const std::string& path, const std::string& bytes) {
    const std::string p = Lower(path);
    if (p.rfind("data\\texts\\", 0) == 0 && p.size() > 4 && p.compare(p.size() - 4, 4, ".eng") == 0) {
      texts.LoadText(bytes, 0);
    } else if (p.size() > 4 && p.compare(p.size() - 4, 4, "\\def") == 0) {
      TemplateInfo info;
      if (ReadTemplate(path, bytes, info)) templates.push_back(info);
    }
  });

  // The names and help of the templates that have none yet.
  datakit::TextFileWriter names;
  std::map<int32_t, const ClassLook*> buildTiles;  // build action id -> the class built by it
  for (const TemplateInfo& t : templates) {
    const ClassLook* look = LookOf(t.className);
    if (!t.nameKey.empty() && texts.Has(t.nameKey) == 0) {
      const std::string name = look != nullptr ? look->name : t.name;
      names.Add(t.nameKey, name);
      texts.Set(t.nameKey, name);
    }
    const std::string helpKey = "ht_" + Lower(t.name);
    if (t.unitOrBuilding && texts.Has(helpKey) == 0) {
      const std::string help = look != nullptr && *look->help ? look->help : "Part of the demo's forces.";
      names.Add(helpKey, help);
      texts.Set(helpKey, help);
    }
    if (t.unitOrBuilding && look != nullptr) {
      const int32_t action = LookUpBuildActionId(GetTypeCodeByClassName(t.className));
      if (((action >> 24) & 0xFF) == 2) buildTiles.emplace(action, look);
    }
  }
  demo.AddArchived("data\\texts\\templates.eng", names.str());

  // The tiles: unit commands, interface commands, then what the build menus offer.
  std::vector<datakit::IconTile> tiles;
  for (int n = 0; n < kUnitActionSlots; ++n) {
    const char* key = UnitActionNames[static_cast<size_t>(n)];
    if (key == nullptr || *key == '\0') continue;
    tiles.push_back({kUnitActionBase + static_cast<uint32_t>(n), TileLabel(texts.TextOrSelf(key)),
                     datakit::TileKind::kAction, CommandPicture(key)});
  }
  for (int n = 0; n < kHudIconSlots; ++n) {
    const char* key = HudIconNames[static_cast<size_t>(n)];
    if (key == nullptr || *key == '\0') continue;
    tiles.push_back({kHudIconBase + static_cast<uint32_t>(n), TileLabel(texts.TextOrSelf(key)),
                     datakit::TileKind::kInterface, CommandPicture(key)});
  }
  for (const auto& [action, look] : buildTiles) {
    const bool building = std::string_view(look->className).front() == 'B';
    tiles.push_back({static_cast<uint32_t>(action), TileLabel(look->name),
                     building ? datakit::TileKind::kBuilding : datakit::TileKind::kUnit, look->picture});
  }

  const datakit::FontFace label = DemoFace("DejaVuSans-Bold.ttf", 9);
  const datakit::FontFace button = DemoFace("DejaVuSans-Bold.ttf", 11);
  const struct {
    const char* folder;
    uint32_t tint;
  } skins[] = {{"data\\layout\\skins\\harkon", 0xff6a8040u}, {"data\\layout\\skins\\slate", 0xff4060a0u}};
  for (const auto& skin : skins) {
    for (datakit::GameFile& f : datakit::HudSkinFiles(skin.folder, skin.tint, datakit::CommandButtonsPicture(button, skin.tint),
                                                       datakit::IconSheetPictures(tiles, label, skin.tint))) {
      demo.AddArchived(f.path, std::move(f.bytes));
    }
  }
  demo.AddArchived("data\\layout\\buildbar.tga", datakit::StatusIconsPicture());
}

}  // namespace kvz::mkdemo
