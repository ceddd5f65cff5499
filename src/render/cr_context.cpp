// The one renderer context and its reset for tests.
#include "render/cr_context.h"

#include <algorithm>

namespace kvz {

namespace {

std::unique_ptr<CrContext>& ContextSlot() {
  static std::unique_ptr<CrContext> context = std::make_unique<CrContext>();
  return context;
}

}  // namespace

CrContext::CrContext() {
  for (Matrix4& m : matrices) Matrix4::SetIdentity(m);
  for (Matrix4& m : stack) Matrix4::SetIdentity(m);
  Matrix4::SetIdentity(baseMatrix);
  std::fill(std::begin(renderStates), std::end(renderStates), kCrUnknownState);
  for (auto& stage : stageStates) std::fill(std::begin(stage), std::end(stage), kCrUnknownState);
  std::fill(std::begin(boundTexture), std::end(boundTexture), -1);
  vertexBuffers.resize(kCrMaxVertexBuffers);
  bufferRings.resize(kCrMaxBufferRings);
}

// Textures and buffers go before the device objects that made them.
CrContext::~CrContext() {
  backBufferLock = platform::gfx::LockedRect{};
  for (auto& t : textures) t.reset();
  for (auto& b : vertexBuffers) b.reset();
  for (auto& s : boundSurface) s.Reset();
  device.Reset();
  zBuffer.Reset();
  backBuffer.Reset();
  primarySurface.Reset();
  direct3D.Reset();
  directDraw.Reset();
}

CrContext& Cr() { return *ContextSlot(); }

void crResetContext() {
  std::unique_ptr<CrContext>& slot = ContextSlot();
  if (slot->backBufferLocked && slot->backBuffer) slot->backBuffer->Unlock(nullptr);
  for (auto& t : slot->textures) {
    if (t && t->lockedPixels && t->surface) t->surface->Unlock(nullptr);
  }
  slot.reset();
  slot = std::make_unique<CrContext>();
}

}  // namespace kvz
