// The render-state and texture-stage-state caches, the texture binding per stage and the
// render-mode presets, checked against the calls the recording back end receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/renderer.h"
#include "renderer_fixture.h"

namespace kvz {
namespace {

using test::RendererTest;
using namespace platform::gfx;

// A state's first value reaches the device because its cache entry starts unknown; an equal value
// after that is dropped. Four writes of kRsZEnable in the order 1, 1, 0, 0 therefore make two
// device calls.
TEST_F(RendererTest, CachedStatesReachTheDeviceOnlyOnChange) {
  StartRenderer();
  // Starting the renderer makes device calls of its own, so the record is emptied first and the
  // counts below cover this test's writes.
  ClearLog();
  SetCachedRenderState(kRsZEnable, 1);
  SetCachedRenderState(kRsZEnable, 1);
  SetCachedRenderState(kRsZEnable, 0);
  SetCachedRenderState(kRsZEnable, 0);
  SetCachedTextureStageState(1, kTssColorOp, kTopModulate);
  SetCachedTextureStageState(1, kTssColorOp, kTopModulate);
  SetCachedTextureStageState(2, kTssColorOp, kTopModulate);  // another stage: another entry
  // The whole list is compared, in order, so an extra, absent or swapped call fails. The object id
  // is taken from the current device, and the result code is part of each entry.
  EXPECT_EQ(Calls("SetRenderState"),
            (std::vector<std::string>{"SetRenderState#" + std::to_string(Cr().device->ObjectId()) + "(7, 1) = kOk",
                                      "SetRenderState#" + std::to_string(Cr().device->ObjectId()) + "(7, 0) = kOk"}));
  EXPECT_EQ(Log().Count("SetTextureStageState"), 2u);
  EXPECT_EQ(DeviceRenderState(kRsZEnable), 0u);
  EXPECT_EQ(DeviceStageState(2, kTssColorOp), kTopModulate);
}

// A new device does not have the states that the caches remember from the old one. Creating a
// device must therefore reset the entries to kCrUnknownState, or an equal value set later would be
// dropped and never arrive.
TEST_F(RendererTest, CachesStartUnknownAfterDeviceCreation) {
  StartRenderer();
  SetCachedRenderState(kRsCullMode, kCullNone);
  SetCachedTextureStageState(0, kTssAddressU, kTAddressClamp);
  // The same values, and the device's own defaults, reach a new device all the same.
  ASSERT_EQ(crCreateDevice(640, 480, 32, 24, 8, 0, 1), 0);
  // The comparison works in both directions: entries 137 and 141 must hold a known value, and the
  // others must not. The two exceptions are the states that creation itself sets through the
  // cache.
  for (int i = 0; i < kCrRenderStates; ++i) EXPECT_EQ(Cr().renderStates[i] == kCrUnknownState, i != 137 && i != 141);
  ClearLog();
  SetCachedRenderState(kRsCullMode, kCullNone);
  SetCachedRenderState(kRsZWriteEnable, 1);  // the device default
  SetCachedTextureStageState(0, kTssAddressU, kTAddressClamp);
  // A value equal to the device's default still has to be sent, because the cache holds what was
  // written through it and assumes nothing about defaults. Hence two calls of each type are
  // expected.
  SetCachedTextureStageState(0, kTssColorOp, kTopModulate);  // the device default
  EXPECT_EQ(Log().Count("SetRenderState"), 2u);
  EXPECT_EQ(Log().Count("SetTextureStageState"), 2u);
  // Lighting and vertex colours were switched off through the cache at creation.
  ClearLog();
  SetCachedRenderState(kRsLighting, 0);
  SetCachedRenderState(kRsColorVertex, 0);
  EXPECT_EQ(Log().Count("SetRenderState"), 0u);
}

// An index beyond a cache must be stopped before it is used, since it would address memory outside
// the array. The refusal writes a line to the text log and makes no device call.
TEST_F(RendererTest, StatesOutsideTheCachesAreRefused) {
  StartRenderer();
  CaptureLog();
  ClearLog();
  SetCachedRenderState(256, 1);
  // As a signed number this index would be -1, so it also covers a bounds check that compares
  // signed values.
  SetCachedRenderState(0xFFFFFFFFu, 1);
  SetCachedTextureStageState(8, kTssColorOp, 1);
  // The stage is valid here and the state is not, so both indices need a check of their own.
  SetCachedTextureStageState(0, 32, 1);
  EXPECT_TRUE(Log().calls().empty());
  const std::string log = Logged();
  EXPECT_NE(log.find("SetCachedRenderState: no render state 256\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SetCachedTextureStageState: no state 1 of stage 8\n"), std::string::npos) << log;
}

// crSetTexture returns 1 when it sends a binding to the device and 0 when it sends none. The
// decision rests on the surface behind the index, not on the index alone.
TEST_F(RendererTest, TextureBindingChangesOnlyWhenTheSurfaceDoes) {
  StartRenderer();
  const int a = crTCreate(16, 16, 32, 1, 0, 0, 0, -1);
  const int b = crTCreate(16, 16, 32, 1, 0, 0, 0, -1);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ClearLog();
  EXPECT_EQ(crSetTexture(a, 0), 1);
  EXPECT_EQ(crSetTexture(a, 0), 0);
  EXPECT_EQ(crSetTexture(b, 1), 1);
  EXPECT_EQ(crSetTexture(-1, 0), 1);  // unbinds once
  EXPECT_EQ(crSetTexture(-1, 0), 0);
  EXPECT_EQ(crSetTexture(5000, 0), 0);  // any invalid index means no texture
  // The index asked for is recorded even though it names no texture and no call was made: -1 and
  // 5000 both stand for no surface.
  EXPECT_EQ(Cr().boundTexture[0], 5000);
  EXPECT_EQ(crSetTexture(a, 9), 0);  // no such stage
  // Three of the seven calls change something: a on stage 0, b on stage 1, then nothing on stage
  // 0. The recorded arguments are the stage and the surface's object id, with 0 for no surface.
  const auto calls = Log().Find("SetTexture");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]->args[1], crTGetTexture(a)->surface->ObjectId());
  EXPECT_EQ(calls[1]->args[0], 1u);
  EXPECT_EQ(calls[2]->args[1], 0u);
  // A released texture no longer binds: its slot is empty.
  crSetTexture(a, 0);
  crTRelease(a);
  ClearLog();
  // The index equals the one bound before the release, yet the call must go out. Comparing indices
  // alone would return 0 here and leave the device with the released surface.
  EXPECT_EQ(crSetTexture(a, 0), 1);
  EXPECT_EQ(Log().Last("SetTexture")->args[1], 0u);
}

