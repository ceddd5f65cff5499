// The entity framework end to end on the generated template set: an entity of every class of the
// class table is created from its template, updated by the entity pass, saved and loaded again,
// found by its id and deleted without leaving a reference behind.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "base/def_reader.h"
#include "entities/data_folder.h"
#include "entities/entity_world.h"
#include "entities/object_block.h"
#include "entities/tai_unit_list.h"

namespace kvz {
namespace {

class EveryClassTest : public ::testing::Test {
 protected:
  test::DataFolder data_;
  test::EntityWorld world_;
};

TEST_F(EveryClassTest, CreatedUpdatedSavedLoadedFoundAndDeleted) {
  ASSERT_EQ(datakit::WriteDemoTemplates(data_.root()), 80);
  ASSERT_EQ(Prepare(), 0);
  LoadStepSoundSets();

  std::set<int32_t> classes;
  int created = 0;
  TAIUnitList all(false);
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      Entity* entity = test::EntityWorld::Spawn(t->name, 1, 64 * created++, 100);
      ASSERT_NE(entity, nullptr) << t->name;
      EXPECT_EQ(entity->unitTemplate, t);
      EXPECT_EQ(t->loadState, kTemplateLoaded);
      classes.insert(GetTypeCodeByClassName(t->className));
      all.add(entity);
    }
  }
  ASSERT_EQ(classes.size(), 80u);
  for (int frame = 1; frame <= 3; ++frame) RunEntityPass(static_cast<float>(frame));
  // Explosions without a model end on their first update.
  int alive = 0;
  for (uint16_t i = 0; i < all.count(); ++i) alive += all.get(i) != nullptr;
  EXPECT_EQ(alive, 79);

  // Save every living entity, load the file as a second set, and compare.
  std::string file;
  for (uint16_t i = 0; i < all.count(); ++i) {
    if (Entity* e = all.get(i)) e->WriteObjectBlock(&file);
  }
  DefReader reader;
  reader.SetObjectGrammar();
  ASSERT_EQ(reader.LoadText(file), 0) << reader.GetErrorText();
  ASSERT_EQ(reader.Validate(), 0) << reader.GetErrorText();
  EXPECT_EQ(reader.GetBlockCount(), 78);  // the tube centre writes no block
  std::vector<Entity*> loaded;
  for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
    Entity* e = LoadObjectBlock(*reader.GetBlock(b), 2, false);
    ASSERT_NE(e, nullptr);
    loaded.push_back(e);
  }
  std::string again;
  for (Entity* e : loaded) e->WriteObjectBlock(&again);
  auto bodies = [](const std::string& text) {
    std::string out;
    size_t at = 0;
    while ((at = text.find('\n', at)) != std::string::npos) {
      size_t end = text.find("object2", at);
      out += text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (end == std::string::npos) break;
      at = text.find('\n', end);
    }
    return out;
  };
  EXPECT_EQ(bodies(again), bodies(file));

  // Delete everything of player 1 through the pass: no list or id reaches them afterwards.
  std::vector<std::pair<EntityID, int32_t>> deleted;  // id and type code
  for (uint16_t i = 0; i < all.count(); ++i) {
    if (Entity* e = all.get(i)) {
      deleted.emplace_back(e->Id(), e->TypeCode());
      e->Destroy(-1.0f);
    }
  }
  // Dead, they are still registered until the pass deletes them.
  for (const auto& [id, type] : deleted) EXPECT_NE(GetEntityTable().FindRegisteredEntity(id), nullptr);
  RunEntityPass(4.0f);
  for (const auto& [id, type] : deleted) {
    // The economy headquarters leaves its list but stays registered until the mission ends.
    EXPECT_EQ(GetEntityTable().FindRegisteredEntity(id) != nullptr, type == kTypeHQEconomyMode) << std::hex << id;
  }
  for (Entity* e = GetGameState().Player(1)->entityList; e; e = e->nextOfOwner) {
    // Only the economy headquarters is kept (out of its list) until the mission ends.
    ADD_FAILURE() << "left in the list: " << e->TemplateName();
  }
  for (Entity* e : loaded) EXPECT_EQ(GetGameServer().FindEntity(e->Id()), e);
}

}  // namespace
}  // namespace kvz
