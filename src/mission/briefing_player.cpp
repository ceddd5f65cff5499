// The mission briefing; see briefing_player.h.
#include "mission/briefing_player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/float_pi.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "game/camera.h"
#include "game/frame_state.h"
#include "mission/mission_files.h"
#include "platform/gfx/types.h"
#include "render/cr_context.h"
#include "render/font.h"
#include "render/render_services.h"
#include "render/renderer.h"
#include "sound/sound_services.h"
#include "ui/ui_services.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr float kHalfPi = 0.5f * std::numbers::pi_v<float>;
// A briefing.def is a few kilobytes; anything far larger is not one.
constexpr uint32_t kMaxBriefingFileSize = 1u << 20;
constexpr const char* kPictureFolder = "data\\briefings\\pictures";
constexpr const char* kSoundFolder = "data\\briefings\\sounds";

// trunc(p4) as a slot index, or -1 outside 0..9.
int32_t SlotIndex(float p4) {
  // Truncation is towards zero, so -0.5 still yields slot 0, while -1 and 10 yield -1.
  const int32_t slot = TruncToInt(p4);
  return slot >= 0 && slot < kBriefingSlotCount ? slot : -1;
}

// The fade of a slot this frame: its alpha (255 without a fade), or -1 once the fade has run out.
int32_t SlotAlpha(float& timeLeft, float fadeDuration, float dt) {
  if (fadeDuration <= 0.0f) return 255;
  // The time is taken off before the alpha is worked out, so the frame that uses up the rest
  // reports -1 instead of drawing at 0. With 0.5 left of a 2 second fade the alpha is 63.
  timeLeft -= dt;
  if (timeLeft <= 0.0f) return -1;
  return std::clamp(TruncToInt(timeLeft * 255.0f / fadeDuration), 0, 255);
}

// Picks the first or the last camera step of the list. The outputs are written only when one is
// found; otherwise they keep what the caller put in them.
bool FindCameraStep(const std::vector<BriefingCommand>& steps, bool last, float position[3], float& pitch,
                    float& yaw) {
  const BriefingCommand* found = nullptr;
  for (const BriefingCommand& step : steps) {
    if (step.type != kBriefCameraMove) continue;
    found = &step;
    if (!last) break;
  }
  if (found == nullptr) return false;
  std::copy(found->position, found->position + 3, position);
  pitch = found->p4;
  yaw = found->p5;
  return true;
}

// Puts the camera at a camera step's target at once and stops any flight.
void JumpCamera(const float position[3], float pitch, float yaw) {
  FrameState& frame = GetFrameState();
  // Steps store a position as x, height, z, while SetCameraTarget takes x, z, height; hence the
  // order 0, 2, 1.
  frame.SetCameraTarget(position[0], position[2], position[1]);
  frame.SetCameraHeight(position[1]);
  frame.pitch = pitch;
  frame.yaw = yaw;
  // A flight left active would go on steering the camera away from the place just set.
  GetCameraState().flight.active = false;
}

}  // namespace

float SmoothMoveValue(float start, float delta, float t) {
  const float u = 1.0f - t;
  return start + delta * (1.0f - u * u * u);
}

void BriefingPlayer::ClearSlots() {
  texts_.fill(BriefingTextSlot{});
  pictures_.fill(BriefingPictureSlot{});
}

// Leaves running_ alone. If a briefing is running, the next Update finds step_ outside the empty
// list and stops it.
void BriefingPlayer::Clear() {
  steps_.clear();
  ClearSlots();
}

void BriefingPlayer::AddCommand(const BriefingCommand& command) { steps_.push_back(command); }

void BriefingPlayer::Start() {
  // Without steps nothing starts, but the pointer and the interface are still given back, so a
  // caller that had hidden them is not left without them.
  if (steps_.empty()) {
    Ui().ShowPointer(true);
    Ui().SetInterfaceSuppressed(false);
    return;
  }
  Sound().SetDucking(true);
  LogGeneral("BriefingPlayer: started, %d steps\n", StepCount());
  running_ = true;
  // A negative value tells Update that there is no earlier frame to measure from.
  lastTime_ = -1.0f;
  step_ = 0;
  stepTime_ = 0.0f;
  fadeLevel_ = 1.0f;
  fading_ = false;
  orbitActive_ = false;
  ClearSlots();
  moveStarted_ = false;
  Ui().SetInterfaceSuppressed(true);
}

