// Services for the mission fuzz targets: a renderer that loads no texture and never pumps the
// loading screen (which would run a game tick), and sound services that play nothing.
#pragma once

#include "render/render_device.h"
#include "sound/sound_services.h"
#include "support/null_sound.h"
#include "ui/screens/game_renderer.h"

namespace kvz::fuzz {

class QuietRenderer final : public RenderDevice, public GameScreens {
 public:
  int crTGet(const char*, const char*, uint32_t) override { return -1; }
  void UpdateLoadingScreen() override {}
  void SetLoadingProgress(float, const char*) override {}
  void AddLoadingProgress(float, const char*) override {}
};

// Installs them once for the life of the fuzz program.
inline void InstallQuietServices() {
  static QuietRenderer renderer;
  static test::NullSound sound;
  InstallRenderer(&renderer);
  InstallScreenService(&renderer);
  InstallSound(&sound);
}

}  // namespace kvz::fuzz
