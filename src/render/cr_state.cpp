// The render-state and texture-stage-state caches every state change of the game passes
// through (the device is called only on a real change), the texture binding per stage, and the
// five render-mode presets built on them.
#include <algorithm>

#include "base/log_manager.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

// Each change is checked against the copy held in the context from Cr(), and the device hears of
// it only if the two differ. The helpers and presets below all write through the two setters, so a
// state set on the device by another path leaves its copy stale until crResetStateCaches runs. A
// bad state number is logged and dropped. Textures follow the same idea in crSetTexture, with the
// bound surface as the copy.
void SetCachedRenderState(uint32_t state, uint32_t value) {
  CrContext& c = Cr();
  if (state >= static_cast<uint32_t>(kCrRenderStates)) {
    LogGeneral("SetCachedRenderState: no render state %u\n", state);
    return;
  }
  if (c.renderStates[state] == value || !c.device) return;
  c.renderStates[state] = value;
  c.device->SetRenderState(state, value);
}

void SetCachedTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  CrContext& c = Cr();
  if (stage >= static_cast<uint32_t>(kCrTextureStages) || state >= static_cast<uint32_t>(kCrStageStates)) {
    LogGeneral("SetCachedTextureStageState: no state %u of stage %u\n", state, stage);
    return;
  }
  uint32_t& entry = c.stageStates[stage][state];
  // Without a device the copy stays untouched, so the same value asked for once a device exists
  // still counts as a change.
  if (entry == value || !c.device) return;
  entry = value;
  c.device->SetTextureStageState(stage, state, value);
}

// Makes the copies match no ordinary value, so the next request for each state reaches the device
// even if it repeats the last one. Needed whenever the device's states may no longer agree with
// the copies.
void crResetStateCaches() {
  CrContext& c = Cr();
  std::fill(std::begin(c.renderStates), std::end(c.renderStates), kCrUnknownState);
  for (auto& stage : c.stageStates) std::fill(std::begin(stage), std::end(stage), kCrUnknownState);
  std::fill(std::begin(c.boundTexture), std::end(c.boundTexture), -1);
  for (auto& s : c.boundSurface) s.Reset();
}

void crSetColorOp(uint32_t operation, uint32_t arg1, uint32_t arg2, uint32_t stage) {
  SetCachedTextureStageState(stage, gfx::kTssColorOp, operation);
  SetCachedTextureStageState(stage, gfx::kTssColorArg1, arg1);
  SetCachedTextureStageState(stage, gfx::kTssColorArg2, arg2);
}

void crSetAlphaOp(uint32_t operation, uint32_t arg1, uint32_t arg2, uint32_t stage) {
  SetCachedTextureStageState(stage, gfx::kTssAlphaOp, operation);
  SetCachedTextureStageState(stage, gfx::kTssAlphaArg1, arg1);
  SetCachedTextureStageState(stage, gfx::kTssAlphaArg2, arg2);
}

void crSetTextureAddress(uint32_t u, uint32_t v, uint32_t stage) {
  SetCachedTextureStageState(stage, gfx::kTssAddressU, u);
  SetCachedTextureStageState(stage, gfx::kTssAddressV, v);
}

void crSetBlend(uint32_t srcFactor, uint32_t destFactor) {
  // Source times one plus destination times zero is just the source, so that pair turns blending
  // off, as does a source factor of 0 whatever destFactor holds.
  if (srcFactor == 0 || (srcFactor == gfx::kBlendOne && destFactor == gfx::kBlendZero)) {
    SetCachedRenderState(gfx::kRsAlphaBlendEnable, 0);
    SetCachedRenderState(gfx::kRsSrcBlend, gfx::kBlendOne);
    SetCachedRenderState(gfx::kRsDestBlend, gfx::kBlendZero);
    return;
  }
  SetCachedRenderState(gfx::kRsAlphaBlendEnable, 1);
  SetCachedRenderState(gfx::kRsSrcBlend, srcFactor);
  SetCachedRenderState(gfx::kRsDestBlend, destFactor);
}

void crSetAlphaTest(uint32_t function, uint32_t reference) {
  // Turning the test off leaves the old reference and function in place; that is harmless because
  // turning it on sets both again.
  if (function == 0) {
    SetCachedRenderState(gfx::kRsAlphaTestEnable, 0);
    return;
  }
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 1);
  SetCachedRenderState(gfx::kRsAlphaRef, reference);
  SetCachedRenderState(gfx::kRsAlphaFunc, function);
}