// ---------------------------------------------------------------- presets

struct Expect {
  bool stage;  // texture-stage state (else render state)
  // The stage number for a texture-stage state; for a render state it is 0 and is not read.
  uint32_t index;
  uint32_t state;
  uint32_t value;
};

Expect Rs(uint32_t state, uint32_t value) { return {false, 0, state, value}; }
Expect Ts(uint32_t stage, uint32_t state, uint32_t value) { return {true, stage, state, value}; }

struct PresetCase {
  int preset;
  std::vector<Expect> states;
  std::vector<uint32_t> untouched;  // render states the preset must leave alone
};

class PresetTest : public RendererTest, public ::testing::WithParamInterface<PresetCase> {};

// Each case starts from unknown caches, so a preset's writes show in the cache even where they
// equal the device's defaults.
TEST_P(PresetTest, SetsItsStatesAndNothingElse) {
  const PresetCase pc = GetParam();
  StartRenderer();
  ClearLog();
  crSetRenderMode(pc.preset);
  // Whatever the preset, stages 0 to 2 each take the texture coordinates of their own number.
  for (uint32_t stage = 0; stage < 3; ++stage) EXPECT_EQ(DeviceStageState(stage, kTssTexCoordIndex), stage);
  for (const Expect& e : pc.states) {
    if (e.stage) {
      EXPECT_EQ(DeviceStageState(e.index, e.state), e.value) << "stage " << e.index << " state " << e.state;
      // The cache is compared as well as the device: a preset that wrote to the device directly
      // would leave the two disagreeing, and later writes would be wrongly dropped.
      EXPECT_EQ(Cr().stageStates[e.index][e.state], e.value);
    } else {
      EXPECT_EQ(DeviceRenderState(e.state), e.value) << "render state " << e.state;
      EXPECT_EQ(Cr().renderStates[e.state], e.value);
    }
  }
  for (uint32_t state : pc.untouched) EXPECT_EQ(Cr().renderStates[state], kCrUnknownState) << state;
  // Applied again, nothing reaches the device.
  ClearLog();
  // A second application adds no call, which holds only if the preset's writes all pass through
  // the caches.
  crSetRenderMode(pc.preset);
  EXPECT_TRUE(Log().calls().empty());
}

