// The option callbacks of the main menu: each writes one setting from the list or slider that
// carries it. The values survive a restart through the files the menu binds the widgets to.
#include <cmath>

#include "game/game_state.h"
#include "sound/sound_services.h"
#include "ui/menu_callbacks.h"
#include "ui/menu_lists.h"
#include "ui/menu_slider.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Stock-warning marks are kept this far apart.
constexpr float kMarkGap = 5.0f;
constexpr float kMarkGapShown = 5.1f;

// The list's choice, or -1 without a valid one (every option callback then does nothing).
int Choice(Widget* const* arguments) {
  auto* list = MenuArgument<MenuList>(arguments, 0);
  return list ? list->GetChoice() : -1;
}

MenuSlider* Slider(Widget* const* arguments, int index = 0) { return MenuArgument<MenuSlider>(arguments, index); }

// Sound volumes in whole percent; values beyond what a volume can be stop at its ends.
int Percent(float value) {
  if (!(value > 0.0f)) return 0;
  return value >= 100000.0f ? 100000 : static_cast<int>(value);
}

GameOptions& Options() { return GetGameOptions(); }

// Runs `set` with the choice when there is a valid one.
template <typename F>
int WithChoice(Widget* const* arguments, F&& set) {
  const int choice = Choice(arguments);
  if (choice >= 0) set(choice);
  return 0;
}

template <typename F>
int WithValue(Widget* const* arguments, F&& set) {
  if (MenuSlider* slider = Slider(arguments)) set(slider->Value());
  return 0;
}

// True while a mark callback sets its own slider (which runs the callback again); the inner
// run does not set the slider a second time, so a slider whose range cannot hold the limit
// cannot recurse.
bool& SettingMark() {
  static bool setting = false;
  return setting;
}

}  // namespace

int OptSoundFx(Widget*, Widget* const* a) {
  return WithValue(a, [](float v) { Sound().SetEffectsVolume(Percent(v)); });
}
int OptSoundEnv(Widget*, Widget* const* a) {
  return WithValue(a, [](float v) { Sound().SetEnvironmentVolume(Percent(v)); });
}
int OptMusicVol(Widget*, Widget* const* a) {
  return WithValue(a, [](float v) { Sound().SetMusicVolume(Percent(v)); });
}
int OptUnitIcons(Widget*, Widget* const* a) {
  return WithValue(a, [](float v) {
    GetEdgeIconRange().range = v;
    GetEdgeIconRange().squared = v * v;
  });
}
int OptViewDistance(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) {
    // Choices past any sensible distance are limited by the grid like every other.
    const int32_t distance = (std::min(c, 1000) + 1) * 512;
    ViewDistanceSetting() = distance;
    if (Grid* grid = RunningWorldGrid()) grid->set_view_distance(distance);
  });
}
int OptTextureFilter(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) {
    if (Grid* grid = RunningWorldGrid()) grid->set_texture_filter(c);
    TextureFilterSetting() = c;
  });
}
int OptWaterQuality(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().waterQuality = c; });
}
int OptCameraFx(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().cameraEffects = c == 0; });
}
int OptCamDyn(Widget*, Widget* const* a) {
  return WithValue(a, [](float v) { Options().dynamicCamera = v; });
}
int OptMouseSensitivity(Widget*, Widget* const* a) {
  return WithValue(a, [](float v) { Options().mouseSensitivity = v; });
}
int OptMouseYAxis(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().mouseYAxis = c != 0; });
}
int OptCamCenter(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().centreOnSelection = c != 0; });
}
int OptStratCam(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().strategicCamera = c == 0; });
}
int OptCamMode(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().cameraMode = c != 0 ? 1 : 0; });
}
int OptVideoSize(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().videoSize = c == 0; });
}
int OptInvertX(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().invertX = c != 0; });
}
int OptInvertY(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().invertY = c != 0; });
}
int OptUnitMsgs(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().unitVoices = c == 0; });
}
int OptWheelUp(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().wheelPitch = c == 0; });
}
int OptDifficulty(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().SetDifficultyFromMenu(c); });
}
int OptMouseOver(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().movementOption = c; });
}
int OptAirMark(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().airMarker = c; });
}
int OptUnitSpeed(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().SetUnitSpeed(c); });
}
int OptUnitSelection(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().SetUnitSelectionMode(c); });
}
int OptActionMove(Widget*, Widget* const* a) {
  return WithChoice(a, [](int) { Options().actionMove = 1; });
}
int OptAutoPause(Widget*, Widget* const* a) {
  return WithChoice(a, [](int c) { Options().autoPause = c != 0; });
}
int OptBuildDelay(Widget*, Widget* const* a) {
  return WithValue(a, [](float v) { Options().delayValue = v; });
}

int OptLowWaterMark(Widget*, Widget* const* a) {
  MenuSlider* low = Slider(a, 0);
  MenuSlider* high = Slider(a, 1);
  if (!low) return 0;
  GameOptions& o = Options();
  o.waterQualityLow = low->Value();
  if (o.waterQualityLow > 100.0f - kMarkGap) {
    o.waterQualityLow = 100.0f - kMarkGap;
    if (!SettingMark()) {
      SettingMark() = true;
      low->SetValue(100.0f - kMarkGap);
      SettingMark() = false;
    }
  } else if (o.waterQualityHigh - o.waterQualityLow < kMarkGap) {
    o.waterQualityHigh = o.waterQualityLow + kMarkGapShown;
    if (high) high->ShowValue(o.waterQualityHigh);
  }
  return 0;
}

int OptHighWaterMark(Widget*, Widget* const* a) {
  MenuSlider* high = Slider(a, 0);
  MenuSlider* low = Slider(a, 1);
  if (!high) return 0;
  GameOptions& o = Options();
  o.waterQualityHigh = high->Value();
  if (o.waterQualityHigh < kMarkGap) {
    o.waterQualityHigh = kMarkGap;
    if (!SettingMark()) {
      SettingMark() = true;
      high->SetValue(kMarkGap);
      SettingMark() = false;
    }
  } else if (o.waterQualityHigh - o.waterQualityLow < kMarkGap) {
    o.waterQualityLow = o.waterQualityHigh - kMarkGapShown;
    if (low) low->ShowValue(o.waterQualityLow);
  }
  return 0;
}

}  // namespace kvz
