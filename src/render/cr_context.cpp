// The one renderer context and its reset for tests.
#include "render/cr_context.h"

#include <algorithm>
#include <new>

namespace kvz {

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

void crResetContext() {
  CrContext& c = Cr();
  if (c.backBufferLocked && c.backBuffer) c.backBuffer->Unlock(nullptr);
  for (auto& t : c.textures) {
    if (t && t->lockedPixels && t->surface) t->surface->Unlock(nullptr);
  }
  // Rebuilt in place: the application shell keeps references to some of its fields.
  c.~CrContext();
  new (&c) CrContext();
}

}  // namespace kvz
