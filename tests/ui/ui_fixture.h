// What the interface tests share: an 800 x 600 renderer on the recording back end in a
// temporary game folder, the window manager, game state, texts and system cursors back at their
// start, a fake real-time clock, and a probe widget that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/log_manager.h"
#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "platform/window/cursor.h"
#include "render/font.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "support/temp_dir.h"
#include "ui/ui_draw.h"
#include "ui/widget.h"
#include "ui/window_manager.h"

namespace kvz::test {

// Records every event that reaches it into a shared list as "<name>:<event>".
class ProbeWidget : public Widget {
 public:
  ProbeWidget(const WidgetRect& rect, std::string name, std::vector<std::string>* log)
      : Widget(rect), name_(std::move(name)), log_(log) {}

  int OnChar(int character, bool firstPass) override {
    Note("char" + std::to_string(character) + (firstPass ? "a" : "b"));
    return handlesChar && (firstPass ? handleFirstPass : !handleFirstPass);
  }
  int OnButton(int button, int pressed, int x, int y) override {
    Note("button" + std::to_string(button) + (pressed ? "down" : "up") + "@" + std::to_string(x) + "," +
         std::to_string(y));
    return handlesButton;
  }
  int OnWheel(float delta) override {
    Note("wheel" + std::to_string(static_cast<int>(delta)));
    return 1;
  }
  void OnEnter() override { Note("enter"); }
  void OnLeave() override { Note("leave"); }
  int OnMove(const WidgetPoint&) override {
    Note("move");
    return 1;
  }
  void OnTick() override { Note("tick"); }
  int Draw(const WidgetPoint* origin) override {
    Note("draw");
    return Widget::Draw(origin);
  }

  bool handlesChar = true;
  bool handleFirstPass = true;
  int handlesButton = 1;

 private:
  void Note(const std::string& event) {
    if (log_) log_->push_back(name_ + ":" + event);
  }
  std::string name_;
  std::vector<std::string>* log_;
};

class UiTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  void SetUp() override {
    crResetContext();
    ResetLookupTables();
    FileSystem().UnmountAll();
    LogManager().CloseAll();
    ResetGameState();
    ResetTexts();
    platform::ResetCursors();
    platform::SetTickCountSource([this] { return tick_; });
    GetFrameState().StartRealClock(0.0f);
    GetFrameState().UpdateFrameClocks();
    backend_ = platform::gfx::CreateRecordingBackend(platform::gfx::DefaultDeviceDescription());
    platform::gfx::SetCurrentBackend(backend_);
    ASSERT_EQ(crInit(nullptr, 0), 0);
    const CrDriverInfo& driver = crGetDriverList().front();
    ASSERT_EQ(crSelectDevice(&driver, &driver.devices.front()), 0);
    ASSERT_EQ(crCreateDevice(kWidth, kHeight, 32, 24, 8, 0, 1), 0);
    Cr().crTextureDepth = 32;
    // The interface measures and draws its texts with the menu font (slot 0) and the normal font
    // (slot 3): both get the fixed-width test face, 14 x 16 pixels a character.
    ResetFonts();
    ASSERT_EQ(FontInit(), 0);
    for (const auto& f : datakit::FontGameFiles("data\\layout\\fonts", "fixed",
                                                 datakit::FixedWidthFace(32, 224, 16, 14), true)) {
      ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
    }
    ASSERT_EQ(FontLoad(kFontSlotMenu, "data\\layout\\fonts", "fixed", 5, 256), 0);
    ASSERT_EQ(FontLoad(kFontSlotNormal, "data\\layout\\fonts", "fixed", 5, 256), 0);
    ResetWindowManager();
  }

  void TearDown() override {
    ResetWindowManager();
    ResetFonts();
    platform::ResetCursors();
    crResetContext();
    platform::gfx::ResetCurrentBackend();
    platform::SetTickCountSource(nullptr);
    FileSystem().UnmountAll();
    LogManager().CloseAll();
    ResetGameState();
    ResetTexts();
  }


 public:
  WindowManager& Wm() { return GetWindowManager(); }

  // The frame's real time (what widgets read) becomes `seconds`.
  void SetRealTime(float seconds) {
    tick_ = static_cast<uint32_t>(seconds * 1000.0f + 0.5f);
    GetFrameState().UpdateFrameClocks();
  }

  // A plain top-level window added to the window manager.
  Widget* AddWindow(const WidgetRect& rect) {
    auto* window = new Widget(rect);
    Wm().AddWindow(window);
    return window;
  }
  ProbeWidget* AddProbeWindow(const WidgetRect& rect, const std::string& name) {
    auto* window = new ProbeWidget(rect, name, &events_);
    Wm().AddWindow(window);
    return window;
  }
  ProbeWidget* AddProbeChild(Widget* parent, const WidgetRect& rect, const std::string& name) {
    auto* child = new ProbeWidget(rect, name, &events_);
    parent->AddChild(child);
    return child;
  }

  void MovePointer(int x, int y) { Wm().OnPointerMove(x, y); }
  // A left click at the pointer: press, then release.
  void Click(int x, int y, int button = 0) {
    MovePointer(x, y);
    Wm().DispatchButton(button, 1);
    Wm().DispatchButton(button, 0);
  }

  // Opens the log channels in the test's folder; Logged() closes them and returns log.log.
  void CaptureLog() { LogManager().OpenGameLogs(); }
  std::string Logged() {
    LogManager().CloseAll();
    return dir_.Exists("logs/log.log") ? dir_.Read("logs/log.log") : std::string();
  }
  // The lines the mission's saving and loading logged ("SaveGame: ...", "LoadGame: ...") since
  // the log was last opened; the log opens again, empty.
  std::vector<std::string> SaveAndLoadLines() {
    std::vector<std::string> lines;
    size_t start = 0;
    const std::string log = Logged();
    while (start < log.size()) {
      const size_t end = std::min(log.find('\n', start), log.size());
      const std::string line = log.substr(start, end - start);
      for (const char* prefix : {"SaveGame: ", "LoadGame: "}) {
        if (const size_t at = line.find(prefix); at != std::string::npos) lines.push_back(line.substr(at));
      }
      start = end + 1;
    }
    CaptureLog();
    return lines;
  }

  platform::gfx::CallLog& Calls() { return backend_->Calls(); }

  TempDir dir_;
  ScopedChdir cd_{dir_.path()};
  std::shared_ptr<platform::gfx::Backend> backend_;
  std::vector<std::string> events_;
  uint32_t tick_ = 0;
};

}  // namespace kvz::test
