// The grid's entry into the world drawing of a frame (sky, terrain, the grid's overlays and the
// free entities in view), and the water pass: inland water at its level with reflection and
// foam, and the open sea with waves, an animated second layer and foam along the coasts.
#include <algorithm>
#include <cmath>

#include "base/float_int.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/wave_heights.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/env_light.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kWaterFvf = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;
// Water layers: an animated second sea layer, the sky's reflection on inland water, foam bands.
constexpr uint32_t kWaterAnimated = 1;
constexpr uint32_t kWaterReflection = 2;
constexpr uint32_t kWaterFoam = 4;
// Foam shows where the ground (or the water over it) is within this height.
constexpr float kFoamHeight = 35.0f;

// The layers of a water quality setting.
uint32_t WaterMask(int32_t quality) {
  switch (quality) {
    case 1:
      return kWaterAnimated | kWaterFoam;
    case 2:
      return kWaterAnimated | kWaterReflection | kWaterFoam;
    default:
      return 0;
  }
}

// The 5 x 5 vertices of one water tile, shared by all of its layers.
struct WaterPatch {
  Vector3 positions[25];
  uint32_t fog[25];
};

// The 32 triangles of a patch: for row r and column c, k = 5 r + c gives (k, k + 1, k + 6) and
// (k, k + 6, k + 5).
void EmitPatchIndices() {
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t k = 5 * r + c;
      crIndex(k, k + 1, k + 6);
      crIndex(k, k + 6, k + 5);
    }
  }
}

// One layer of a patch: the vertices' colours and texture coordinates come from `vertex`
// (index 0..24, out diffuse, out u, out v).
template <class Vertex>
void DrawLayer(const WaterPatch& patch, int texture, Vertex&& vertex) {
  crSetTexture(texture, 0);
  crBeginIndexed(kWaterFvf, gfx::kPtTriangleList);
  for (int n = 0; n < 25; ++n) {
    uint32_t diffuse = 0;
    float u = 0.0f, v = 0.0f;
    vertex(n, diffuse, u, v);
    const Vector3& p = patch.positions[n];
    crVertex3DLit(p.x, p.y, p.z, diffuse, patch.fog[n] << 24, u, v);
  }
  EmitPatchIndices();
  crEnd(0);
}

// Foam along a measure m of the water: none above kFoamHeight (white, transparent, at the end
// of the band), else strongest at the middle of the band, faded by `a`.
void FoamVertex(float measure, uint32_t a, uint32_t colour, float phase, uint32_t& diffuse, float& u) {
  if (measure > kFoamHeight) {
    diffuse = 0x00FFFFFFu;
    u = 1.0f + phase;
    return;
  }
  const float s = std::max(measure, 0.0f) / kFoamHeight;
  const float w = 1.0f - (2.0f * s - 1.0f) * (2.0f * s - 1.0f);
  diffuse = colour | (static_cast<uint32_t>(TruncToInt(static_cast<float>(a) * w)) << 24);
  u = s + phase;
}

}  // namespace

// ---------------------------------------------------------------- the frame entry

int Grid::render_frame() {
  draw_sky();
  render_grid();
  float targetX = 0.0f, targetZ = 0.0f, targetHeight = 0.0f;
  GetFrameState().GetCameraTarget(targetX, targetZ, targetHeight);
  draw_steepness_overlay(targetX, targetZ);
  age_render_blocks();
  draw_tube_route();
  for (Entity* e : free_entities_) {
    if (test_entity_visible(e)) push_visible_entity(e);
  }
  update_shadow_cache();
  return 0;
}

// ---------------------------------------------------------------- water

