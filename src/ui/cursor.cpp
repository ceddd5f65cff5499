// Cursor records, the game's cursor choice and the window manager's cursor slots; see cursor.h
// and window_manager.h.
#include "ui/cursor.h"

#include <algorithm>

#include "base/float_int.h"
#include "entities/entity.h"
#include "game/game_state.h"
#include "platform/gfx/types.h"
#include "render/renderer.h"
#include "ui/tooltip.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// Chooses the cursor for the pointer, owns the cursor records and draws the current one.
// UpdateGameCursor takes a slot from ChooseGameCursor, splits off the refused mark and passes the
// rest to SetCursorType, which switches between the system pointer and a drawn animation.
// DrawCursor then sets the hardware cursor, or advances the animation and paints it at the
// pointer. Slot, frame, frame time and refused mark are window manager members, so each draw goes
// on from where the last one stopped. The names below stand in slot order: the position of a name
// is its slot number.
constexpr const char* kSlotNames[kCursorSlotCount] = {
    "default", "selection", "drag_selection", "movement", "attack",  "recharge",   "take_scrap",
    "complete_service", "get_in", "repair", "upgrade", "transform", "land", "take_off",
    "submerge", "emerge", "aim_target", "disable", "help"};

// A hardware cursor picture is taken as 32 pixels square.
constexpr int kHardwareCursorSize = 32;
// Frame steps one draw may take; a larger jump restarts the frame's time.
constexpr int kMaxFrameSteps = 4096;

int TextureWidth(int texture) {
  const CrTexture* t = crTGetTexture(texture);
  return t ? static_cast<int>(t->width) : 0;
}

// A frame outside the list counts as frame 0, which covers the -1 that SetCursorType stores until
// the next draw. No frames, or a texture that is not found, gives 0.
int FrameWidth(const CursorRecord& record, int frame) {
  if (record.frames.empty()) return 0;
  if (frame < 0 || frame >= record.FrameCount()) frame = 0;
  return TextureWidth(record.frames[static_cast<size_t>(frame)]);
}

int Round(float v) { return TruncToInt(v + 0.5f); }

}  // namespace

const char* CursorSlotName(int slot) { return slot >= 0 && slot < kCursorSlotCount ? kSlotNames[slot] : ""; }

// Records cannot be copied, so a handle has one owner and is destroyed once, for example when
// SetCursor replaces the record.
CursorRecord::~CursorRecord() {
  if (IsHardware()) platform::DestroyCursor(hardware);
}

void SyncSystemCursor(bool show) {
  if (show) {
    // ShowCursor changes a counter and returns its new value, so a step too far is taken back.
    // From -1 the count becomes 0 and stays; from 0 it becomes 1 and is lowered to 0 again. A
    // count further off moves one step per call.
    if (platform::ShowCursor(true) > 0) platform::ShowCursor(false);
  } else {
    // The mirror case: from 0 the count becomes -1 and stays, from -1 it becomes -2 and is raised
    // again.
    if (platform::ShowCursor(false) < -1) platform::ShowCursor(true);
  }
}

int ChooseGameCursor() {
  GameStateStruct& game = GetGameState();
  if (game.paused || GetWindowManager().PointerOverWindow()) return kCursorDefault;
  // The second hover slot is the entity under the pointer (the first is the target, which
  // leaves the selected units out).
  Entity* under = game.hoverEntities[1];
  // A selection decides alone, even with nothing under the pointer, in which case the target
  // passed on is null.
  if (game.selectionHead) return game.selectionHead->GetCursorForTarget(under);
  if (under && under->state && under->Owner() == game.localPlayer && under->IsSelectable()) return kCursorSelection;
  return kCursorDefault;
}

// ---------------------------------------------------------------- the window manager's slots

void WindowManager::SetCursor(int slot, std::unique_ptr<CursorRecord> record) {
  if (slot < 0 || slot >= kCursorSlotCount) return;
  // Frees the record the slot held before, so a pointer obtained from GetCursor must not be kept
  // across this call.
  cursors_[static_cast<size_t>(slot)] = std::move(record);
}

void WindowManager::FreeCursors() {
  // cursorSlot_ keeps its value, so CurrentCursorRecord returns null until that slot is filled
  // again; its callers here check for that.
  for (auto& record : cursors_) record.reset();
}

const CursorRecord* WindowManager::GetCursor(int slot) const {
  return slot >= 0 && slot < kCursorSlotCount ? cursors_[static_cast<size_t>(slot)].get() : nullptr;
}

const CursorRecord* WindowManager::CurrentCursorRecord() const { return GetCursor(cursorSlot_); }

void WindowManager::SetCursorType(int slot) {
  const CursorRecord* record = GetCursor(slot);
  // An empty slot leaves the current cursor in place. As cursorSlot_ is unchanged too,
  // UpdateGameCursor asks again on its next call.
  if (!record) return;
  cursorSlot_ = slot;
  if (record->IsHardware()) {
    SyncSystemCursor(pointerShown_);
    platform::SetCursor(record->hardware);
  } else {
    SyncSystemCursor(false);
    // Makes the next DrawCursor begin at frame 0 with its time cleared.
    cursorFrame_ = -1;
  }
}

void WindowManager::ShowPointer(bool show) {
  const CursorRecord* record = CurrentCursorRecord();
  // A drawn cursor needs no call here, because DrawCursor checks pointerShown_ itself.
  if (record && record->IsHardware()) SyncSystemCursor(show);
  pointerShown_ = show;
  UpdateHover();
}