// Ends the briefing both at its last step and when it is broken off, leaving the camera where the
// last camera step would have put it. It may be called while nothing runs: the camera then stays
// put, but the sound and the interface are still restored.
void BriefingPlayer::Stop() {
  if (Ui().HasBottomBar()) Ui().TurnTimerUpdate();
  Sound().StopSampleFiles();
  float position[3] = {};
  float pitch = 0.0f, yaw = 0.0f;
  // This needs running_ to be still set, so the flag is cleared further down.
  if (running_ && GetFinalCamera(position, pitch, yaw)) JumpCamera(position, pitch, yaw);
  if (running_) LogGeneral("BriefingPlayer: stopped at step %d\n", step_);
  running_ = false;
  Ui().SetInterfaceSuppressed(false);
  Ui().ShowPointer(true);
  Sound().SetDucking(false);
}

uint32_t BriefingPlayer::GetFadeColour() const {
  if (!IsFading()) return 0xFFFFFFFFu;
  // The level becomes an opaque grey: 0.5 gives 127, hence 0xFF7F7F7F, and 1 gives white.
  const auto v = static_cast<uint32_t>(std::clamp(TruncToInt(fadeLevel_ * 255.0f), 0, 255));
  return 0xFF000000u | v << 16 | v << 8 | v;
}

bool BriefingPlayer::GetStartCamera(float position[3], float& pitch, float& yaw) const {
  return FindCameraStep(steps_, false, position, pitch, yaw);
}

bool BriefingPlayer::GetFinalCamera(float position[3], float& pitch, float& yaw) const {
  return FindCameraStep(steps_, true, position, pitch, yaw);
}

// The mode picks the screen corner from which a and b are measured. Modes 2, 4 and 6 also subtract
// the item's own size, so its far edge keeps the distance. On a 1024 x 768 screen, a = 10, b = 20
// and an item of 100 x 30 land at (1014, 748) in mode 3 and at (914, 718) in mode 4.
void BriefingPlayer::ComputeScreenAnchor(int32_t a, int32_t b, int32_t mode, int32_t w, int32_t h,
                                         int32_t screenWidth, int32_t screenHeight, int32_t& x, int32_t& y) {
  switch (mode) {
    case 1: x = screenWidth - a, y = b; break;
    case 2: x = screenWidth - a - w, y = b; break;
    case 3: x = screenWidth - a, y = screenHeight - b; break;
    case 4: x = screenWidth - a - w, y = screenHeight - b - h; break;
    case 5: x = a, y = screenHeight - b; break;
    case 6: x = a, y = screenHeight - b - h; break;
    default: x = a, y = b; break;
  }
}

// Advances the steps first, then the orbit, the slots and the fade, so whatever a step switches on
// or off already counts in the same frame. It both moves time and draws, and is meant to be called
// once per frame with a time that is not negative.
void BriefingPlayer::Update(float now) {
  if (!running_) return;
  if (step_ < 0 || step_ >= StepCount()) {
    Stop();
    return;
  }
  // The first call after Start just records the time; running steps now would need a dt that does
  // not exist yet.
  if (lastTime_ < 0.0f) {
    lastTime_ = now;
    return;
  }
  const float dt = now - lastTime_;
  lastTime_ = now;

  // Steps that finish hand on to the next one within this frame.
  for (;;) {
    // The step sees the time gathered before this frame, as dt is added after it has run. With
    // frames of 0.25 a wait of 1 is tested at 0, 0.25, 0.5, 0.75 and 1, and passes at 1.25.
    const bool finished = RunStep(steps_[static_cast<size_t>(step_)], now);
    stepTime_ += dt;
    if (!finished) break;
    if (step_ + 1 >= StepCount()) {
      // The end of the steps: the camera goes to the final camera and nothing more is drawn.
      Stop();
      return;
    }
    ++step_;
    stepTime_ = 0.0f;
  }

  if (orbitActive_) Orbit(dt);
  for (BriefingTextSlot& slot : texts_) {
    if (slot.active) DrawTextSlot(slot, dt);
  }
  for (BriefingPictureSlot& slot : pictures_) {
    if (slot.active) DrawPictureSlot(slot, dt);
  }
  if (fading_) {
    const float t = now - fadeStart_;
    // A duration of 0 goes straight to the end value and avoids the division. fading_ is not
    // cleared when the time is up, so the level holds: after a fade-out the picture stays at 0
    // until another fade starts.
    const bool inProgress = t < fadeDuration_ && fadeDuration_ != 0.0f;
    if (fadeIn_) {
      fadeLevel_ = inProgress ? t / fadeDuration_ : 1.0f;
    } else {
      fadeLevel_ = inProgress ? 1.0f - t / fadeDuration_ : 0.0f;
    }
  }
}

