// Tests of the templates: lazy parsing with its load states, the keywords of a definition file,
// the header checks with their log lines, flags by type code and footprint, and unloading.
#include "entities/unit_template.h"

#include <gtest/gtest.h>

#include "entities/data_folder.h"
#include "entities/entity_world.h"
#include "entities/unit_projection.h"

namespace kvz {
namespace {

using datakit::DefCmd;
using datakit::DefValue;
using V = datakit::DefValue;

// Each number goes in as a float value, even for whole-number fields, so the parser's conversion
// is tested too: 300.0 must arrive as health 300.
std::vector<DefValue> Nums(std::initializer_list<double> values) {
  std::vector<DefValue> out;
  for (double v : values) out.push_back(V::Float(v));
  return out;
}

std::vector<DefValue> Strs(std::initializer_list<const char*> values) {
  std::vector<DefValue> out;
  for (const char* v : values) out.push_back(V::Str(v));
  return out;
}

// Each test gets its own folder and world. Unit writes the definition and registers the template,
// but nothing is parsed until a test looks the name up. world_ is declared after data_, so it is
// destroyed first, while the folder object still exists.
class UnitTemplateTest : public ::testing::Test {
 protected:
  // Writes a unit template and lists it in the units category.
  UnitTemplate* Unit(const char* name, std::vector<datakit::DefNodeText> commands,
                     const char* className = "UnitNashorn") {
    std::string folder = std::string("data\\units\\") + name;
    data_.Template(folder, className, std::move(commands));
    return AddTemplate(kCategoryUnit, name, folder);
  }

