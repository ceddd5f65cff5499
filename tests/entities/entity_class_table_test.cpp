// Tests of the class table and factory, the default movement kinds, the template look-ups by
// type code and build action, and the technology ids.
#include "entities/entity_class_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "buildings/building_base.h"
#include "entities/data_folder.h"
#include "entities/entity_world.h"
#include "entities/static_objects.h"
#include "entities/technology.h"
#include "units/classes/unit_mine.h"
#include "units/unit_base.h"

namespace kvz {
namespace {

// GoogleTest constructs a new fixture for every test, so templates and hooks are set up inside
// each test body and not shared through members.
class EntityClassTableTest : public ::testing::Test {
 protected:
  test::EntityWorld world_;
};

TEST_F(EntityClassTableTest, EveryClassIsBuiltByItsNameInAnyCase) {
  int32_t count = 0;
  const EntityClassInfo* classes = EntityClasses(count);
  ASSERT_EQ(count, 80);
  // Sets drop repeats, so the size checks after the loop reach 80 only if no two rows share a
  // class id or a type code.
  std::set<int32_t> ids;
  std::set<int32_t> codes;
  for (int32_t i = 0; i < count; ++i) {
    const EntityClassInfo& info = classes[i];
    ids.insert(info.classId);
    codes.insert(info.typeCode);
    // The factory and the type code look-up get the upper-cased copy, which proves that they
    // ignore case; IsEntityClassName gets the table's own spelling.
    std::string upper = info.name;
    for (char& c : upper) c = platform::ToUpperAscii(c);
    std::unique_ptr<Entity> entity(CreateEntityByClassName(upper));
    ASSERT_NE(entity, nullptr) << info.name;
    EXPECT_TRUE(IsEntityClassName(info.name));
    EXPECT_EQ(GetTypeCodeByClassName(upper), info.typeCode);
    // Compares addresses: the look-up must return the table's own row, not an equal one.
    EXPECT_EQ(EntityClassById(info.classId), &info);
    // The class id alone tells the group: units lie below kBuildingClassBase, buildings from there
    // up to kObjectClassBase, other objects above. UnitAlligator has 0, BIronOreMine 128 and
    // GeneralHelper 256.
    bool unit = info.classId < kBuildingClassBase;
    bool building = info.classId >= kBuildingClassBase && info.classId < kObjectClassBase;
    // These two have ids in the unit range but are exempt from both the UnitBase cast and the
    // active flag; UnitCreator, for one, is built as a LightEntity.
    if (unit && info.typeCode != kTypeCreator && info.typeCode != kTypeRocket) {
      EXPECT_NE(dynamic_cast<UnitBase*>(entity.get()), nullptr) << info.name;
      EXPECT_NE(entity->state->flags & kStateActive, 0u) << info.name;
    }
    if (building) {
      EXPECT_NE(dynamic_cast<BuildingBase*>(entity.get()), nullptr) << info.name;
      EXPECT_EQ(entity->state->flags & kStateMapObject, 0u);
    }
  }
  EXPECT_EQ(ids.size(), 80u);
  EXPECT_EQ(codes.size(), 80u);
  // Ids have gaps between the groups: 47 follows unitmine's 46 and 155 follows BDummyBuilding's
  // 154, and both must give null, not a neighbouring row.
  EXPECT_EQ(EntityClassById(47), nullptr);
  EXPECT_EQ(EntityClassById(155), nullptr);
  EXPECT_EQ(CreateEntityByClassName("UnitSpaceship"), nullptr);
  EXPECT_EQ(GetTypeCodeByClassName("UnitSpaceship"), 0);
  EXPECT_FALSE(IsEntityClassName(""));
}

TEST_F(EntityClassTableTest, ClassIdsTypeCodesAndBases) {
  struct Case {
    const char* name;
    int32_t classId;
    int32_t typeCode;
    int32_t moveKind;
  };
  // Type codes can't be computed from class ids. UnitScrap goes from 45 to 46, but unitmine goes
  // from 46 to 80, and BTubeCenter from 152 to 72 while the next id, 153, has 79.
  const Case cases[] = {
      {"UnitAlligator", 0, 1, 5},   {"UnitCreator", 9, 10, 0},        {"UnitOrca", 26, 27, 6},
      {"UnitRanger", 30, 31, 2},    {"UnitScrap", 45, 46, 10},        {"unitmine", 46, 80, 1},
      {"BIronOreMine", 128, 48, 10}, {"BTubeCenter", 152, 72, 10},    {"BERPMilitary", 153, 79, 10},
      {"BDummyBuilding", 154, 81, 10}, {"GeneralHelper", 256, 73, 10}, {"BaseTree", 261, 78, 10},
  };
  for (const Case& c : cases) {
    const EntityClassInfo* info = FindEntityClass(c.name);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(info->classId, c.classId) << c.name;
    EXPECT_EQ(info->typeCode, c.typeCode) << c.name;
    EXPECT_EQ(GetDefaultMoveType(c.typeCode), c.moveKind) << c.name;
  }
  // The look-up must accept any integer: negative and far too large codes get 10, the same kind as
  // the building codes 48 and 81.
  for (int32_t code : {0, 47, 48, 81, -5, 1000}) EXPECT_EQ(GetDefaultMoveType(code), 10) << code;
  std::unique_ptr<Entity> mine(CreateEntityByClassName("UNITMINE"));
  EXPECT_NE(dynamic_cast<UnitMine*>(mine.get()), nullptr);
  EXPECT_NE(dynamic_cast<LandUnit*>(mine.get()), nullptr);
  std::unique_ptr<Entity> drone(CreateEntityByClassName("UnitCreator"));
  EXPECT_NE(dynamic_cast<LightEntity*>(drone.get()), nullptr);
  EXPECT_EQ(drone->state->GridMode(), 1);
  EXPECT_FALSE(drone->IsSelectable());
}

TEST_F(EntityClassTableTest, TemplateLookupsByBuildActionSkipXodom2) {
  // xodom2 is registered first and alone, so the null result shows that it is skipped even when
  // nothing else has the action. Once xodom shares the action, it is found although it came
  // second.
  UnitTemplate* xodom2 = test::EntityWorld::Template("xodom2", "UnitXodom", kCategoryUnit);
  xodom2->buildActionId = 0x2000100;
  EXPECT_EQ(FindTemplateByBuildAction(0x2000100, kCategoryUnit), nullptr);
  UnitTemplate* xodom = test::EntityWorld::Template("xodom", "UnitXodom", kCategoryUnit);
  xodom->buildActionId = 0x2000100;
  EXPECT_EQ(FindTemplateByBuildAction(0x2000100, kCategoryUnit), xodom);
  EXPECT_EQ(FindTemplateByBuildAction(0x2000100, kCategoryBuilding), nullptr);
  EXPECT_EQ(GetTypeCodeByTemplateName("XODOM"), kTypeXodom);
  // Without the buildActionId hook there is no action to report, so this check has to run before
  // the hook is set below.
  EXPECT_EQ(GetBuildActionId(kTypeXodom), kNoBuildAction);
  test::EntityWorld::Objects().buildActionId = [](int32_t code) { return 0x2000000 + code; };
  EXPECT_EQ(GetBuildActionId(kTypeXodom), 0x2000000 + kTypeXodom);
}

TEST_F(EntityClassTableTest, TechnologyIds) {
  struct Case {
    const char* name;
    int32_t id;
  };
  // A space counts: "radarjammer" gives 0x2000095, but "Radar Jammer" gives 0x20000a0, an id for
  // which the next test finds no template.
  const Case cases[] = {{"radarjammer", 0x2000095},   {"Radar Jammer", 0x20000a0}, {"Accumulator", 0x2000080},
                        {"WINDPOWER", 0x200009f},     {"SniperRifle", 0x20000bb},  {"", 0x20000a0}};
  for (const Case& c : cases) EXPECT_EQ(GetTechnologyId(c.name), c.id) << c.name;
}

TEST_F(EntityClassTableTest, TechnologyTemplatesAreParsedOnDemand) {
  test::DataFolder data;
  data.Template("data\\technologies\\SniperRifle", "Technology");
  // Registers only the name and folder; the look-up by id below does the parsing, so the
  // template's file must be written before it. The result carries the lower-cased name and has
  // just its parameters loaded.
  AddTemplate(kCategoryTechnology, "SniperRifle", "data\\technologies\\SniperRifle");
  UnitTemplate* sniper = FindTechnologyTemplate(0x20000bb);
  ASSERT_NE(sniper, nullptr);
  EXPECT_EQ(sniper->name, "sniperrifle");
  EXPECT_EQ(sniper->loadState, kTemplateParametersOnly);
  EXPECT_EQ(FindTechnologyTemplate(0x20000a0), nullptr);
  EXPECT_EQ(FindTechnologyTemplate(0x20000a1), nullptr);
  EXPECT_EQ(FindTechnologyTemplate(0x2000095), nullptr);  // no template for it
}

}  // namespace
}  // namespace kvz