// Returns true when the step is finished and the next may run in the same frame. The step is not
// const because RunCameraMove rewrites a negative yaw in it.
bool BriefingPlayer::RunStep(BriefingCommand& step, float now) {
  switch (step.type) {
    case kBriefCameraMove:
      return RunCameraMove(step, now);
    case kBriefOrbit: {
      // A p4 of 0 switches a running orbit off; its sign otherwise sets the sense of the turn.
      orbitActive_ = step.p4 != 0.0f;
      if (!orbitActive_) return true;
      std::copy(step.position, step.position + 3, orbitCentre_);
      const FrameState& frame = GetFrameState();
      const float dx = frame.CameraX() - orbitCentre_[0], dz = frame.CameraZ() - orbitCentre_[2];
      const float distance = std::sqrt(dx * dx + dz * dz);
      // An orbit round the camera's own place has no radius to turn on.
      if (!(distance >= 0.001f)) {
        LogGeneral("BriefingPlayer: orbit centre (%f, %f) lies at the camera, orbit switched off\n",
                   static_cast<double>(orbitCentre_[0]), static_cast<double>(orbitCentre_[2]));
        orbitActive_ = false;
        return true;
      }
      // Dividing the speed along the circle by the radius gives the turning rate: p4 = 10 at a
      // distance of 50 makes 0.2 radians per second.
      orbitSpeed_ = step.p4 / distance;
      return true;
    }
    case kBriefText:
    case kBriefTextLarge:
      SetText(step);
      return true;
    case kBriefWait:
      // The comparison is strict, so even a wait of 0 holds the steps back for one frame.
      return stepTime_ > step.p4;
    case kBriefSound:
      if (step.text) Sound().PlaySampleFile(step.text->c_str(), kSoundFolder);
      return true;
    case kBriefPicture:
      SetPicture(step);
      return true;
    case kBriefPictureOff: {
      const int32_t slot = SlotIndex(step.p4);
      if (slot < 0) return true;
      BriefingPictureSlot& picture = pictures_[static_cast<size_t>(slot)];
      if (step.p5 > 0.0f) {
        // This just starts the fade. DrawPictureSlot counts it down, then releases the texture and
        // frees the slot.
        picture.fadeDuration = picture.timeLeft = step.p5;
      } else {
        // The release pairs with the crTGet in SetPicture. Testing active keeps a second
        // picture-off step from releasing the same texture again.
        if (picture.active && picture.texture >= 0) crTRelease(picture.texture);
        picture.active = false;
      }
      return true;
    }
    case kBriefTextOff: {
      const int32_t slot = SlotIndex(step.p4);
      if (slot < 0) return true;
      BriefingTextSlot& text = texts_[static_cast<size_t>(slot)];
      if (step.p5 > 0.0f) {
        text.fadeDuration = text.timeLeft = step.p5;
      } else {
        text.active = false;
      }
      return true;
    }
    case kBriefFadeIn:
    case kBriefFadeOut:
      // A negative duration is ignored and leaves any current fade as it is. There is one fade at
      // a time, so a new one replaces the old.
      if (step.p4 >= 0.0f) {
        fading_ = true;
        fadeIn_ = step.type == kBriefFadeIn;
        fadeStart_ = now;
        fadeDuration_ = step.p4;
      }
      return true;
    default:
      // A step of a type the player does not know would hold the briefing until it is skipped.
      LogGeneral("BriefingPlayer: step %d of unknown type %d skipped\n", step_, step.type);
      return true;
  }
}

