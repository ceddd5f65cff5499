// The mission briefing: a scripted run of camera moves and orbits, on-screen texts and pictures,
// sounds, waits and screen fades read from the map folder's briefing.def, played on the
// mission's first frames while the interface is hidden and the music is ducked. One
// program-wide BriefingPlayer holds the steps of the current mission.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

// The step types of briefing.def.
enum BriefingStepType : int32_t {
  kBriefCameraMove = 0,
  kBriefOrbit = 1,
  kBriefText = 2,
  kBriefWait = 3,
  kBriefSound = 4,
  kBriefPicture = 5,
  kBriefPictureOff = 6,
  kBriefTextOff = 7,
  kBriefTextLarge = 8,  // a text in font slot 0
  kBriefFadeIn = 9,
  kBriefFadeOut = 10,
};

// One step as the file gives it: the integer fields (type, p6, p8) are written in hexadecimal,
// the others in decimal.
struct BriefingCommand {
  int32_t type = 0;
  float position[3] = {};  // x, y, z
  float p4 = 0.0f;
  float p5 = 0.0f;
  int32_t p6 = 0;
  int32_t p7 = 0;  // not used
  int32_t p8 = 0;
  std::optional<std::string> text;
};

struct BriefingTextSlot {
  int32_t x = 0;
  int32_t y = 0;
  bool active = false;
  float fadeDuration = 0.0f;
  float timeLeft = 0.0f;
  bool largeFont = false;  // font slot 0, else 3
  uint32_t colour = 0;     // 0xRRGGBB
  std::string text;        // the text database's entry when the step's text is a key
};

struct BriefingPictureSlot {
  int32_t x = 0;
  int32_t y = 0;
  bool active = false;
  float fadeDuration = 0.0f;
  float timeLeft = 0.0f;
  int32_t texture = -1;
};

constexpr int32_t kBriefingSlotCount = 10;

class BriefingPlayer {
 public:
  void Clear();
  void AddCommand(const BriefingCommand& command);
  int32_t StepCount() const { return static_cast<int32_t>(steps_.size()); }
  const BriefingCommand& Step(int32_t index) const { return steps_[static_cast<size_t>(index)]; }

  void Start();
  // Runs the steps due at game time `now` and draws the slots; once per mission frame.
  void Update(float now);
  void Stop();
  bool IsRunning() const { return running_; }
  bool IsFading() const { return running_ && fading_; }
  // 0xFFvvvvvv with v the fade level x 255, or 0xFFFFFFFF (-1) when not fading.
  uint32_t GetFadeColour() const;
  // The first (start) or last (final) camera step's target x, height, z, its pitch and yaw;
  // false without a camera step.
  bool GetStartCamera(float position[3], float& pitch, float& yaw) const;
  bool GetFinalCamera(float position[3], float& pitch, float& yaw) const;

  // Where a thing of size (w, h) stands for the offsets (a, b) by the anchor mode.
  static void ComputeScreenAnchor(int32_t a, int32_t b, int32_t mode, int32_t w, int32_t h, int32_t screenWidth,
                                  int32_t screenHeight, int32_t& x, int32_t& y);

  int32_t CurrentStep() const { return step_; }
  bool OrbitActive() const { return orbitActive_; }
  const BriefingTextSlot& TextSlot(int32_t i) const { return texts_[static_cast<size_t>(i)]; }
  const BriefingPictureSlot& PictureSlot(int32_t i) const { return pictures_[static_cast<size_t>(i)]; }

 private:
  // Runs the current step for this frame; true when it finished.
  bool RunStep(BriefingCommand& step, float now);
  bool RunCameraMove(BriefingCommand& step, float now);
  void SetText(const BriefingCommand& step);
  void SetPicture(const BriefingCommand& step);
  void Orbit(float dt);
  void DrawTextSlot(BriefingTextSlot& slot, float dt);
  void DrawPictureSlot(BriefingPictureSlot& slot, float dt);
  void ClearSlots();

  std::vector<BriefingCommand> steps_;
  bool running_ = false;
  bool fading_ = false;
  bool fadeIn_ = false;
  float fadeLevel_ = 1.0f;
  float fadeStart_ = 0.0f;
  float fadeDuration_ = 0.0f;
  bool moveStarted_ = false;
  float moveStartTime_ = 0.0f;
  float moveStart_[3] = {};  // x, height above ground, z
  float moveDelta_[3] = {};
  float lastTime_ = -1.0f;
  float stepTime_ = 0.0f;
  int32_t step_ = 0;
  bool orbitActive_ = false;
  float orbitCentre_[3] = {};
  float orbitSpeed_ = 0.0f;
  std::array<BriefingTextSlot, kBriefingSlotCount> texts_{};
  std::array<BriefingPictureSlot, kBriefingSlotCount> pictures_{};
};

BriefingPlayer& GetBriefingPlayer();

// start + delta x (1 - (1 - t)^3): the smooth camera move's point at t (0..1) of its time.
float SmoothMoveValue(float start, float delta, float t);

// The steps of a briefing.def text; false (and no steps) when it is not a readable file of
// briefing_cmnd lines in one resource block or a number is not finite. A sound or picture name
// that would climb out of the game folder is dropped, logged with `file` and its line.
bool ParseBriefing(std::string_view text, std::vector<BriefingCommand>& steps, std::string_view file = "briefing.def");
// Clears the player and reads briefing.def of the map folder; a missing or unreadable file
// leaves no steps.
void LoadBriefing(std::string_view folder);

}  // namespace kvz