  test::DataFolder data_;
  test::EntityWorld world_;
};

TEST_F(UnitTemplateTest, KeywordsFillTheParameterBlock) {
  UnitTemplate* t = Unit("tank", {
      DefCmd("unit_type", Strs({"heavygroundunit"})),
      DefCmd("sight", Nums({120, 200})),
      DefCmd("night_sight", Nums({50})),
      DefCmd("speed", Nums({7.5})),
      DefCmd("state_points", Nums({300})),
      DefCmd("action_points", Nums({30, 5, 10})),
      DefCmd("energy_acc", Nums({1000, 7})),
      DefCmd("energy_move", Nums({3})),
      DefCmd("energy_attack", Nums({25})),
      DefCmd("create_unit", Nums({60, 200, 10, 150, 20})),
      DefCmd("attack_strength", Nums({10, 20, 0, 0, 0, 5})),
      DefCmd("attack_splash", Nums({1, 2, 3, 4, 5, 6})),
      DefCmd("attack_range", Nums({0, 150})),
      DefCmd("attack_inaccuracy", Nums({11, 12})),
      DefCmd("armor_base", Nums({20})),
      DefCmd("armor_thickness", Nums({-1, -1, -1, -1})),
      DefCmd("explosion", Strs({"expl_big", "expl_small"})),
      DefCmd("explosion_strength", Nums({1, 2, 3, 4, 5, 6})),
      DefCmd("explosion_range", Nums({44})),
      DefCmd("cargo", Nums({0, 20})),
      DefCmd("upgrade", {V::Float(2), V::Str("Health"), V::Float(300)}),
      DefCmd("upgrade", {V::Float(2), V::Str("Health"), V::Float(500)}),
      DefCmd("upgrade", {V::Float(7), V::Str("Health"), V::Float(900)}),
      DefCmd("weapons", Strs({"-", "nothing", "-", "-", "-", "-"})),
      DefCmd("special_bonus", {V::Str("INFANTRY"), V::Float(1.5)}),
      DefCmd("special_bonus", {V::Str("other"), V::Float(9)}),
      DefCmd("step_frames", Nums({5, 20})),
      DefCmd("movesnd_type", Strs({"startendmix"})),
      DefCmd("info_id", Strs({"name_tank"})),
      DefCmd("mouseover_info", Strs({"mo_tank"})),
      DefCmd("upgrade_info", {V::Float(2), V::Str("up2_tank")}),
      DefCmd("upgrade_info", {V::Float(4), V::Str("nothing")}),
      DefCmd("create_unit_set", Strs({"a", "", "b"})),
      DefCmd("camera_fx", Strs({"shake", "zoom"})),
      DefCmd("leveling_destroy", Nums({1})),
      DefCmd("parent", Strs({"BHeavyWeaponFactory"})),
      DefCmd("noise", Nums({9, 9, 9})),
  });
  // The upper-case name finds the lower-case template, and this first look-up is what parses the
  // file. With false for the resources, loading stops at parameters only. The checks below need
  // the parse, hence ASSERT.
  ASSERT_EQ(FindUnitTemplate("TANK", false), t);
  EXPECT_EQ(t->loadState, kTemplateParametersOnly);
  EXPECT_EQ(t->className, "UnitNashorn");
  EXPECT_EQ(t->typeCode, kTypeNashorn);
  EXPECT_EQ(t->movementKind, 3);
  EXPECT_EQ(t->unitType, kHeavyGroundUnit);
  EXPECT_EQ(t->sight, 120);
  EXPECT_EQ(t->radar, 200);
  EXPECT_FLOAT_EQ(t->nightSightFactor, 0.5f);
  EXPECT_FLOAT_EQ(t->speed, 7.5f);
  EXPECT_EQ(t->health, 300);
  EXPECT_EQ(t->apAttack, 10);
  EXPECT_EQ(t->accTotal, 1000);
  EXPECT_EQ(t->accMove, 3);
  // energy_attack is divided by ten and cut to a whole number, so 25 gives 2.
  EXPECT_EQ(t->accAttack, 2);
  EXPECT_EQ(t->buildCost.time, 60u);
  EXPECT_EQ(t->buildCost.energy, 200);
  EXPECT_EQ(t->buildCost.water, 10);
  EXPECT_EQ(t->buildCost.steel, 150);
  EXPECT_EQ(t->buildCost.highSteel, 20);
  EXPECT_EQ(t->buildCost.kind, kCategoryUnit);
  EXPECT_EQ(t->attack[1], 20);
  EXPECT_EQ(t->blastRadius[5], 6);
  EXPECT_EQ(t->rangeMax, 150);
  EXPECT_EQ(t->inaccRange, 12);
  // A thickness of -1 derives the side from armor_base. With a base of 20, the front is 5 x 20 =
  // 100, the side 4 x 20 = 80, the back 3 x 20 = 60 and the top 2 x 20 = 40.
  EXPECT_EQ(t->armorFront, 100);
  EXPECT_EQ(t->armorSide, 80);
  EXPECT_EQ(t->armorBack, 60);
  EXPECT_EQ(t->armorTop, 40);
  EXPECT_EQ(t->destructionEffect, "expl_big");
  EXPECT_EQ(t->explosion[4], 5);
  EXPECT_EQ(t->explosionRange, 44);
  EXPECT_EQ(t->cargoVolume, 20);
  EXPECT_EQ(t->upgrades.Count(), 2);  // the level-7 row does not exist
  int32_t health = 0;
  // Both level-2 health rows are kept, 300 and 500, and the look-up answers with the one written
  // first.
  ASSERT_TRUE(t->upgrades.Lookup(kParamHealth, 2, health));
  EXPECT_EQ(health, 300);
  EXPECT_EQ(t->weapons[0], -1);
  EXPECT_EQ(t->weapons[1], -1);
  EXPECT_FLOAT_EQ(t->infantryBonus, 1.5f);
  EXPECT_FLOAT_EQ(t->exterminatorBonus, 1.0f);
  EXPECT_EQ(t->stepFrames, (std::vector<int32_t>{5, 20}));
  EXPECT_EQ(t->movementSoundType, kMoveSoundStartEndMix);
  EXPECT_EQ(t->nameKey, "name_tank");
  EXPECT_EQ(t->mouseOverKey, "mo_tank");
  // Levels count from 1 and the array from 0, so the key for level 2 lands in element 1.
  EXPECT_EQ(t->upgradeInfoKeys[1], "up2_tank");
  // The set comes out in reverse: a stands before b in the file, but b comes first here.
  EXPECT_EQ(t->createUnitSet, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(t->cameraEffects, (std::vector<std::string>{"shake", "zoom"}));
  EXPECT_NE(t->flags & kTemplateLevelingDestroy, 0u);
  EXPECT_EQ(t->parent, "BHeavyWeaponFactory");
  EXPECT_EQ(t->noiseStill, 0);
  // BaseParameter answers for the armour base but gives 0 for speed and cargo space, although this
  // definition sets a speed of 7.5 and a cargo volume of 20. Those have to be read from the
  // fields.
  EXPECT_EQ(t->BaseParameter(kParamArmorBase), 20);
  EXPECT_EQ(t->BaseParameter(kParamUnitSpeed), 0);
  EXPECT_EQ(t->BaseParameter(kParamCargoSpace), 0);
}

// Each row is loaded as a template of its own, so no row sees values left by another. The check is
// a plain function pointer, so its lambda cannot capture anything.
TEST_F(UnitTemplateTest, KeywordCasesTable) {
  struct Case {
    const char* name;
    std::vector<datakit::DefNodeText> commands;
    void (*check)(const UnitTemplate& t);
  };
  // The energy_attack rows fix the rounding: 25 / 10 is cut to 2, 5 / 10 would be cut to 0 but is
  // raised to 1, and a value of 0 is ignored, so the 3 from the earlier 30 stays.
  const std::vector<Case> cases = {
      {"ea25", {DefCmd("energy_attack", Nums({25}))}, [](const UnitTemplate& t) { EXPECT_EQ(t.accAttack, 2); }},
      {"ea5", {DefCmd("energy_attack", Nums({5}))}, [](const UnitTemplate& t) { EXPECT_EQ(t.accAttack, 1); }},
      {"ea0",
       {DefCmd("energy_attack", Nums({30})), DefCmd("energy_attack", Nums({0}))},
       [](const UnitTemplate& t) { EXPECT_EQ(t.accAttack, 3); }},
      {"sel10",
       {DefCmd("sound_selection", Strs({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}))},
       [](const UnitTemplate& t) { EXPECT_EQ(t.selectionSamples.count, 8); }},
      {"move6",
       {DefCmd("sound_movement", Strs({"a", "b", "c", "d", "e", "f"}))},
       [](const UnitTemplate& t) { EXPECT_EQ(t.movementSampleCount, 4); }},
      {"tint7",
       {DefCmd("tint", Nums({1, 2, 3, 4, 5, 6, 7}))},
       [](const UnitTemplate& t) {
         // Tints are read in threes. Seven values make two colours and the seventh is dropped; 4,
         // 5, 6 become 0x040506, the first value in the highest of the three bytes.
         EXPECT_EQ(t.tintCount, 2);
         EXPECT_EQ(t.tints[1], 0x040506u);
       }},
      {"tint30",
       {DefCmd("tint", std::vector<DefValue>(30, V::Float(255)))},
       [](const UnitTemplate& t) {
         // Thirty values would make ten colours, but only eight are kept.
         EXPECT_EQ(t.tintCount, 8);
         EXPECT_EQ(t.tints[7], 0xFFFFFFu);
       }},
      {"armour",
       {DefCmd("armor_thickness", Nums({90, -1, 70, -1}))},
       [](const UnitTemplate& t) {
         // Given and derived sides can be mixed. This row has no armor_base, yet -1 still gives 80
         // and 40, the results of a base of 20.
         EXPECT_EQ(t.armorFront, 90);
         EXPECT_EQ(t.armorSide, 80);
         EXPECT_EQ(t.armorBack, 70);
         EXPECT_EQ(t.armorTop, 40);
       }},
      {"unknowntype",
       {DefCmd("unit_type", Strs({"AirUnit"})), DefCmd("unit_type", Strs({"Spaceship"}))},
       [](const UnitTemplate& t) { EXPECT_EQ(t.unitType, kAirUnit); }},
      {"movesnd",
       {DefCmd("movesnd_type", Strs({"Infantry"})), DefCmd("movesnd_type", Strs({"jet"}))},
       [](const UnitTemplate& t) { EXPECT_EQ(t.movementSoundType, kMoveSoundEngineMix); }},
      {"huge",
       {DefCmd("state_points", Nums({1e30})), DefCmd("speed", Nums({-2}))},
       [](const UnitTemplate& t) {
         // A number too large for the field is held at the 32-bit maximum, while a negative speed
         // is taken as written.
         EXPECT_EQ(t.health, 2147483647);
         EXPECT_FLOAT_EQ(t.speed, -2.0f);
       }},
      {"tree",
       {DefCmd("base_tree", {V::Float(1), V::Float(2), V::Float(3), V::Float(4), V::Float(5), V::Float(6),
                             V::Str("bark"), V::Str("bark_s"), V::Float(0.3), V::Float(0.2), V::Float(0)})},
       [](const UnitTemplate& t) {
         EXPECT_FLOAT_EQ(t.treeBase0, 1.0f);
         EXPECT_FLOAT_EQ(t.treeBase[4], 6.0f);
         EXPECT_FLOAT_EQ(t.windSway, 0.3f);
         for (int i = 0; i < kTreeFactorCount; ++i) {
           // A spread of 0.2 puts each factor somewhere from 0.8 to 1.2, so only the range can be
           // checked. The second array's spread of 0 gives exactly 1.
           EXPECT_GE(t.treeFactorsA[i], 0.8f);
           EXPECT_LE(t.treeFactorsA[i], 1.2f);
           EXPECT_FLOAT_EQ(t.treeFactorsB[i], 1.0f);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitTemplate* t = Unit(c.name, c.commands);
    ASSERT_EQ(FindUnitTemplate(c.name, false), t);
    c.check(*t);
  }
}

TEST_F(UnitTemplateTest, LoadStatesGoFromNotParsedToParametersToLoaded) {
  UnitTemplate* t = Unit("tank", {DefCmd("state_points", Nums({250}))});
  EXPECT_EQ(t->loadState, kTemplateNotParsed);
  EXPECT_EQ(t->typeCode, 0);
  EXPECT_EQ(GetTypeCodeByTemplateName("tank"), 0);  // a look-up by name does not parse
  ASSERT_EQ(FindUnitTemplate("tank", false), t);
  EXPECT_EQ(t->loadState, kTemplateParametersOnly);
  // Parameters only: a second look-up without resources does not read the file again.
  data_.File("data\\units\\tank\\def", "broken {");
  // The file now holds text that cannot be parsed, so reading it again would make this look-up
  // fail.
  EXPECT_EQ(FindUnitTemplate("tank", false), t);
  EXPECT_EQ(t->loadState, kTemplateParametersOnly);
  // A valid file is needed again, since asking for resources does parse it. The new 999 shows
  // whether the keywords are applied a second time.
  data_.Template("data\\units\\tank", "UnitNashorn", {DefCmd("state_points", Nums({999}))});
  EXPECT_EQ(FindUnitTemplate("tank", true), t);
  EXPECT_EQ(t->loadState, kTemplateLoaded);
  EXPECT_EQ(t->health, 250);  // the reparse for resources applies no keywords
  // Unloading returns -1 when nothing is parsed. It puts the template back to not parsed, so the
  // next look-up applies the keywords afresh and the health becomes 999.
  EXPECT_EQ(t->Unload(), 0);
  EXPECT_EQ(t->loadState, kTemplateNotParsed);
  EXPECT_EQ(t->Unload(), -1);
  EXPECT_EQ(FindUnitTemplate("tank", true), t);
  EXPECT_EQ(t->health, 999);
  EXPECT_EQ(t->loadState, kTemplateLoaded);
}

TEST_F(UnitTemplateTest, HeaderErrorsFailTheTemplateForGood) {
  data_.File("data\\units\\upper\\def", "object upper OF UnitNashorn { }\n");
  UnitTemplate* upper = AddTemplate(kCategoryUnit, "upper", "data\\units\\upper");
  data_.File("data\\units\\noclass\\def", "object noclass of UnitSpaceship { }\n");
  AddTemplate(kCategoryUnit, "noclass", "data\\units\\noclass");
  data_.File("data\\units\\two\\def", "object two of UnitNashorn { }\nobject two of UnitNashorn { }\n");
  AddTemplate(kCategoryUnit, "two", "data\\units\\two");
  data_.File("data\\units\\broken\\def", "object broken of UnitNashorn { sight 1 2 \n");
  AddTemplate(kCategoryUnit, "broken", "data\\units\\broken");
  data_.File("data\\units\\wrongkw\\def", "object wrongkw of UnitNashorn { speed \"fast\"; }\n");
  AddTemplate(kCategoryUnit, "wrongkw", "data\\units\\wrongkw");
  AddTemplate(kCategoryUnit, "missing", "data\\units\\missing");
  // A name that differs from the directory is logged but does not stop the load. The class name is
  // kept as written and still resolves, whatever its case.
  data_.File("data\\units\\renamed\\def", "object othername of unitnashorn { state_points 5; }\n");
  UnitTemplate* renamed = AddTemplate(kCategoryUnit, "renamed", "data\\units\\renamed");

  for (const char* name : {"upper", "noclass", "two", "broken", "wrongkw", "missing"}) {
    EXPECT_EQ(FindUnitTemplate(name, true), nullptr) << name;
    // The repeated look-up has to answer null from the failed state alone, without logging again;
    // the end of the test counts on it.
    EXPECT_EQ(FindUnitTemplate(name, true), nullptr) << name;
  }
  EXPECT_EQ(upper->loadState, kTemplateFailed);
  ASSERT_EQ(FindUnitTemplate("renamed", false), renamed);
  EXPECT_EQ(renamed->health, 5);
  EXPECT_EQ(renamed->className, "unitnashorn");
  EXPECT_EQ(renamed->typeCode, kTypeNashorn);

  std::string log = data_.Log("log.log");
  // Line and column count from 1: "object upper " takes 13 characters, so OF starts at column 14.
  // The class name in the next message starts at 19 in the same way.
  EXPECT_NE(log.find("1:14 Missing 'of' keyword\n"), std::string::npos) << log;
  EXPECT_NE(log.find("1:19 class 'UnitSpaceship' not found\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Invalid block count: 2\n"), std::string::npos);
  EXPECT_NE(log.find("Syntax error: data\\units\\broken\\def "), std::string::npos);
  EXPECT_NE(log.find("Syntax error: data\\units\\missing\\def "), std::string::npos);
  EXPECT_NE(log.find("ERROR: directory name and def file unit name doesn't match\n"), std::string::npos);
  // Each failure is reported once: a failed template is never read again.
  size_t first = log.find("Missing 'of' keyword");
  EXPECT_EQ(log.find("Missing 'of' keyword", first + 1), std::string::npos);
}

TEST_F(UnitTemplateTest, FlagsByTypeCodeAndFootprint) {
  auto building = [this](const char* name, const char* className, int extent) {
    std::string folder = std::string("data\\buildings\\") + name;
    data_.Template(folder, className);
    // The picture must exist before the look-up, which reads it along with the parameters. Columns
    // run from 2 to 2 + extent and the width is the difference, so an extent of 13 gives a width
    // of 13; 0 writes no picture.
    if (extent > 0) datakit::WriteFootprint(data_.root(), folder, datakit::RectFootprint(32, 2, 2, 2 + extent, 4, 8, false));
    AddTemplate(kCategoryBuilding, name, folder);
    return FindUnitTemplate(name, false);
  };
  UnitTemplate* dummy = building("dummy", "BDummyBuilding", 0);
  UnitTemplate* windmill = building("windmill", "BWindmill", 12);
  UnitTemplate* wall = building("wall", "BWallSegment", 13);
  UnitTemplate* tube = building("tube", "BTubeCenter", 0);
  ASSERT_TRUE(dummy && windmill && wall && tube);
  // The mask 0xF8 keeps bits 3 to 7, so flags in other bits cannot disturb the comparison.
  EXPECT_EQ(dummy->flags & 0xF8u, kTemplateTubesNet | kTemplateEnergyNet);
  // The windmill's width of 12 does not bring the large-footprint flag; the wall's 13 does.
  EXPECT_EQ(windmill->flags & 0xF8u, kTemplateBuildingKind | kTemplateEnergyNet);
  EXPECT_EQ(wall->flags & 0xF8u, kTemplateBuildingKind | kTemplateLargeFootprint);
  EXPECT_EQ(tube->flags & 0xF8u, static_cast<uint32_t>(kTemplateBuildingKind));
  EXPECT_EQ(wall->footprint->width, 13);
  EXPECT_EQ(wall->unitType, kStaticUnit);

  UnitTemplate* unit = Unit("bigtank", {});
  datakit::WriteFootprint(data_.root(), "data\\units\\bigtank", datakit::RectFootprint(32, 0, 0, 20, 20, 8, false));
  ASSERT_EQ(FindUnitTemplate("bigtank", false), unit);
  // Even a footprint of 20 by 20 sets none of these flags on a unit.
  EXPECT_EQ(unit->flags & 0xF8u, 0u);
  data_.Template("data\\objects\\pine", "BaseTree");
  UnitTemplate* tree = AddTemplate(kCategoryObject, "pine", "data\\objects\\pine");
  ASSERT_EQ(FindUnitTemplate("pine", false), tree);
  // The tree has no picture at all, so its large-footprint flag cannot come from a measured width.
  EXPECT_NE(tree->flags & kTemplateLargeFootprint, 0u);
  EXPECT_EQ(tree->unitType, kStaticUnit);
}

TEST_F(UnitTemplateTest, LookupsAcrossCategories) {
  data_.Template("data\\buildings\\thing", "BDummyBuilding");
  data_.Template("data\\units\\thing", "UnitNashorn");
  UnitTemplate* asUnit = AddTemplate(kCategoryUnit, "Thing", "data\\units\\thing");
  UnitTemplate* asBuilding = AddTemplate(kCategoryBuilding, "THING", "data\\buildings\\thing");
  EXPECT_EQ(asUnit->name, "thing");
  // The unit was added first, yet the building is found: the category decides, not the order of
  // adding. Names are stored in lower case and compared without regard to case.
  EXPECT_EQ(FindUnitTemplate("tHiNg", false), asBuilding);
  EXPECT_EQ(FindUnitTemplate("nothing", false), nullptr);
  // The building has its type code because the look-up above parsed it. Searching by code parses
  // nothing, so a template cannot be found this way until it has been parsed.
  EXPECT_EQ(FindTemplateByTypeCode(kTypeDummyBuilding), asBuilding);
  EXPECT_EQ(FindTemplateByTypeCode(kTypeNashorn), nullptr);  // never parsed
}

}  // namespace
}  // namespace kvz
