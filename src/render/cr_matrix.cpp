// Matrix slots and the matrix stack (dirty device slots sent just before each draw), the
// viewport, projection, view and depth-range builders, and the frame bracket with its frame
// rate, lost-device recovery, clearing, transparent pass and presentation.
#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "base/log_manager.h"
#include "platform/sys.h"
#include "platform/window/display.h"
#include "platform/window/window.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// The device transform of each slot; 0 for the working slots.
constexpr uint32_t kSlotTransform[kCrMatrixSlots] = {0, 0, 0, 0, gfx::kTransformWorld, gfx::kTransformView,
                                                     gfx::kTransformProjection, gfx::kTransformWorld1,
                                                     gfx::kTransformWorld2, gfx::kTransformWorld3,
                                                     gfx::kTransformTexture0, gfx::kTransformTexture0 + 1,
                                                     gfx::kTransformTexture0 + 2, gfx::kTransformTexture0 + 3};
// Leaves out the first four slots, which have no device transform. With 14 slots this is 0x3FF0.
constexpr uint32_t kDeviceSlotMask = ((1u << kCrMatrixSlots) - 1u) & ~0xFu;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kCrMatrixSlots; }

// current = m x current.
void Premultiply(const Matrix4& m) {
  // The newest factor goes on the left and translations sit in row 3, so points are row vectors
  // and the last call acts on them first: crTranslate followed by crScale scales a point, then
  // moves it.
  CrContext& c = Cr();
  if (!ValidSlot(c.currentSlot)) return;
  Matrix4& current = c.matrices[c.currentSlot];
  Matrix4::Multiply(m, current, current);
  c.dirtyMask |= 1u << c.currentSlot;
}

// Sets both flags together: frameOk stops crEndFrame from presenting, and deviceLost lets the next
// crBeginFrame try to recover. With frameOk false alone, crBeginFrame just returns -1.
void MarkLost(CrContext& c) {
  c.frameOk = false;
  c.deviceLost = true;
}

// 1 byte and 1024 bytes both give 1, 1025 gives 2, and 0 stays 0.
uint32_t KiloBytesRoundedUp(uint64_t bytes) { return static_cast<uint32_t>((bytes + 1023) / 1024); }

void BuildStatisticsText(CrContext& c) {
  // Cleared before anything can fail, so the text is empty rather than stale when statistics are
  // off or a query fails.
  c.statisticsText.clear();
  if (!c.showStatistics || !c.device) return;
  gfx::TextureManagerInfo m;
  gfx::TexturingInfo t;
  if (gfx::Failed(c.device->GetInfo(gfx::kInfoIdTextureManager, &m, sizeof m)) ||
      gfx::Failed(c.device->GetInfo(gfx::kInfoIdTexturing, &t, sizeof t))) {
    return;
  }
  char text[1024];
  std::snprintf(text, sizeof text,
                "NumEvicts:%d\nNumVidCreates:%d\nNumTexturesUsed:%d\nNumUsedTexInVid:%d\nWorkingSet:%d\n"
                "WorkingSetKBytes:%d\nTotalManaged:%d\nTotalBytes:%d\n\nNumLoads:%d\nApproxKBytesLoaded:%d\n"
                "NumPreLoads:%d\nNumSet:%d\nNumCreates:%d\nNumDestroys:%d\nNumLocks:%d\n",
                static_cast<int>(m.numEvicts), static_cast<int>(m.numVidCreates),
                static_cast<int>(m.numTexturesUsed), static_cast<int>(m.numUsedTexInVid),
                static_cast<int>(m.workingSet), static_cast<int>(m.workingSetBytes / 1024),
                static_cast<int>(m.totalManaged), static_cast<int>(m.totalBytes / 1024),
                static_cast<int>(t.numLoads), static_cast<int>(t.approxBytesLoaded / 1024),
                static_cast<int>(t.numPreLoads), static_cast<int>(t.numSet), static_cast<int>(t.numCreates),
                static_cast<int>(t.numDestroys), static_cast<int>(t.numLocks));
  c.statisticsText = text;
}

}  // namespace

// ---------------------------------------------------------------- slots and stack

int crMatrixMode(int slot) {
  // The slot is stored unchecked. While it is invalid, the calls that change the current matrix do
  // nothing and crGetMatrix reads slot 0. The return value lets a caller switch back afterwards.
  CrContext& c = Cr();
  const int previous = c.currentSlot;
  c.currentSlot = slot;
  return previous;
}