// Returns 1 only when the device was called; a bad stage, an unchanged surface or a missing device
// gives 0.
int crSetTexture(int textureIndex, uint32_t stage) {
  CrContext& c = Cr();
  if (stage >= static_cast<uint32_t>(kCrTextureStages)) return 0;
  c.boundTexture[stage] = textureIndex;
  gfx::Surface* surface = nullptr;
  // An index out of range or an empty slot leaves the surface null, which unbinds the stage.
  if (textureIndex >= 0 && textureIndex < kCrMaxTextures && c.textures[textureIndex]) {
    surface = c.textures[textureIndex]->surface.get();
  }
  // Surfaces are compared, not indices: a slot reloaded with a new surface is bound again under
  // its old index.
  if (surface == c.boundSurface[stage].get() || !c.device) return 0;
  c.boundSurface[stage] = gfx::Ref<gfx::Surface>(surface);
  c.device->SetTexture(stage, surface);
  return 1;
}

void crSetRenderMode(int preset) {
  using namespace gfx;
  // Runs before the switch, so an unknown preset also gets each stage reading its own coordinate
  // set.
  for (uint32_t stage = 0; stage < 3; ++stage) SetCachedTextureStageState(stage, kTssTexCoordIndex, stage);
  switch (preset) {
    case CR_MODE_OPAQUE:
      crSetBlend(kBlendOne, kBlendZero);
      crSetAlphaTest(0, 0);
      crSetColorOp(kTopModulate, kTaTexture, kTaDiffuse, 0);
      // A disabled colour operation ends the texture cascade, so only stage 0 contributes here.
      crSetColorOp(kTopDisable, kTaDiffuse, kTaDiffuse, 1);
      crSetAlphaOp(kTopDisable, kTaDiffuse, kTaDiffuse, 1);
      SetCachedTextureStageState(2, kTssColorOp, kTopDisable);
      SetCachedTextureStageState(2, kTssAlphaOp, kTopDisable);
      break;
    case CR_MODE_ALPHA:
    case CR_MODE_OVERLAY:
      SetCachedRenderState(kRsAlphaBlendEnable, 1);
      SetCachedRenderState(kRsSrcBlend, kBlendSrcAlpha);
      SetCachedRenderState(kRsDestBlend, kBlendInvSrcAlpha);
      // Drops texels whose alpha is 0, which blending would leave invisible anyway.
      crSetAlphaTest(kCmpGreater, 0);
      crSetColorOp(kTopModulate, kTaTexture, kTaDiffuse, 0);
      crSetAlphaOp(kTopModulate, kTaTexture, kTaDiffuse, 0);
      SetCachedTextureStageState(1, kTssColorOp, kTopDisable);
      SetCachedTextureStageState(1, kTssAlphaOp, kTopDisable);
      SetCachedTextureStageState(2, kTssColorOp, kTopDisable);
      SetCachedTextureStageState(2, kTssAlphaOp, kTopDisable);
      if (preset == CR_MODE_OVERLAY) {
        // No other preset sets culling, depth or addressing back, so whoever draws after an
        // overlay must restore them.
        SetCachedRenderState(kRsCullMode, kCullCCW);
        SetCachedRenderState(kRsZWriteEnable, 0);
        SetCachedRenderState(kRsZEnable, 0);
        SetCachedTextureStageState(0, kTssTexCoordIndex, 0);
        crSetTextureAddress(kTAddressClamp, kTAddressClamp, 0);
      }
      break;
    case CR_MODE_MULTIPLY:
      // The result is destination times source: 0.5 drawn over 0.8 leaves 0.4, and white leaves
      // the picture unchanged.
      crSetBlend(kBlendZero, kBlendSrcColor);
      crSetAlphaTest(kCmpGreater, 0);
      crSetColorOp(kTopModulate, kTaTexture, kTaDiffuse, 0);
      // Alpha comes from the texture alone, so the vertex alpha has no say in the alpha test.
      SetCachedTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
      SetCachedTextureStageState(0, kTssAlphaArg1, kTaTexture);
      SetCachedTextureStageState(1, kTssColorOp, kTopDisable);
      SetCachedTextureStageState(1, kTssAlphaOp, kTopDisable);
      SetCachedTextureStageState(2, kTssColorOp, kTopDisable);
      SetCachedTextureStageState(2, kTssAlphaOp, kTopDisable);
      break;
    case CR_MODE_TWO_TEXTURES:
      crSetBlend(kBlendOne, kBlendZero);
      crSetAlphaTest(0, 0);
      // Stage 0 passes its texture on unlit and stage 1 multiplies it by the second one, so 0.5
      // and 0.6 give 0.3; the diffuse colour takes no part.
      SetCachedTextureStageState(0, kTssColorOp, kTopSelectArg1);
      SetCachedTextureStageState(0, kTssColorArg1, kTaTexture);
      SetCachedTextureStageState(0, kTssAlphaOp, kTopDisable);
      crSetColorOp(kTopModulate, kTaTexture, kTaCurrent, 1);
      SetCachedTextureStageState(1, kTssAlphaOp, kTopDisable);
      SetCachedTextureStageState(2, kTssColorOp, kTopDisable);
      SetCachedTextureStageState(2, kTssAlphaOp, kTopDisable);
      break;
    default:
      break;  // only the coordinate indices
  }
}

}  // namespace kvz
