// What the tests of the mission files and saves share: a temporary game folder with the log
// channels, a fresh game state with its player table, a renderer that records texture loads and
// loading progress, sound services that record the ambience they are given, and an interface
// that records its game messages and slot names.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datakit/mission_writer.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/editor_state.h"
#include "mission/goal_list.h"
#include "mission/mission_def_file.h"
#include "mission/mission_services.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/render_device.h"
#include "render/render_services.h"
#include "support/log_capture.h"
#include "support/null_services.h"
#include "support/null_sound.h"
#include "ui/screens/game_renderer.h"
#include "ui/ui_services.h"

namespace kvz::test {

// Texture loads with the mip limit in force at the call, and the loading progress.
class MissionRenderer : public RenderDevice, public GameScreens {
 public:
  struct TextureLoad {
    std::string folder;
    std::string name;
    uint32_t group = 0;
    int32_t mipLevels = 0;
  };
  int crTGet(const char* folder, const char* name, uint32_t group) override {
    textures.push_back({folder, name, group, Cr().crMipLevels});
    for (const std::string& missing : missingTextures) {
      if (missing == name) return -1;
    }
    return static_cast<int>(textures.size());
  }
  void UpdateLoadingScreen() override { ++pumps; }
  void SetLoadingProgress(float value, const char*) override { progress.push_back(value); }
  void AddLoadingProgress(float increment, const char*) override { progress.push_back(increment); }

  std::vector<TextureLoad> textures;
  std::vector<std::string> missingTextures;
  std::vector<float> progress;
  int pumps = 0;
};

class AmbienceSound : public NullSound {
 public:
  int AddEnvironmentSource(const char* const names[4], int x, int y, int r1, int r2, int flags, bool grid) override {
    calls.push_back("env " + Names(names) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(r1) + " " + std::to_string(r2) + " flags " + std::to_string(flags) +
                    (grid ? " grid" : ""));
    return 0;
  }
  int AddRandomSoundSource(const char* const names[4], int x, int y, int flags) override {
    calls.push_back("rnd " + Names(names) + " " + std::to_string(x) + " " + std::to_string(y) + " flags " +
                    std::to_string(flags));
    return 0;
  }
  void SetIsleAtmosphereSound(int isle, int set, const char* name) override {
    calls.push_back("loop " + std::to_string(isle) + " " + std::to_string(set) + " " + name);
  }
  void AddIsleAtmosphereRandomSound(int isle, int set, const char* name) override {
    calls.push_back("random " + std::to_string(isle) + " " + std::to_string(set) + " " + name);
  }
  void BeginEnvironmentSources() override { calls.push_back("BeginEnvironmentSources"); }
  void BeginRandomSources() override { calls.push_back("BeginRandomSources"); }
  void AllocateEmitterSlots() override { calls.push_back("AllocateEmitterSlots"); }
  void ClearIsleAtmospheres() override { calls.push_back("ClearIsleAtmospheres"); }

  std::vector<std::string> calls;

 private:
  static std::string Names(const char* const names[4]) {
    return std::string(names[0]) + "," + names[1] + "," + names[2] + "," + names[3];
  }
};

class MessageUi : public NullUi {
 public:
  void AddListMessage(MessageListId list, const char* text, bool) override {
    if (list == MessageListId::kGame) messages.emplace_back(text);
  }
  void WriteSaveSlotName(const char* slot) override { slotNames.emplace_back(slot); }
  void ForgetMainMenu() override { ++menusForgotten; }
  bool HasBottomBar() override { return bottomBar; }
  int32_t TurnTimerRemaining() override { return remaining; }

  std::vector<std::string> messages;
  std::vector<std::string> slotNames;
  int menusForgotten = 0;
  bool bottomBar = false;
  int32_t remaining = 0;
};

class MissionTest : public ::testing::Test {
 public:
  MissionTest() {
    ResetGameState();
    GetGameState().AllocatePlayerTable();
    // The frame record before the light, which gives it the time-of-day source again.
    ResetFrameState();
    ResetEnvironmentLight();
    GetGoalList().Clear();
    GetMissionDefinition() = MissionDefinition{};
    GetEditorState().modeIndex = 0;
    GetGameTickState() = GameTickState{};
    FreshStartFlag() = 0;
    CreateUnitPool() = 0.0f;
    Cr().crMipLevels = -1;
    InstallRenderer(&renderer_);
    InstallScreenService(&renderer_);
    InstallSound(&sound_);
    InstallUi(&ui_);
    // Every save is written into save\work, which a game folder has from its first start on.
    std::filesystem::create_directories(log_.dir().Path("save/work"));
  }
  ~MissionTest() override {
    InstallRenderer(nullptr);
    InstallScreenService(nullptr);
    InstallSound(nullptr);
    InstallUi(nullptr);
    ResetGameState();
    // The clocks' last frame and the camera live in the program-wide frame record: back to the start.
    ResetFrameState();
    ResetEnvironmentLight();
    GetGoalList().Clear();
    FreshStartFlag() = 0;
  }

  // Writes a file of the game folder at a game path.
  void Write(const std::string& gamePath, const std::string& contents) {
    std::string relative = gamePath;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    log_.dir().Write(relative, contents);
  }
  std::string Read(const std::string& gamePath) {
    std::string relative = gamePath;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    return log_.dir().Read(relative);
  }
  bool Exists(const std::string& gamePath) {
    std::string relative = gamePath;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    return log_.dir().Exists(relative);
  }
  // log.log since the channels were opened (they are opened afresh for what follows).
  std::string Logged() {
    const std::string text = log_.Read("log.log");
    LogManager().OpenGameLogs();
    return text;
  }

  LogCapture log_;
  MissionRenderer renderer_;
  AmbienceSound sound_;
  MessageUi ui_;
};

}  // namespace kvz::test