const Matrix4& crGetMatrix() {
  const CrContext& c = Cr();
  return c.matrices[ValidSlot(c.currentSlot) ? c.currentSlot : 0];
}

void crLoadMatrix(const Matrix4& m) {
  CrContext& c = Cr();
  if (!ValidSlot(c.currentSlot)) return;
  c.matrices[c.currentSlot] = m;
  // Each write to a slot must set its bit, or crFlushMatrices leaves the device with the old
  // matrix.
  c.dirtyMask |= 1u << c.currentSlot;
}

void crLoadIdentity() {
  Matrix4 m;
  crLoadMatrix(Matrix4::SetIdentity(m));
}

void crMultMatrix(const Matrix4& m) { Premultiply(m); }

void crTranslate(const Vector3& v) {
  Matrix4 t;
  Matrix4::SetIdentity(t);
  t.m[3][0] = v.x;
  t.m[3][1] = v.y;
  t.m[3][2] = v.z;
  Premultiply(t);
}

void crScale(const Vector3& v) {
  Matrix4 s;
  Matrix4::SetIdentity(s);
  s.m[0][0] = v.x;
  s.m[1][1] = v.y;
  s.m[2][2] = v.z;
  Premultiply(s);
}

void crRotate(const Quaternion& q) {
  Matrix4 r;
  q.ToMatrix(r);
  Premultiply(r);
}

void crMultMatrixSlot(int slot) {
  if (!ValidSlot(slot)) return;
  const Matrix4 other = Cr().matrices[slot];  // a copy: the slot may be the current one
  Premultiply(other);
}

void crApplyBaseMatrix() {
  // Copied first, so the multiplication doesn't read through a reference into the context it is
  // changing.
  const Matrix4 base = Cr().baseMatrix;
  Premultiply(base);
}

// Maps clip space -1..1 to pixels, with y turned downwards: for 800 x 600 at the origin, (-1, 1)
// goes to (0, 0) and (1, -1) to (800, 600). In a chain from object to screen it must be multiplied
// in before the projection, as the earliest factor acts last. The halves are whole pixels, so an
// odd size rounds down.
void crMultViewportMatrix() {
  const CrContext& c = Cr();
  const float hw = static_cast<float>(c.viewportWidth / 2);
  const float hh = static_cast<float>(c.viewportHeight / 2);
  Matrix4 v;
  Matrix4::SetIdentity(v);
  v.m[0][0] = hw;
  v.m[1][1] = -hh;
  v.m[3][0] = static_cast<float>(c.viewportX) + hw;
  v.m[3][1] = static_cast<float>(c.viewportY) + hh;
  Premultiply(v);
}

// One stack serves all slots and doesn't record which slot was saved. A pop writes to the slot
// current at that time, so select the same slot again unless a copy to another one is wanted.
int crPushMatrix() {
  CrContext& c = Cr();
  if (!ValidSlot(c.currentSlot) || c.stackDepth >= kCrMatrixStackDepth) {
    LogGeneral("crPushMatrix: refused (slot %d, depth %d)\n", c.currentSlot, c.stackDepth);
    return -1;
  }
  c.stack[c.stackDepth++] = c.matrices[c.currentSlot];
  return 0;
}

// Has the result of a push followed at once by a pop: the matrix and depth stay the same and the
// slot becomes dirty. It is refused on a full stack, just as the push would be.
int crPushPopMatrix() {
  CrContext& c = Cr();
  if (!ValidSlot(c.currentSlot) || c.stackDepth >= kCrMatrixStackDepth) {
    LogGeneral("crPushMatrix: refused (slot %d, depth %d)\n", c.currentSlot, c.stackDepth);
    return -1;
  }
  c.dirtyMask |= 1u << c.currentSlot;
  return 0;
}

int crPopMatrix() {
  CrContext& c = Cr();
  if (!ValidSlot(c.currentSlot) || c.stackDepth <= 0) {
    LogGeneral("crPopMatrix: refused (slot %d, depth %d)\n", c.currentSlot, c.stackDepth);
    return -1;
  }
  --c.stackDepth;
  // The depth is lowered first because it counts the used entries, so the top one is at depth - 1.
  c.matrices[c.currentSlot] = c.stack[c.stackDepth];
  c.dirtyMask |= 1u << c.currentSlot;
  return 0;
}

