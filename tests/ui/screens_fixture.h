// What the screen tests share: a renderer on the recording back end at 800 x 600 with the
// fixed-width face in font slots 0 and 3, a fake tick count driving the frame clocks, the real
// window manager started afresh, a silent interface service for what lower layers ask,
// recording sound, and layout scenes written by the data writers whose camera stands at
// x = frame number, so the frame a screen drew can be read from the camera.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_database.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "datakit/model_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/render_device.h"
#include "render/font.h"
#include "render/renderer_fixture.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/screens/screens.h"
#include "ui/ui_services.h"
#include "ui/window_manager.h"

namespace kvz::test {

class ScreenSound : public NullSound {
 public:
  std::vector<std::string> calls;
  bool videoPlaying = true;
  void PlayMusic(const char* name, float fade, bool loop) override {
    calls.push_back(std::string("PlayMusic ") + name + " " + std::to_string(fade) + (loop ? " loop" : ""));
  }
  void UpdateEnvironment(float x, float y, float dx, float dy) override { Listener("UpdateEnvironment", x, y, dx, dy); }
  void UpdateRandomSounds(float x, float y, float dx, float dy) override { Listener("UpdateRandomSounds", x, y, dx, dy); }
  void UpdatePositionalEffects(float x, float y, float dx, float dy) override {
    Listener("UpdatePositionalEffects", x, y, dx, dy);
  }
  void UpdateEmitterSounds(float x, float y, float dx, float dy) override { Listener("UpdateEmitterSounds", x, y, dx, dy); }
  void UpdateIsleRandomSounds(float x, float y) override { Listener("UpdateIsleRandomSounds", x, y, 0, 0); }
  bool VideoUpdate() override {
    calls.push_back("VideoUpdate");
    return videoPlaying;
  }

 private:
  void Listener(const char* name, float x, float y, float dx, float dy) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %.2f %.2f %.3f %.3f", name, x, y, dx, dy);
    calls.push_back(text);
  }
};

// The program-wide state the screens read, started afresh for a test and put back after it: a
// fake tick count, the game state, frame clocks, screens and texts, the window manager, a silent
// interface service and recording sound, mesh materials finding their textures in the texture table, and a face in font slots
// 0 and 3. The renderer's device must exist before Start.
class ScreenWorld {
 public:
  void Start(const std::string& root, const datakit::FontFace& face) {
    platform::SetTickCountSource([this] { return tick; });
    ResetGameState();
    ResetFrameState();
    ResetScreens();
    ResetTexts();
    ResetWindowManager();
    InstallUi(&ui);
    InstallSound(&sound);
    SetMeshTextureSource(&TextureTableSource());
    ResetFonts();
    ASSERT_EQ(FontInit(), 0);
    for (const auto& f : datakit::FontGameFiles("data\\layout\\fonts", "face", face, true)) {
      ASSERT_TRUE(datakit::WriteGameFile(root, f.path, f.bytes));
    }
    ASSERT_EQ(FontLoad(0, "data\\layout\\fonts", "face", 5, 256), 0);
    ASSERT_EQ(FontLoad(3, "data\\layout\\fonts", "face", 5, 256), 0);
    GetFrameState().StartRealClock(0.0f);
  }
  void Stop() {
    ResetFonts();
    ConstAnim::release_permanent();
    ConstMesh::release_permanent();
    ResetScreens();
    ResetGameState();
    ResetFrameState();
    ResetTexts();
    ResetWindowManager();
    InstallUi(nullptr);
    InstallSound(nullptr);
    SetMeshTextureSource(nullptr);
    platform::SetTickCountSource({});
  }
  // The tick count and the frame's clocks at `ms` milliseconds after the start.
  void At(uint32_t ms) {
    tick = ms;
    GetFrameState().UpdateFrameClocks();
  }

  uint32_t tick = 0;
  NullUi ui;
  ScreenSound sound;
};

class ScreensTest : public RendererTest {
 protected:
  static constexpr int kW = 800;
  static constexpr int kH = 600;

  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(kW, kH);
    world_.Start(dir_.path(), datakit::FixedWidthFace(32, 224, 16, 8));
    ClearLog();
  }
  void TearDown() override {
    world_.Stop();
    RendererTest::TearDown();
  }

  void At(uint32_t ms) { world_.At(ms); }

  // A scene of `frames` frames in data\layout\<name>: the camera at (frame, 0, -10) looking at
  // (frame, 0, 0), the light at `light`, and one box "block" (ambient and diffuse as given).
  ConstAnim* Scene(const std::string& name, int frames, Vector3 light = {0, 0, -5}, ArgbColor ambient = 0xFF404040u,
                   ArgbColor diffuse = 0xFF808080u) {
    const std::string folder = "data\\layout\\" + name;
    datakit::ModelBuilder b = datakit::LayoutSceneBuilder(frames, {0, 0, -10}, {0, 0, 0}, light);
    MeshMaterial material = datakit::SimpleMaterial("block");
    material.ambient = ambient;
    material.diffuse = diffuse;
    b.AddMesh("block", datakit::kLayoutRoot, datakit::BoxMesh({-1, -1, -1}, {1, 1, 1}, material),
              datakit::TranslationMatrix(0, 0, 0));
    for (int f = 0; f < frames; ++f) {
      const float x = static_cast<float>(f);
      b.SetKey(datakit::kLayoutCamera, f, datakit::TranslationMatrix(x, 0, -10));
      b.SetKey(datakit::kLayoutCameraTarget, f, datakit::TranslationMatrix(x, 0, 0));
    }
    EXPECT_TRUE(datakit::WriteGameFiles(dir_.path(), b.Files(folder, name + ".ani")));
    ConstAnim* scene = ConstAnim::get_permanent(folder.c_str(), (name + ".ani").c_str());
    EXPECT_NE(scene, nullptr);
    return scene;
  }

  // The frame a screen drew last, read from the camera of its view.
  int CameraFrame() const { return static_cast<int>(std::lround(Cr().eye.x)); }

  // The scene draws (indexed triangle lists of the layout scenes) recorded since the last clear.
  std::vector<const platform::gfx::Call*> SceneDraws() { return Log().Find("DrawIndexedPrimitive"); }

  ScreenWorld world_;

  ScreenSound& sound_ = world_.sound;
};

}  // namespace kvz::test
