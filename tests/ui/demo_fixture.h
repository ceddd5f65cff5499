// What the tests of the demo folder share: a fresh folder written by mkdemo in the interface
// fixture's game folder, its archive mounted, and the meshes' textures taken from the renderer's
// table as the game takes them.
#pragma once

#include <cstdlib>
#include <string>

#include "base/packed_file_system.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/render_device.h"
#include "ui_fixture.h"
#include "support/build_paths.h"

namespace kvz::test {

class DemoFolderTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    const std::string command = std::string(kvz::test::kBinaryDir) + "/mkdemo " + dir_.path() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
    SetMeshTextureSource(&TextureTableSource());
  }
  void TearDown() override {
    SetMeshTextureSource(nullptr);
    ConstAnim::release(ConstAnim::kMission);
    ConstAnim::release(ConstAnim::kPermanent);
    ConstMesh::release(ConstMesh::kMission);
    ConstMesh::release(ConstMesh::kPermanent);
    UiTest::TearDown();
  }
};

}  // namespace kvz::test