void crInvertRotation() {
  CrContext& c = Cr();
  if (!ValidSlot(c.currentSlot)) return;
  Matrix4 out;
  // A nonzero result means there is no inverse; the current matrix then stays as it was, since the
  // work is done in a separate one.
  if (Matrix4::Invert3x3(c.matrices[c.currentSlot], out) != 0) return;
  crLoadMatrix(out);
}

void crInvertMatrix() {
  CrContext& c = Cr();
  if (!ValidSlot(c.currentSlot)) return;
  Matrix4 out;
  if (Matrix4::InvertAffine(c.matrices[c.currentSlot], out) != 0) return;
  crLoadMatrix(out);
}

// These three read the current slot, so crMatrixMode decides which space the result is in.
void crTransformPoint(const Vector3& p, Vector3& out) { Matrix4::TransformPoint(crGetMatrix(), p, out); }
void crTransformVector(const Vector3& v, Vector3& out) { Matrix4::TransformVector(crGetMatrix(), v, out); }
void crTransformPointW(const Vector3& p, Vector3& out, float& w) {
  Matrix4::TransformPointW(crGetMatrix(), p, out, w);
}

void crFlushMatrices() {
  CrContext& c = Cr();
  uint32_t pending = c.dirtyMask & kDeviceSlotMask;
  // Without a device the dirty bits are kept, so the matrices are sent by the first flush that has
  // one.
  if (pending == 0 || !c.device) return;
  for (int slot = 4; slot < kCrMatrixSlots; ++slot) {
    if (!(pending & (1u << slot))) continue;
    c.device->SetTransform(kSlotTransform[slot], c.matrices[slot].Data());
  }
  // Only the device bits are cleared. However often a slot changed since the last flush, it costs
  // one SetTransform.
  c.dirtyMask &= ~kDeviceSlotMask;
}

// ---------------------------------------------------------------- view

void crSetViewport(int x, int y, int width, int height) {
  CrContext& c = Cr();
  // An x of -1 selects the whole screen and the other arguments are ignored.
  if (x == -1) {
    x = 0;
    y = 0;
    width = c.screenWidth;
    height = c.screenHeight;
  }
  // Stored even without a device, because crMultViewportMatrix works from these values.
  c.viewportX = x;
  c.viewportY = y;
  c.viewportWidth = width;
  c.viewportHeight = height;
  if (!c.device) return;
  gfx::Viewport v;
  v.x = static_cast<uint32_t>(x);
  v.y = static_cast<uint32_t>(y);
  v.width = static_cast<uint32_t>(width);
  v.height = static_cast<uint32_t>(height);
  v.minZ = 0.0f;
  v.maxZ = 1.0f;
  c.device->SetViewport(v);
}

// The angle is the full horizontal one in radians, and aspect is height over width; a negative
// aspect takes the screen's, 0.75 for 800 x 600. The result is multiplied into the current slot,
// so select the projection slot and load the identity first for a plain projection.
void crPerspective(float fov, float aspect, float zNear, float zFar) {
  CrContext& c = Cr();
  c.fieldOfView = fov;
  if (aspect < 0.0f && c.screenWidth > 0) {
    aspect = static_cast<float>(c.screenHeight) / static_cast<float>(c.screenWidth);
  }
  const float cot = 1.0f / std::tan(fov * 0.5f);
  Matrix4 p;
  Matrix4::SetZero(p);
  p.m[0][0] = cot;
  p.m[1][1] = cot / aspect;
  // Depth runs from 0 at zNear to 1 at zFar after the divide by w, which is the view z. With 1 and
  // 101 the terms are 1.01 and -1.01, so z = 101 gives (102.01 - 1.01) / 101 = 1.
  p.m[2][2] = zFar / (zFar - zNear);
  p.m[2][3] = 1.0f;
  p.m[3][2] = -zNear * zFar / (zFar - zNear);
  Premultiply(p);
}

