// The demo folder's transports read the way the game reads them: the carrier and the two
// harbours load from the archive with their models, and the models carry the exit nodes the
// cargo leaves at.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/cargo_models.h"
#include "entities/data_folder.h"
#include "entities/entity_world.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"

namespace kvz {
namespace {

TEST(CargoTemplatesTest, TransportsAndHarboursLoadWithTheirExitNodes) {
  test::DataFolder data;
  test::EntityWorld world;
  datakit::ArchiveWriter archive;
  for (const datakit::GameFile& file : datakit::CargoTemplateFiles()) {
    ASSERT_TRUE(archive.AddFileBest(file.path, file.bytes)) << file.path;
  }
  std::filesystem::create_directories(data.root() + "/data");
  std::string error;
  ASSERT_TRUE(archive.Write(data.root() + "/data/system.fs", &error)) << error;
  FileSystem().UnmountAll();
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  ASSERT_EQ(Prepare(), 0);

  struct Case {
    const char* name;
    int32_t typeCode;
    int32_t cargoSpace;
    bool unitPos01;
    bool waterPos;
  };
  const Case cases[] = {{"demotransport", kTypeTrogos, 60, true, false},
                        {"demoharbor", kTypeHarbor, 60, false, true},
                        {"demoharbordry", kTypeHarbor, 60, false, false}};
  for (const Case& c : cases) {
    UnitTemplate* t = FindUnitTemplate(c.name, true);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->typeCode, c.typeCode) << c.name;
    EXPECT_EQ(t->cargoSpace, c.cargoSpace) << c.name;
    ASSERT_FALSE(t->stateAnimations.empty()) << c.name;
    const ConstAnim* model = t->stateAnimations.front();
    ASSERT_NE(model, nullptr) << c.name;
    EXPECT_GE(model->find_node("_UnitPos"), 0) << c.name;
    EXPECT_EQ(model->find_node("_UnitPos01") >= 0, c.unitPos01) << c.name;
    EXPECT_EQ(model->find_node("_waterpos") >= 0, c.waterPos) << c.name;
  }
  // The ship fits into the harbours.
  UnitTemplate* ship = FindUnitTemplate("demoboat", true);
  ASSERT_NE(ship, nullptr);
  EXPECT_LE(ship->cargoVolume, 120);
  EXPECT_EQ(ship->unitType, kWaterUnit);
  ConstAnim::release(ConstAnim::kMission);
  ConstAnim::release(ConstAnim::kPermanent);
  ConstMesh::release_mission();
  ConstMesh::release_permanent();
  FileSystem().UnmountAll();
}

}  // namespace
}  // namespace kvz