void WindowManager::UpdateGameCursor() {
  int slot = ChooseGameCursor();
  // A refused slot arrives with 0x8000 added: 0x8004 turns the overlay on and leaves slot 4.
  if (slot > kCursorRefused) {
    refusedOverlay_ = true;
    slot -= kCursorRefused;
  } else {
    refusedOverlay_ = false;
  }
  if (slot != cursorSlot_) SetCursorType(slot);
}

int WindowManager::GetCursorHeight() const {
  const CursorRecord* record = CurrentCursorRecord();
  if (!record) return 0;
  if (record->IsHardware()) return kHardwareCursorSize;
  // Frames are drawn as squares, so the width also serves as the height.
  return FrameWidth(*record, cursorFrame_);
}

WidgetPoint WindowManager::GetCursorImagePos() {
  const CursorRecord* record = CurrentCursorRecord();
  // While the pointer is hidden or suppressed, or has no record, the last computed position is
  // returned.
  if (record && pointerShown_ && !suppressed_) {
    if (record->IsHardware()) {
      // The hotspot of a hardware cursor is taken as its centre: a pointer at 100, 100 gives 84,
      // 84.
      cursorImagePos_ = {pointer_.x - kHardwareCursorSize / 2, pointer_.y - kHardwareCursorSize / 2};
    } else {
      const float s = static_cast<float>(FrameWidth(*record, cursorFrame_));
      cursorImagePos_ = {pointer_.x - Round(s * record->hotspotX), pointer_.y - Round(s * record->hotspotY)};
    }
  }
  return cursorImagePos_;
}

void WindowManager::DrawCursorQuad(const CursorRecord& record, int frame, int x0, int y0, int x1, int y1) {
  // Goes into the top byte of the colour, over white: 128 gives 0x80FFFFFF, so the picture keeps
  // its own colours and only its opacity changes.
  const uint32_t alpha = GetGameOptions().markerValue;
  DrawTexturedRect(record.frames[static_cast<size_t>(frame)], static_cast<float>(x0), static_cast<float>(y0),
                   static_cast<float>(x1), static_cast<float>(y1), 0.0f, 0.0f, 1.0f, 1.0f, (alpha << 24) | 0xFFFFFFu);
}

void WindowManager::DrawCursor(float elapsedSeconds) {
  const CursorRecord* record = CurrentCursorRecord();
  if (!record || !pointerShown_ || suppressed_) return;
  const CursorRecord* refused = GetCursor(kCursorDisable);
  if (record->IsHardware()) {
    SyncSystemCursor(true);
    // A hardware cursor has no quad to draw the refusal over: the refused cursor shows the
    // "disable" slot's own hardware cursor in its place, so that a refusal can be seen at all.
    const bool showRefused = refusedOverlay_ && refused != nullptr && refused->IsHardware();
    platform::SetCursor(showRefused ? refused->hardware : record->hardware);
  } else if (record->FrameCount() > 0) {
    const int count = record->FrameCount();
    // Kept within the frames, because it becomes an index when the animation wraps.
    const int loop = std::min(std::max(record->loopFrame, 0), count - 1);
    if (cursorFrame_ < 0 || cursorFrame_ >= count) {
      cursorFrame_ = 0;
      cursorFrameTime_ = 0.0f;
    } else {
      // Time is counted in hundredths of a second, like the delays. With delays 10 and 20, a step
      // of 0.25 seconds from zero gives 25; frame 0 uses up 10, and frame 1 holds with 15 left.
      if (elapsedSeconds > 0.0f) cursorFrameTime_ += elapsedSeconds * 100.0f;
      int steps = 0;
      for (;;) {
        const int32_t delay = record->delays[static_cast<size_t>(cursorFrame_)];
        // A delay of 0 or less holds its frame for good; without this test the loop would subtract
        // nothing and run on to the step limit.
        if (delay <= 0 || TruncToInt(cursorFrameTime_) <= delay) break;
        if (++steps > kMaxFrameSteps) {
          cursorFrameTime_ = 0.0f;
          break;
        }
        cursorFrameTime_ -= static_cast<float>(delay);
        if (++cursorFrame_ >= count) cursorFrame_ = loop;
      }
    }
    // One size serves both axes. With a 32 pixel frame, hotspotX 0.25 and the pointer at 100, the
    // quad runs from 92 to 124.
    const float s = static_cast<float>(FrameWidth(*record, cursorFrame_));
    const int x0 = pointer_.x - TruncToInt(s * record->hotspotX + 0.5f);
    const int x1 = pointer_.x + TruncToInt((1.0f - record->hotspotX) * s + 0.5f);
    const int y0 = pointer_.y - TruncToInt(s * record->hotspotY + 0.5f);
    const int y1 = pointer_.y + TruncToInt((1.0f - record->hotspotY) * s + 0.5f);
    crSetDepth2D(0.5f);
    crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
    SetLinearFiltering();
    DrawCursorQuad(*record, cursorFrame_, x0, y0, x1, y1);
    // Frame 0 of the "disable" slot is stretched over the same rectangle, whatever its own size.
    if (refusedOverlay_ && refused && refused->FrameCount() > 0) DrawCursorQuad(*refused, 0, x0, y0, x1, y1);
  }
  // Reached for hardware and drawn cursors alike, and last, so that the tooltip lies over a drawn
  // cursor. The early return above skips it while the pointer is hidden.
  tooltip_->Draw(nullptr);
}

}  // namespace kvz
