// The drawing of trees: a star of textured vertical fins around the trunk and a textured cone
// for the crown, built anew each time from the template's shape, sized and tinted by the tree's
// id, swaying in the wind and darkened at night, its far side emitted first.
#include <algorithm>
#include <cmath>

#include "base/float_pi.h"
#include "entities/static_objects.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "render/world_services.h"

namespace kvz {

namespace {

constexpr float kQuarterTurn = 0.78539816f;  // one facing step
constexpr uint32_t kFinTextureMask = 0x5EA376BDu;
constexpr uint32_t kSnowTreeColour = 0xAAAAFFu;
constexpr int kMinSegments = 3;
constexpr int kMaxSegments = 16;

// Fins take the left or the right half of the texture, segment by segment.
float FinTextureU(int j) { return (kFinTextureMask >> j) & 1u ? 0.5f : 0.0f; }

uint32_t Darkened(uint32_t rgb, float daylight) {
  if (daylight <= 0.0f) return 0xFF000000u;
  uint32_t out = 0xFF000000u;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const float v = static_cast<float>((rgb >> shift) & 0xFFu) * daylight + 0.5f;
    out |= static_cast<uint32_t>(std::min(255.0f, v)) << shift;
  }
  return out;
}

}  // namespace

void BaseTree::DrawRecord(const Billboard& record) { DrawTree(TreeDrawContext{record.eyeOffset, record.flags}); }

void BaseTree::DrawTree(const TreeDrawContext& context) {
  const UnitTemplate* t = unitTemplate;
  if (t == nullptr) return;
  const float segments = t->treeBase[4];
  if (!(segments >= kMinSegments && segments < kMaxSegments + 1)) return;
  const int n = static_cast<int>(segments);
  GridServices* grid = RunningGrid();
  const int ring = grid ? grid->get_billboard_ring() : -1;
  if (ring < 0) return;

  // Ids of the players 8-12 (trees are the neutral player's) have the top bit set: the index
  // arithmetic is done on the id as the unsigned number it is.
  const uint32_t id = Id();
  const float a = t->treeFactorsA[(id * 3u) % kTreeFactorCount];
  const float b = t->treeFactorsB[(id * 7u) % kTreeFactorCount];
  const float h0 = a * t->treeBase0, h3 = a * t->treeBase[2], h4 = a * t->treeBase[3];
  const float rx = b * t->treeBase[0] * 0.5f, rz = b * t->treeBase[1] * 0.5f;

  // 1. The view angle relative to the tree's facing.
  float view = std::atan2(context.view.z, context.view.x);
  if (view < 0.0f) view += kTwoPi;
  const float rel = std::fmod(view - static_cast<float>(state->facing) * kQuarterTurn + kTwoPi, kTwoPi);

  // 2-3. Texture, colour and fog.
  const bool snow = grid->get_snow_flag();
  const int texture = t->treeTextures[snow ? 1 : 0];
  const uint32_t tint = t->tintCount > 0 && !snow ? t->tints[(id * 11u) % static_cast<uint32_t>(t->tintCount)]
                                                   : kSnowTreeColour;
  const float daylight = (GetEnvironmentLight().DaylightValue() + 1.0f) * 0.5f;
  const ArgbColor colour = Darkened(tint, daylight);
  const ArgbColor fog = (context.fog & ~7u) << 21;

  // 4. The texture, and room for the rings' vertices in the buffer.
  crSetTexture(texture, 0);
  uint32_t first = 0;
  crBeginBuffered(ring, static_cast<uint32_t>(3 * n + 3), &first);

  // 5-6. The rings of the fins and the crown, swaying more towards the ground.
  const CrLookupTables& table = LookupTables();
  const float now = GetFrameState().GameTime();
  const float k = static_cast<float>(id & 63u);  // a sway offset of its own for each tree
  const float phase = std::fmod(2.0f * now + k, kTwoPi);
  const float sway = t->windSway * GetGameState().GetWeatherState().windStrength * 0.1f;
  auto put = [&](float x, float y, float z, float u, float v) {
    crDiffuse(colour);
    crSpecular(fog);
    crTexCoord(u, v);
    crVertex3D(x, y, z);
  };
  struct Spoke {
    float c, s, swayX, swayZ;
  };
  Spoke spokes[kMaxSegments];
  for (int j = 0; j < n; ++j) {
    const int at = SinTableIndex(static_cast<float>(j) * kTwoPi / static_cast<float>(n));
    const int swing = SinTableIndex(k + static_cast<float>(j) + phase);
    spokes[j] = {TableCos(table, at), TableSin(table, at), TableSin(table, swing) * sway, TableCos(table, swing) * sway};
  }
  for (int j = 0; j < n; ++j) {
    const Spoke& p = spokes[j];
    put(p.c * rx + p.swayX, 0.0f, p.s * rz + p.swayZ, FinTextureU(j), 1.0f);
  }
  for (int j = 0; j < n; ++j) {
    const Spoke& p = spokes[j];
    put(p.c * rx - 0.5f * p.swayX, h0, p.s * rz - 0.5f * p.swayZ, FinTextureU(j), 0.0f);
  }
  for (int j = 0; j < n; ++j) {
    const Spoke& p = spokes[j];
    put(p.c * rx + 0.3f * p.swayX, h4, p.s * rz + 0.3f * p.swayZ, 0.75f + 0.25f * p.c, (p.s + 1.0f) * 0.5f);
  }
  put(0.0f, h0, 0.0f, 0.25f, 0.0f);
  put(0.0f, 0.0f, 0.0f, 0.25f, 1.0f);
  put(0.0f, h3, 0.0f, 0.75f, 0.5f);

  // 7-8. Half-step positions around the tree, the one facing away from the eye first, then
  // alternately to either side; the crown pieces of the last three once more on top.
  const uint32_t trunkTop = first + static_cast<uint32_t>(3 * n), root = trunkTop + 1, apex = trunkTop + 2;
  auto emit = [&](int position) {
    const int q = position / 2;
    if (position % 2 == 0) {
      crIndex(trunkTop, root, first + static_cast<uint32_t>(q));
      crIndex(first + static_cast<uint32_t>(n + q), trunkTop, first + static_cast<uint32_t>(q));
    } else {
      crIndex(first + static_cast<uint32_t>(2 * n + q), first + static_cast<uint32_t>(2 * n + (q + 1) % n), apex);
    }
  };
  const int positions = 2 * n;
  auto wrap = [positions](int p) { return ((p % positions) + positions) % positions; };
  const int start = wrap(n + static_cast<int>(static_cast<float>(positions) * rel / kTwoPi + 0.5f));
  emit(start);
  for (int i = 1; i <= n - 2; ++i) {
    emit(wrap(start + i));
    emit(wrap(start - i));
  }
  const int last[3] = {wrap(start + n - 1), wrap(start - n + 1), wrap(start + n)};
  for (int p : last) emit(p);
  for (int p : last) {
    if (p % 2 == 1) emit(p);
  }

  // 9. The buffered rings drawn.
  crEnd(0);
}

}  // namespace kvz