// Returns -1 and leaves the matrix alone when eye and target practically coincide, as there is
// then no direction to look in.
int crLookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
  Vector3 f = target - eye;
  const float length = Vector3::Length(f);
  if (length < 1e-6f) return -1;
  f = f * (1.0f / length);
  const Vector3 candidates[3] = {up, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  Vector3 u;
  bool found = false;
  for (const Vector3& axis : candidates) {
    // Removes the part of the axis along the view direction. If almost nothing is left, the axis
    // is parallel to the view and the next candidate is tried; a direction can't be parallel to
    // both Y and Z.
    u = axis - f * Vector3::Dot(f, axis);
    const float ul = Vector3::Length(u);
    if (ul >= 1e-6f) {
      u = u * (1.0f / ul);
      found = true;
      break;
    }
  }
  if (!found) return -1;
  Vector3 r;
  Vector3::Cross(r, u, f);
  Matrix4 v;
  Matrix4::SetIdentity(v);
  v.m[0][0] = r.x;
  v.m[0][1] = u.x;
  v.m[0][2] = f.x;
  v.m[1][0] = r.y;
  v.m[1][1] = u.y;
  v.m[1][2] = f.y;
  v.m[2][0] = r.z;
  v.m[2][1] = u.z;
  v.m[2][2] = f.z;
  // These dot products move the eye to the origin of view space.
  v.m[3][0] = -Vector3::Dot(r, eye);
  v.m[3][1] = -Vector3::Dot(u, eye);
  v.m[3][2] = -Vector3::Dot(f, eye);
  Premultiply(v);
  return 0;
}

// Shifts both clip planes of the projection slot, whichever slot is current. The old matrix is
// saved before any early return, so a caller can always put it back.
void crOffsetDepthRange(float offset, Matrix4* saved) {
  CrContext& c = Cr();
  Matrix4& p = c.matrices[kCrSlotProjection];
  if (saved) *saved = p;
  const float p22 = p.m[2][2];
  if (p22 == 0.0f || p22 == 1.0f) return;  // not a perspective projection: nothing to move
  // Solves the terms built by crPerspective for the planes: 1.01 and -1.01 give near 1 and far
  // 101. An offset of 0.5 then makes them 1.5 and 101.5, with new terms 1.015 and -1.5225.
  const float zNear = -p.m[3][2] / p22;
  const float zFar = -(p22 * zNear) / (1.0f - p22);
  const float n = zNear + offset;
  const float f = zFar + offset;
  if (f == n) return;
  p.m[2][2] = f / (f - n);
  p.m[3][2] = -n * f / (f - n);
  c.dirtyMask |= 1u << kCrSlotProjection;
}

// ---------------------------------------------------------------- frame

void crSetClearColor(ArgbColor color) { Cr().clearColor = color; }

namespace {

// The frame rate's count of one frame at tick count `now`.
void CountFrame(CrContext& c, uint32_t now) {
  // Unsigned subtraction stays right when the tick count wraps. A count of 60 after 1200 ms gives
  // 50 frames per second.
  const uint32_t elapsed = now - c.lastFpsTime;
  if (elapsed > 1000) {
    c.fps = static_cast<float>(c.frameCounter) / (static_cast<float>(elapsed) * 0.001f);
    c.fpsRounded = static_cast<int32_t>(c.fps + 0.5f);
    c.frameCounter = 0;
    c.lastFpsTime = now;
  } else {
    ++c.frameCounter;
  }
}

}  // namespace

// Counts a frame that doesn't go through crBeginFrame; calling both for one frame would count it
// twice.
void crCountFrame() { CountFrame(Cr(), platform::GetTickCount()); }

// Returns 0 only with an open scene. Otherwise -1 means no usable device or surface, -2 that the
// device is still lost, -3 that clearing failed and -5 that the scene could not begin. The last
// two mark the device lost, so the next call tries to restore the surfaces.
int crBeginFrame() {
  CrContext& c = Cr();
  const uint32_t now = platform::GetTickCount();
  CountFrame(c, now);
  if (!c.device || !c.directDraw) return -1;
  if (c.deviceLost) {
    if (gfx::Failed(c.directDraw->TestCooperativeLevel())) return -2;
    if (gfx::Failed(c.directDraw->RestoreAllSurfaces())) {
      LogGeneral("crBeginFrame: no render surface available\n");
      return -1;
    }
    c.frameOk = true;
    c.deviceLost = false;
  } else if (!c.frameOk) {
    return -1;
  }
  uint32_t flags = gfx::kClearZBuffer;
  if (c.stencilDepth > 0) flags |= gfx::kClearStencil;
  // The picture is cleared only when the clear colour has alpha 0: 00000000 clears to black, while
  // FF000000 keeps the old picture and clears just depth and stencil.
  if (ArgbAlpha(c.clearColor) == 0) flags |= gfx::kClearTarget;
  if (gfx::Failed(c.device->Clear(0, nullptr, flags, c.clearColor, 1.0f, 0))) {
    MarkLost(c);
    return -3;
  }
  if (now - c.lastStatisticsLog > 30000) {
    c.lastStatisticsLog = now;
    LogGeneral("crBeginFrame: used %d textures (%d kB)\n", c.peakTextureCount,
               static_cast<int>(KiloBytesRoundedUp(c.peakTextureBytes)));
  }
  if (c.sceneOpen) {
    // The last frame was abandoned inside its scene (a failure marked the device lost).
    c.device->EndScene();
    c.sceneOpen = false;
  }
  if (gfx::Failed(c.device->BeginScene())) {
    MarkLost(c);
    return -5;
  }
  c.sceneOpen = true;
  crResetSortedBatches();
  return 0;
}

