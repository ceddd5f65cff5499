// What the offscreen OpenGL tests of the menu screens share: the device (the test skipped where
// no context can be made), the window manager, the menu and normal fonts written into the game
// folder and loaded, and everything put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "game/game_state.h"
#include "render/font.h"
#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "support/null_sound.h"
#include "support/temp_dir.h"
#include "ui/window_manager.h"

namespace kvz::test {

// DejaVu where it is installed (as the demo has it), else the fixed-width face.
inline datakit::FontFace GlTestFace(const char* file, int em) {
  datakit::FontFace face;
  const std::string path = datakit::DejaVuFontFile(file);
  if (!path.empty() && datakit::RasteriseFace(path, em, 32, 224, face, nullptr)) return face;
  return datakit::FixedWidthFace(32, 224, em + em / 4, em * 3 / 4);
}

class UiGlTest : public ::testing::Test {
 protected:
  // A fresh context, game state and texts, the device of width x height, the null sound and an
  // empty window manager. The test is skipped (check IsSkipped) where no device can be made.
  void StartGl(int width, int height) {
    crResetContext();
    FileSystem().UnmountAll();
    ResetGameState();
    ResetTexts();
    std::string error;
    backend_ = CreateGlDevice(width, height, error);
    if (!backend_) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << error;
    InstallSound(&sound_);
    ResetWindowManager();
  }
  // The font tables, and the menu font (DejaVu Sans Bold 16) and the normal one (DejaVu Sans of
  // `normalEm`) written into the game folder and loaded into their slots.
  void LoadUiFonts(int normalEm) {
    crInitFontTables();
    ResetFonts();
    ASSERT_EQ(FontInit(), 0);
    for (const auto& [name, file, em] : {std::tuple{"menufont", "DejaVuSans-Bold.ttf", 16},
                                         std::tuple{"normal", "DejaVuSans.ttf", normalEm}}) {
      for (const auto& f : datakit::FontGameFiles("data\\layout\\fonts", name, GlTestFace(file, em), false)) {
        ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
      }
    }
    ASSERT_EQ(FontLoad(kFontSlotMenu, "data\\layout\\fonts", "menufont", 5, 256), 0);
    ASSERT_EQ(FontLoad(kFontSlotNormal, "data\\layout\\fonts", "normal", 5, 256), 0);
  }
  void TearDown() override {
    ResetWindowManager();
    ResetFonts();
    InstallSound(nullptr);
    crResetContext();
    platform::gfx::ResetCurrentBackend();
    FileSystem().UnmountAll();
    ResetTexts();
    ResetGameState();
  }

  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  std::shared_ptr<platform::gfx::Backend> backend_;
  NullSound sound_;
};

}  // namespace kvz::test
