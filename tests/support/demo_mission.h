// The demo mission as the menu starts it, for tests of the whole game on the recording back end:
// a copy of the demo folder, its archive mounted, the game's constants, texts and templates,
// the headless renderer, the engine's hooks and the mission loaded, with a tick count of its own
// that each tick moves on by 0.1 s.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "entities/template_loading.h"
#include "game/frame_state.h"
#include "game/game_constants.h"
#include "game/game_tick.h"
#include "mission/mission_events.h"
#include "mission/mission_loader.h"
#include "mission/spawn_points.h"
#include "net/game_server.h"
#include "platform/sys.h"
#include "render/headless_renderer.h"
#include "support/demo_folder.h"
#include "support/temp_dir.h"

namespace kvz::test {

class DemoMissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MakeDemoFolder(dir_.path() + "/demo"), 0);
    cd_ = std::make_unique<ScopedChdir>(dir_.path() + "/demo");
    // The clocks and the camera are the program-wide frame record's: each test starts and ends
    // with a fresh one, so neither this test nor the next counts from another's last frame.
    ResetFrameState();
    platform::SetTickCountSource([] { return Ticks(); });
    LogManager().OpenGameLogs();
    ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
    LoadGameConstants();
    LoadTextDatabase();
    ASSERT_TRUE(StartHeadlessRenderer(640, 480));
    ConnectSubsystems();
    BeforeMission();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Prepare(), 0);
    platform::CreateDirectory("save");
    platform::CreateDirectory("save\\work");
    PrepareFreshStart();
    ASSERT_EQ(GetGameServer().LoadMissionGame("", "demo", nullptr), kLoadMissionOk);
    loaded_ = true;
  }
  void TearDown() override {
    if (loaded_) UnloadMission();
    // The mission's events (and the text box they show) stay until the next mission loads.
    GetMissionEvents().Clear();
    // What Prepare made (the templates with their models and projections, the player records,
    // the scenario list), as the program frees it at its end: a later test that starts its own
    // lists would leave these unreachable.
    FreeAllTemplates();
    // The spawn points stay from one mission to the next (the program frees the last at its end).
    SpawnPoint_Clear();
    AfterMission();
    LogManager().CloseAll();
    FileSystem().UnmountAll();
    platform::SetTickCountSource(nullptr);
    ResetFrameState();
    cd_.reset();
  }
  // What a test needs before the templates and the mission load, and puts back after.
  virtual void BeforeMission() {}
  virtual void AfterMission() {}

  static uint32_t& Ticks() {
    static uint32_t ticks = 1000;
    return ticks;
  }
  static void RunTick() {
    Ticks() += 100;
    GameTick();
  }

  TempDir dir_;
  std::unique_ptr<ScopedChdir> cd_;
  bool loaded_ = false;
};

}  // namespace kvz::test