// With present 0 the scene is closed but nothing is shown. A frame that had already failed also
// returns 0, so the result doesn't tell whether a picture appeared.
int crEndFrame(int present) {
  CrContext& c = Cr();
  if (!c.device) return 0;
  if (!c.frameOk) {
    // A frame that failed on the way still closes its scene, so the next one can begin.
    if (c.sceneOpen) c.device->EndScene();
    c.sceneOpen = false;
    return 0;
  }
  BuildStatisticsText(c);
  // Must come before EndScene, as the sorted batches can be drawn only inside the scene.
  crFlushSorted();
  // Reset before the call, so that even if EndScene fails the next frame doesn't try to close this
  // scene again.
  c.sceneOpen = false;
  if (const gfx::HResult r = c.device->EndScene(); gfx::Failed(r)) {
    MarkLost(c);
    return r;
  }
  if (!present) return 0;
  gfx::Backend* backend = present == kCrPresentUnpaced ? gfx::CurrentBackend() : nullptr;
  // Pacing is switched off, and later on again, only if it was on. It is restored before the
  // result is checked, so a failed present can't leave it off.
  const bool paced = backend != nullptr && backend->RetraceWait();
  if (paced) backend->SetRetraceWait(false);
  gfx::HResult r = gfx::kOk;
  if (c.windowed) {
    r = crPresentWindowed();
  } else {
    r = c.primarySurface->Flip(nullptr, gfx::kFlipWait);
  }
  if (paced) backend->SetRetraceWait(true);
  if (gfx::Failed(r)) {
    MarkLost(c);
    return r;
  }
  ++c.presents;
  return 0;
}

int crPresentWindowed() {
  CrContext& c = Cr();
  if (!c.windowed && c.primarySurface) {
    // Full screen: an exposed window shows the last flipped picture again (screens that draw
    // nothing more, as the slide show, rely on it).
    gfx::RepaintWindow();
    return 0;
  }
  // Nothing to copy from or to counts as success and doesn't mark the device lost.
  if (!c.windowed || !c.primarySurface || !c.backBuffer) return 0;
  // The window's rectangle on the desktop, inset by its frame to the client area.
  gfx::Rect r{0, 0, c.screenWidth, c.screenHeight};
  if (c.window && c.window->IsCreated()) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(c.window->Handle(), &x, &y);
    c.window->GetClientSize(w, h);
    const int frameX = platform::GetSystemMetrics(platform::kSmCxDlgFrame);
    const int frameY = platform::GetSystemMetrics(platform::kSmCyDlgFrame);
    const int caption = platform::GetSystemMetrics(platform::kSmCyCaption);
    r = gfx::Rect{x + frameX, y + frameY + caption, x + w - frameX, y + h - frameY};
  }
  // A null source rectangle takes the whole back buffer, which is stretched if the target has
  // another size.
  const gfx::HResult result = c.primarySurface->Blt(&r, c.backBuffer.get(), nullptr, gfx::kBltWait, nullptr);
  if (gfx::Failed(result)) MarkLost(c);
  return result;
}

// Changes only when a counting interval of more than a second ends, and is 0 or older in between.
int crGetFps() { return Cr().fpsRounded; }

// Takes effect when the next good frame reaches crEndFrame, which rebuilds or empties the text.
void crShowStatistics(bool on) { Cr().showStatistics = on; }

const std::string& crGetStatisticsText() { return Cr().statisticsText; }

}  // namespace kvz