// Finishes when the camera is at the target or the step's time is up. A step that jumps reports
// unfinished in the frame of the jump; the arrival test ends it when it runs again.
bool BriefingPlayer::RunCameraMove(BriefingCommand& step, float now) {
  orbitActive_ = false;
  // Brought to 0..2 pi for the comparison with the frame's yaw: -1 becomes about 5.28. The result
  // is stored in the step, so a later run finds it already converted.
  if (step.p5 < 0.0f) step.p5 += kTwoPi;
  FrameState& frame = GetFrameState();
  float x = 0.0f, z = 0.0f, height = 0.0f;
  frame.GetCameraTarget(x, z, height);
  const float* target = step.position;
  const auto near = [](float a, float b) { return std::fabs(a - b) < 0.1f; };
  // All five values must lie within 0.1 of the target. A move to where the camera already stands
  // therefore ends at once.
  if (near(x, target[0]) && near(z, target[2]) && near(height, target[1]) && near(frame.pitch, step.p4) &&
      near(frame.yaw, step.p5)) {
    moveStarted_ = false;
    return true;
  }
  CameraState& camera = GetCameraState();
  camera.followSelection = false;
  if (step.p8 != 1) {
    JumpCamera(target, step.p4, step.p5);
    return false;
  }
  // The start is taken once per move. Taking it again in each frame would measure the eased path
  // from an already moved camera.
  if (!moveStarted_) {
    moveStarted_ = true;
    moveStart_[0] = x;
    moveStart_[1] = height;
    moveStart_[2] = z;
    moveStartTime_ = now;
    for (int i = 0; i < 3; ++i) moveDelta_[i] = target[i] - moveStart_[i];
  }
  camera.flight.active = true;
  camera.flight.hold = false;
  camera.flight.x = target[0];
  camera.flight.height = target[1];
  camera.flight.z = target[2];
  // Pitch and yaw are left to the flight; this method itself moves just the target point.
  camera.flight.pitch = step.p4;
  camera.flight.yaw = step.p5;
  // Without a duration the flight sets the pace, and the step ends through the arrival test above.
  if (step.p6 <= 0) return false;
  const float t = (now - moveStartTime_) / static_cast<float>(step.p6);
  // The flight was given the full target just above and stays active, so it can cover any distance
  // still left after the step has ended.
  if (t >= 1.0f) {
    moveStarted_ = false;
    return true;
  }
  float point[3];
  for (int i = 0; i < 3; ++i) point[i] = SmoothMoveValue(moveStart_[i], moveDelta_[i], t);
  // The eased point goes to the camera and, in place of the final target, to the flight as well,
  // so the two do not pull towards different places. With p6 = 4, one second in gives t = 0.25 and
  // about 58 percent of the way.
  frame.SetCameraTarget(point[0], point[2], point[1]);
  camera.flight.x = point[0];
  camera.flight.height = point[1];
  camera.flight.z = point[2];
  return false;
}

void BriefingPlayer::Orbit(float dt) {
  FrameState& frame = GetFrameState();
  float x = 0.0f, z = 0.0f, height = 0.0f;
  frame.GetCameraTarget(x, z, height);
  const float dx = x - orbitCentre_[0], dz = z - orbitCentre_[2];
  // One small step along the tangent of the circle, with dx and dz taken before either coordinate
  // changes. With dx = 10, dz = 0, a rate of 0.2 and dt = 0.1, z falls by 0.2 and x stays.
  x += dz * dt * orbitSpeed_;
  z -= dx * dt * orbitSpeed_;
  frame.SetCameraTarget(x, z, height);
  // Turns the view with the camera's place relative to the centre. A camera 10 to the +x side
  // gives atan2(0, 10) - pi / 2 = -1.57, made 4.71 below. The result is above -2 pi, so adding one
  // turn is enough.
  float yaw = std::atan2(orbitCentre_[2] - frame.CameraZ(), frame.CameraX() - orbitCentre_[0]) - kHalfPi;
  if (yaw < 0.0f) yaw += kTwoPi;
  frame.yaw = yaw;
  GetCameraState().flight.active = false;
}