void Grid::render_water() {
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 1);
  SetCachedRenderState(gfx::kRsFogEnable, 1);
  crSetTexture(-1, 0);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCW);
  crSetRenderMode(CR_MODE_ALPHA);
  SetCachedTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpLinear);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
  SetCachedRenderState(gfx::kRsAlphaTestEnable, 0);
  const int previous = crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crMatrixMode(previous);

  const uint32_t mask = WaterMask(GetGameOptions().waterQuality);
  const float t = GetFrameState().GameTime();
  const int32_t step = TruncToInt(0.8f * t);
  const float f = 0.8f * t - static_cast<float>(step);
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
  uint32_t fade = 0;
  if (mask & kWaterAnimated) {
    u0 = static_cast<float>(step & 3) * 0.13f;
    v0 = static_cast<float>((step >> 2) & 3) * 0.3f;
    u1 = static_cast<float>((step - 1) & 3) * 0.13f;
    v1 = static_cast<float>(((step - 1) >> 2) & 3) * 0.3f;
    const float x = 1.0f - f;
    fade = static_cast<uint32_t>(std::clamp(TruncToInt(255.0f * x * (2.0f - x)), 0, 255));
  }
  const EnvironmentLight& light = GetEnvironmentLight();
  const uint32_t colour = light.farColourPacked & 0x00FFFFFFu;
  const float daylight = std::clamp(light.sunIntensity, 0.0f, 1.0f);
  const uint32_t reflection = static_cast<uint32_t>(TruncToInt(96.0f * daylight));
  const float phase = std::fmod(t, 5.0f) * -0.2f;
  const bool snow = snow_textures_ != 0;
  const Vector3& eye = Cr().eye;

  WaterPatch patch;
  // The tile's corner, its 25 positions at a height by vertex (of column i and row j), and the
  // fog of its four corners at `level` spread over the patch in quarter steps.
  auto makePatch = [&](WaterTileWord word, float level, auto&& height) {
    float x0 = 0.0f, z0 = 0.0f;
    grid_to_world(WaterWordGridX(word), WaterWordGridY(word), x0, z0);
    const uint32_t f00 = fog_factor(Vector3(x0, level, z0)), f10 = fog_factor(Vector3(x0 + 64.0f, level, z0));
    const uint32_t f01 = fog_factor(Vector3(x0, level, z0 + 64.0f));
    const uint32_t f11 = fog_factor(Vector3(x0 + 64.0f, level, z0 + 64.0f));
    for (uint32_t j = 0; j < 5; ++j) {
      for (uint32_t i = 0; i < 5; ++i) {
        const float x = x0 + 16.0f * static_cast<float>(i), z = z0 + 16.0f * static_cast<float>(j);
        const int n = static_cast<int>(5 * j + i);
        patch.positions[n] = Vector3(x, height(static_cast<int>(i), static_cast<int>(j)), z);
        patch.fog[n] = (f00 * (4 - i) * (4 - j) + f10 * i * (4 - j) + f01 * (4 - i) * j + f11 * i * j) / 16;
      }
    }
  };
  auto baseUv = [](int n, float du, float dv, float& u, float& v) {
    u = 0.25f * static_cast<float>(n % 5) + du;
    v = 0.25f * static_cast<float>(n / 5) + dv;
  };
  // The terrain under a vertex, as the foam measures it.
  auto groundUnder = [this](const Vector3& p) { return get_corner_height(TruncToInt(p.x) - 4, TruncToInt(p.z) - 4); };

  // Inland water.
  for (const WaterTileWord word : water_tiles) {
    const uint32_t kind = WaterWordKind(word);
    const float level = static_cast<float>(WaterWordLevel(word));
    makePatch(word, level, [level](int, int) { return level; });
    if (snow) {
      crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
      const uint32_t g = 128u + static_cast<uint32_t>(TruncToInt(127.0f * daylight));
      const uint32_t grey = MakeArgb(0xFF, g, g, g);
      DrawLayer(patch, water_textures[4], [&](int n, uint32_t& d, float& u, float& v) {
        d = grey;
        baseUv(n, 0.0f, 0.0f, u, v);
      });
      continue;
    }
    crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
    const uint32_t base = colour | ((kind == 3 ? 0x80u : 0x60u) << 24);
    DrawLayer(patch, water_textures[kind], [&](int n, uint32_t& d, float& u, float& v) {
      d = base;
      baseUv(n, 0.0f, 0.0f, u, v);
    });
    if ((mask & kWaterReflection) && reflection != 0) {
      const uint32_t tint = colour | (reflection << 24);
      DrawLayer(patch, sea_env_texture, [&](int n, uint32_t& d, float& u, float& v) {
        const Vector3 ray = patch.positions[n] - eye;
        const float length = Vector3::Length(ray);
        const Vector3 dir = length > 0.0f ? ray * (1.0f / length) : Vector3(0.0f, -1.0f, 0.0f);
        d = tint;
        u = 0.5f - 0.45f * dir.x;
        v = 0.5f - 0.45f * dir.z;
      });
    }
    if ((mask & kWaterFoam) && kind != 3) {
      const float band = kind == 0 ? 0.0f : kind == 1 ? 0.25f : 0.5f;
      DrawLayer(patch, sea_border_texture, [&](int n, uint32_t& d, float& u, float& v) {
        const float h = groundUnder(patch.positions[n]);
        const uint32_t a = h > kFoamHeight ? 0u : static_cast<uint32_t>(TruncToInt(255.0f * std::max(h, 0.0f) / kFoamHeight));
        FoamVertex(h, a, colour, phase, d, u);
        v = band;
      });
    }
  }

  // The sea. A patch's waves take the sines of its five columns and five rows once each.
  const float sea = static_cast<float>(kSeaWaterLevel);
  const WaveHeights waves(t);
  WaveHeights::Factors columns[5], rows[5];
  for (const WaterTileWord word : sea_tiles) {
    float x0 = 0.0f, z0 = 0.0f;
    grid_to_world(WaterWordGridX(word), WaterWordGridY(word), x0, z0);
    for (int k = 0; k < 5; ++k) {
      columns[k] = waves.AlongX(x0 + 16.0f * static_cast<float>(k));
      rows[k] = waves.AlongZ(z0 + 16.0f * static_cast<float>(k));
    }
    makePatch(word, sea, [&](int i, int j) { return sea + WaveHeights::Combine(columns[i], rows[j]); });
    crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
    const uint32_t opaque = colour | 0xFF000000u;
    DrawLayer(patch, water_textures[0], [&](int n, uint32_t& d, float& u, float& v) {
      d = opaque;
      baseUv(n, u0, v0, u, v);
    });
    if (mask & kWaterAnimated) {
      crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
      const uint32_t faded = colour | (fade << 24);
      DrawLayer(patch, water_textures[0], [&](int n, uint32_t& d, float& u, float& v) {
        d = faded;
        baseUv(n, u1, v1, u, v);
      });
    }
    // Generated sea clusters and sea tiles whose ground is all at 0 have no coast to foam on.
    const GridTile* tile = get_tile(WaterWordGridX(word), WaterWordGridY(word));
    if (tile == nullptr || (tile->flags & kTileAllZero) || !(mask & kWaterFoam)) continue;
    crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
    DrawLayer(patch, sea_border_texture, [&](int n, uint32_t& d, float& u, float& v) {
      const Vector3& p = patch.positions[n];
      const float h = groundUnder(p);
      const float depth = sea - h;
      const uint32_t a =
          depth > kFoamHeight ? 0u : static_cast<uint32_t>(TruncToInt(255.0f * std::max(depth, 0.0f) / kFoamHeight));
      FoamVertex(p.y - h, a, colour, phase, d, u);
      v = 0.0f;
    });
  }

  SetCachedRenderState(gfx::kRsFogEnable, 0);
  crSetColorOp(gfx::kTopDisable, gfx::kTaDiffuse, gfx::kTaDiffuse, 1);
  crSetAlphaOp(gfx::kTopDisable, gfx::kTaDiffuse, gfx::kTaDiffuse, 1);
}

}  // namespace kvz