// A state in neither list is not checked, such as the stage 0 alpha operation of CR_MODE_OPAQUE.
// The blend factors give the effect: source alpha 0.25 mixes 0.25 of the source with 0.75 of the
// destination in CR_MODE_ALPHA, while CR_MODE_MULTIPLY scales the destination by the source
// colour, 0.5 x 0.8 = 0.4. In CR_MODE_TWO_TEXTURES stage 0 passes its texture on and stage 1
// multiplies its own by that result through kTaCurrent.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetTest,
    ::testing::Values(
        PresetCase{CR_MODE_OPAQUE,
                   {Rs(kRsAlphaBlendEnable, 0), Rs(kRsSrcBlend, kBlendOne), Rs(kRsDestBlend, kBlendZero),
                    Rs(kRsAlphaTestEnable, 0), Ts(0, kTssColorOp, kTopModulate), Ts(0, kTssColorArg1, kTaTexture),
                    Ts(0, kTssColorArg2, kTaDiffuse), Ts(1, kTssColorOp, kTopDisable),
                    Ts(1, kTssColorArg1, kTaDiffuse), Ts(1, kTssColorArg2, kTaDiffuse),
                    Ts(1, kTssAlphaOp, kTopDisable), Ts(1, kTssAlphaArg1, kTaDiffuse),
                    Ts(1, kTssAlphaArg2, kTaDiffuse), Ts(2, kTssColorOp, kTopDisable),
                    Ts(2, kTssAlphaOp, kTopDisable)},
                   {kRsZEnable, kRsZWriteEnable, kRsCullMode, kRsAlphaRef, kRsAlphaFunc}},
        PresetCase{CR_MODE_ALPHA,
                   {Rs(kRsAlphaBlendEnable, 1), Rs(kRsSrcBlend, kBlendSrcAlpha), Rs(kRsDestBlend, kBlendInvSrcAlpha),
                    Rs(kRsAlphaTestEnable, 1), Rs(kRsAlphaRef, 0), Rs(kRsAlphaFunc, kCmpGreater),
                    Ts(0, kTssColorOp, kTopModulate), Ts(0, kTssColorArg1, kTaTexture),
                    Ts(0, kTssColorArg2, kTaDiffuse), Ts(0, kTssAlphaOp, kTopModulate),
                    Ts(0, kTssAlphaArg1, kTaTexture), Ts(0, kTssAlphaArg2, kTaDiffuse),
                    Ts(1, kTssColorOp, kTopDisable), Ts(1, kTssAlphaOp, kTopDisable),
                    Ts(2, kTssColorOp, kTopDisable), Ts(2, kTssAlphaOp, kTopDisable)},
                   {kRsZEnable, kRsZWriteEnable, kRsCullMode}},
        PresetCase{CR_MODE_MULTIPLY,
                   {Rs(kRsAlphaBlendEnable, 1), Rs(kRsSrcBlend, kBlendZero), Rs(kRsDestBlend, kBlendSrcColor),
                    Rs(kRsAlphaTestEnable, 1), Rs(kRsAlphaRef, 0), Rs(kRsAlphaFunc, kCmpGreater),
                    Ts(0, kTssColorOp, kTopModulate), Ts(0, kTssColorArg1, kTaTexture),
                    Ts(0, kTssColorArg2, kTaDiffuse), Ts(0, kTssAlphaOp, kTopSelectArg1),
                    Ts(0, kTssAlphaArg1, kTaTexture), Ts(1, kTssColorOp, kTopDisable),
                    Ts(1, kTssAlphaOp, kTopDisable), Ts(2, kTssColorOp, kTopDisable)},
                   {kRsZEnable, kRsZWriteEnable, kRsCullMode}},
        PresetCase{CR_MODE_OVERLAY,
                   {Rs(kRsAlphaBlendEnable, 1), Rs(kRsSrcBlend, kBlendSrcAlpha), Rs(kRsDestBlend, kBlendInvSrcAlpha),
                    Rs(kRsAlphaTestEnable, 1), Rs(kRsAlphaFunc, kCmpGreater), Ts(0, kTssAlphaOp, kTopModulate),
                    Rs(kRsCullMode, kCullCCW), Rs(kRsZWriteEnable, 0), Rs(kRsZEnable, 0),
                    Ts(0, kTssTexCoordIndex, 0), Ts(0, kTssAddressU, kTAddressClamp),
                    Ts(0, kTssAddressV, kTAddressClamp), Ts(1, kTssColorOp, kTopDisable)},
                   {kRsFogEnable}},
        PresetCase{CR_MODE_TWO_TEXTURES,
                   {Rs(kRsAlphaBlendEnable, 0), Rs(kRsAlphaTestEnable, 0), Ts(0, kTssColorOp, kTopSelectArg1),
                    Ts(0, kTssColorArg1, kTaTexture), Ts(0, kTssAlphaOp, kTopDisable),
                    Ts(1, kTssColorOp, kTopModulate), Ts(1, kTssColorArg1, kTaTexture),
                    Ts(1, kTssColorArg2, kTaCurrent), Ts(1, kTssAlphaOp, kTopDisable),
                    Ts(2, kTssColorOp, kTopDisable), Ts(2, kTssAlphaOp, kTopDisable)},
                   {kRsZEnable, kRsCullMode}}));