void BriefingPlayer::SetText(const BriefingCommand& step) {
  const int32_t index = SlotIndex(step.p4);
  if (index < 0) return;
  BriefingTextSlot& slot = texts_[static_cast<size_t>(index)];
  // The conditional yields a temporary string in both cases; binding it to a const reference keeps
  // it alive to the end of the method.
  const std::string& raw = step.text ? *step.text : std::string();
  slot.text = Texts().TextOrSelf(raw);
  FontSelect(3);
  FontSetScale(1.0f, 1.0f, 0.0f);
  const auto w = TruncToInt(FontTextWidth(slot.text.c_str()));
  const auto h = TruncToInt(FontTextHeight(slot.text.c_str()));
  // Screen offsets come from the first and third position values; the middle one is not used for
  // texts or pictures.
  ComputeScreenAnchor(TruncToInt(step.position[0]), TruncToInt(step.position[2]), step.p8, w, h,
                      Renderer().ScreenWidth(), Renderer().ScreenHeight(), slot.x, slot.y);
  // Clearing the fade lets a slot that was fading out show its new text at full strength.
  slot.fadeDuration = 0.0f;
  slot.timeLeft = 0.0f;
  slot.largeFont = step.type == kBriefTextLarge;
  // The top byte is masked off because DrawTextSlot puts the box's alpha there.
  slot.colour = static_cast<uint32_t>(step.p6) & 0xFFFFFFu;
  slot.active = true;
}

void BriefingPlayer::SetPicture(const BriefingCommand& step) {
  const int32_t index = SlotIndex(step.p4);
  if (index < 0) return;
  BriefingPictureSlot& slot = pictures_[static_cast<size_t>(index)];
  const int texture = step.text ? crTGet(kPictureFolder, *step.text, 1) : -1;
  const CrTexture* t = texture >= 0 ? crTGetTexture(texture) : nullptr;
  // A step without a name, or whose texture cannot be had, empties the slot instead of leaving the
  // earlier picture up.
  if (t == nullptr) {
    slot.active = false;
    return;
  }
  slot.texture = texture;
  ComputeScreenAnchor(TruncToInt(step.position[0]), TruncToInt(step.position[2]), step.p8,
                      static_cast<int32_t>(t->width), static_cast<int32_t>(t->height), Renderer().ScreenWidth(),
                      Renderer().ScreenHeight(), slot.x, slot.y);
  slot.fadeDuration = 0.0f;
  slot.timeLeft = 0.0f;
  slot.active = true;
}

