// The generated template set read the way the game reads the demo folder: templates, footprints,
// weapon and sounds from the packed archive, voice lists from loose files on disk.
#include <gtest/gtest.h>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "entities/data_folder.h"
#include "entities/entity_world.h"
#include "entities/unit_projection.h"

namespace kvz {
namespace {

TEST(DemoTemplatesTest, EveryTemplateLoadsFromTheArchive) {
  test::DataFolder data;
  test::EntityWorld world;
  datakit::ArchiveWriter archive;
  for (const datakit::GameFile& file : datakit::DemoTemplateFiles()) {
    ASSERT_TRUE(archive.AddFileBest(file.path, file.bytes)) << file.path;
  }
  for (const datakit::GameFile& file : datakit::DemoVoiceListFiles()) data.File(file.path, file.bytes);
  std::string error;
  ASSERT_TRUE(archive.Write(data.root() + "/data/system.fs", &error)) << error;
  FileSystem().UnmountAll();
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);

  ASSERT_EQ(Prepare(), 0);
  int templates = 0;
  for (int32_t category = 0; category < kTemplateCategoryCount; ++category) {
    for (UnitTemplate* t = TemplateListHead(category); t; t = t->next) {
      ++templates;
      ASSERT_EQ(FindUnitTemplate(t->name, true), t) << t->name;
      EXPECT_GT(t->footprint->get_size(), 0) << t->name;
    }
  }
  EXPECT_EQ(templates, datakit::DemoTemplateCount());
  EXPECT_GE(Weapons().FindWeapon("cannon"), 0);
  UnitTemplate* nashorn = FindUnitTemplate("nashorn", false);
  ASSERT_NE(nashorn, nullptr);
  EXPECT_EQ(nashorn->weapons[0], Weapons().FindWeapon("cannon"));
  EXPECT_GE(nashorn->voiceLists[10], 0);  // selection01, a loose file
  EXPECT_EQ(nashorn->footprint->width, 7);
  FileSystem().UnmountAll();
}

}  // namespace
}  // namespace kvz