// Presets are not complete state sets. CR_MODE_OPAQUE writes no depth or culling state, so the
// overlay's values stay until a caller sets them again; blending does go back to off.
TEST_F(RendererTest, OverlayThenOpaqueLeavesDepthOffAndCullingCounterClockwise) {
  StartRenderer();
  crSetRenderMode(CR_MODE_OVERLAY);
  crSetRenderMode(CR_MODE_OPAQUE);
  EXPECT_EQ(DeviceRenderState(kRsZEnable), 0u);
  EXPECT_EQ(DeviceRenderState(kRsZWriteEnable), 0u);
  EXPECT_EQ(DeviceRenderState(kRsCullMode), kCullCCW);
  EXPECT_EQ(DeviceRenderState(kRsAlphaBlendEnable), 0u);
}

// With blending and alpha testing off, CR_MODE_OPAQUE leaves the stage 0 alpha operation as it
// finds it: kTopSelectArg1 after CR_MODE_MULTIPLY, kTopModulate after CR_MODE_ALPHA.
TEST_F(RendererTest, OpaqueKeepsThePreviousStageZeroAlphaOperation) {
  StartRenderer();
  crSetRenderMode(CR_MODE_MULTIPLY);
  crSetRenderMode(CR_MODE_OPAQUE);
  EXPECT_EQ(DeviceStageState(0, kTssAlphaOp), kTopSelectArg1);
  crSetRenderMode(CR_MODE_ALPHA);
  crSetRenderMode(CR_MODE_OPAQUE);
  EXPECT_EQ(DeviceStageState(0, kTssAlphaOp), kTopModulate);
}

// The coordinate indices are written for a number that matches no preset too. They reach the
// device because the caches are still unknown after the start.
TEST_F(RendererTest, UnknownPresetSetsOnlyTheCoordinateIndices) {
  StartRenderer();
  ClearLog();
  crSetRenderMode(7);
  EXPECT_EQ(Log().Count("SetRenderState"), 0u);
  const auto calls = Log().Find("SetTextureStageState");
  ASSERT_EQ(calls.size(), 3u);
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(calls[s]->args, (std::vector<uint64_t>{s, kTssTexCoordIndex, s}));
  }
}

TEST_F(RendererTest, BlendAndAlphaTestSetters) {
  StartRenderer();
  crSetBlend(kBlendSrcAlpha, kBlendOne);
  EXPECT_EQ(DeviceRenderState(kRsAlphaBlendEnable), 1u);
  EXPECT_EQ(DeviceRenderState(kRsDestBlend), kBlendOne);
  // The destination factor passed with a zero source is ignored: the factors become one and zero,
  // which is a plain copy, instead of kBlendSrcColor.
  crSetBlend(0, kBlendSrcColor);  // no source factor: off
  EXPECT_EQ(DeviceRenderState(kRsAlphaBlendEnable), 0u);
  EXPECT_EQ(DeviceRenderState(kRsSrcBlend), kBlendOne);
  EXPECT_EQ(DeviceRenderState(kRsDestBlend), kBlendZero);
  // A zero destination factor does not by itself mean off. This pair gives source x destination,
  // so blending must stay enabled.
  crSetBlend(kBlendDestColor, kBlendZero);
  EXPECT_EQ(DeviceRenderState(kRsAlphaBlendEnable), 1u);
  // One and zero would copy the source unchanged, so this pair is recognised as no blending and
  // the enable state goes to 0.
  crSetBlend(kBlendOne, kBlendZero);
  EXPECT_EQ(DeviceRenderState(kRsAlphaBlendEnable), 0u);

  crSetAlphaTest(kCmpGreater, 32);
  EXPECT_EQ(DeviceRenderState(kRsAlphaRef), 32u);
  crSetAlphaTest(0, 7);  // off; reference and function stay
  EXPECT_EQ(DeviceRenderState(kRsAlphaTestEnable), 0u);
  EXPECT_EQ(DeviceRenderState(kRsAlphaRef), 32u);
  EXPECT_EQ(DeviceRenderState(kRsAlphaFunc), kCmpGreater);

  // The arguments are the U mode, the V mode and the stage. Using two different modes shows a swap
  // of U and V.
  crSetTextureAddress(kTAddressClamp, kTAddressWrap, 3);
  EXPECT_EQ(DeviceStageState(3, kTssAddressU), kTAddressClamp);
  EXPECT_EQ(DeviceStageState(3, kTssAddressV), kTAddressWrap);
}

}  // namespace
}  // namespace kvz