void BriefingPlayer::DrawTextSlot(BriefingTextSlot& slot, float dt) {
  const int32_t alpha = SlotAlpha(slot.timeLeft, slot.fadeDuration, dt);
  if (alpha < 0) {
    slot.active = false;
    return;
  }
  FontSelect(slot.largeFont ? 0 : 3);
  FontSetScale(1.0f, 1.0f, 0.0f);
  // Depth testing is off while the box and the text are drawn and is switched on again at the end,
  // so an early return added in between would have to restore it.
  SetCachedRenderState(gfx::kRsZEnable, 0);
  const float w = FontTextWidth(slot.text.c_str()), h = FontTextHeight(slot.text.c_str());
  // The box reaches 4 pixels beyond the text on each side, shifted by half a pixel. Text at x =
  // 100 with a width of 50 gets a box from 95.5 to 153.5.
  const float x0 = static_cast<float>(slot.x) - 4.0f - 0.5f, y0 = static_cast<float>(slot.y) - 4.0f - 0.5f;
  const float x1 = x0 + w + 8.0f, y1 = y0 + h + 8.0f;
  // The box has about half the text's opacity and fades along with it: alpha 255 gives 128, alpha
  // 127 gives 63.
  const uint32_t boxAlpha = static_cast<uint32_t>(alpha) * 128u / 255u;
  const uint32_t fill = boxAlpha << 24 | slot.colour;
  // The OR lifts each colour channel to at least 0xC0, so the outline stands out from a dark fill:
  // 0x204060 becomes 0xE0C0E0.
  const uint32_t outline = boxAlpha << 24 | slot.colour | 0xC0C0C0u;
  constexpr uint32_t kFvf = gfx::kFvfXyzRhw | gfx::kFvfDiffuse;
  crSetTexture(-1, 0);
  // The fifth corner repeats the first to close the line strip; the fan uses just the first four.
  const float corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  crBegin(gfx::kPtTriangleFan, kFvf);
  for (int i = 0; i < 4; ++i) {
    crDiffuse(fill);
    crVertex2D(corners[i][0], corners[i][1]);
  }
  crEnd(0);
  crBegin(gfx::kPtLineStrip, kFvf);
  for (const auto& corner : corners) {
    crDiffuse(outline);
    crVertex2D(corner[0], corner[1]);
  }
  crEnd(0);
  crSetRenderMode(CR_MODE_OVERLAY);
  FontSetColor(static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
  FontDrawAt(slot.x, slot.y, slot.text.c_str());
  SetCachedRenderState(gfx::kRsZEnable, 1);
}

void BriefingPlayer::DrawPictureSlot(BriefingPictureSlot& slot, float dt) {
  const int32_t alpha = SlotAlpha(slot.timeLeft, slot.fadeDuration, dt);
  if (alpha < 0) {
    // The faded-out picture gives back its texture here, since the step that started the fade did
    // not.
    if (slot.texture >= 0) crTRelease(slot.texture);
    slot.active = false;
    return;
  }
  const CrTexture* t = crTGetTexture(slot.texture);
  if (t == nullptr) {
    slot.active = false;
    return;
  }
  crSetRenderMode(CR_MODE_OVERLAY);
  crSetDepth2D(0.5f);
  crSetTexture(slot.texture, 0);
  const float x0 = static_cast<float>(slot.x), y0 = static_cast<float>(slot.y);
  const float x1 = x0 + static_cast<float>(t->width), y1 = y0 + static_cast<float>(t->height);
  // Each row is x, y, u, v. The quad has the texture's own size, so the picture is not scaled to
  // the screen.
  const float corners[4][4] = {{x0, y0, 0.0f, 0.0f}, {x1, y0, 1.0f, 0.0f}, {x1, y1, 1.0f, 1.0f}, {x0, y1, 0.0f, 1.0f}};
  crBegin(gfx::kPtTriangleFan, gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1);
  for (const auto& c : corners) {
    crDiffuse(static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu);
    crTexCoord(c[2], c[3]);
    crVertex2D(c[0], c[1]);
  }
  crEnd(0);
}

BriefingPlayer& GetBriefingPlayer() {
  static BriefingPlayer player;
  return player;
}

// The steps are collected in a local list and handed over at the very end, so a false result
// leaves the caller's list empty, not half filled.
bool ParseBriefing(std::string_view text, std::vector<BriefingCommand>& steps, std::string_view file) {
  steps.clear();
  DefReader reader;
  reader.SetMissionResourceGrammar();
  if (reader.LoadText(text) != 0 || reader.Validate() != 0 || reader.GetBlockCount() != 1) return false;
  const DefBlock* block = reader.GetBlock(0);
  if (block == nullptr) return false;
  std::vector<BriefingCommand> read;
  for (const DefNode* node : block->children) {
    if (!node->IsCommand() || node->KeywordIndex() != defkw::mission_resource::kBriefingCmnd) continue;
    BriefingCommand c;
    c.type = node->Param(0).AsInt();
    for (int i = 0; i < 3; ++i) c.position[i] = node->Param(1 + i).AsFloat();
    c.p4 = node->Param(4).AsFloat();
    c.p5 = node->Param(5).AsFloat();
    c.p6 = node->Param(6).AsInt();
    c.p7 = node->Param(7).AsInt();
    c.p8 = node->Param(8).AsInt();
    // A number that is no finite float would carry NaN or infinity into the camera and the timers.
    for (float f : {c.position[0], c.position[1], c.position[2], c.p4, c.p5}) {
      if (!std::isfinite(f)) return false;
    }
    const std::string_view string = node->Param(9).Text();
    // A sound's or a picture's name is joined to the briefing folders: one that climbs out of
    // the game folder names nothing the step plays.
    const bool path = c.type == kBriefSound || c.type == kBriefPicture;
    // A lone "-" stands for no text. A rejected path also leaves the text unset but keeps the
    // step, so the later steps keep their numbers: such a sound step plays nothing and such a
    // picture step empties its slot.
    if (string != "-" && (!path || CheckNamedPath(*node, 9, "LoadBriefing", file))) c.text = std::string(string);
    read.push_back(std::move(c));
  }
  steps = std::move(read);
  return true;
}

void LoadBriefing(std::string_view folder) {
  BriefingPlayer& player = GetBriefingPlayer();
  // The old steps go first, so a folder without a usable briefing.def leaves an empty player, and
  // Start then just hands back the interface.
  player.Clear();
  std::string text;
  if (FileSystem().ReadWholeFile(FolderFile(folder, "briefing.def"), text, kMaxBriefingFileSize) !=
      PackedFileSystem::WholeRead::kRead) {
    return;
  }
  std::vector<BriefingCommand> steps;
  if (!ParseBriefing(text, steps, FolderFile(folder, "briefing.def"))) return;
  for (const BriefingCommand& step : steps) player.AddCommand(step);
}

}  // namespace kvz
