// Rain and snow around the eye: one field of drops that repeats in a box of 600 x 600 units
// moving with the eye, fading in during the ten seconds before rain or snow begins and out
// during the ten seconds before it ends.
#include <array>
#include <cmath>
#include <cstdint>

#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr float kFieldHalf = 300.0f;
constexpr float kFieldSide = 600.0f;
constexpr int32_t kFieldHeight = 9600;
constexpr float kFadeSeconds = 10.0f;
constexpr uint32_t kDropFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;

struct Drop {
  float x = 0.0f;
  float z = 0.0f;
  int32_t h = 0;
};

// The drops are scattered once, on the first drawing, and serve rain and snow alike.
const std::array<Drop, kPrecipitationDrops>& Drops() {
  static std::array<Drop, kPrecipitationDrops> drops;
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    for (Drop& d : drops) {
      d.x = (0.5f - static_cast<float>(platform::Rand()) / 32767.0f) * kFieldSide;
      d.z = (0.5f - static_cast<float>(platform::Rand()) / 32767.0f) * kFieldSide;
      d.h = platform::Rand() % kFieldHeight;
    }
  }
  return drops;
}

bool Precipitates(int32_t type) { return type == 2 || type == 3; }

// A coordinate relative to the eye, brought into -300..300 by whole periods of the field.
float WrapIntoField(float v) { return v - kFieldSide * std::floor((v + kFieldHalf) / kFieldSide); }

void Vertex(const Vector3& p, float u, float v) {
  crDiffuse(0xFFFFFFFFu);
  crTexCoord(u, v);
  crVertex3D(p.x, p.y, p.z);
}

}  // namespace

void Grid::draw_precipitation() {
  if (rain_texture == -1 || snow_texture == -1) return;

  // Intensity and kind from the weather in force and the one coming.
  GameStateStruct& game = GetGameState();
  const float now = GetFrameState().GameTime();
  const int32_t current = game.GetWeatherState().type;
  const WeatherScheduleEntry* coming = game.GetWeatherTo();
  const int32_t next = coming ? coming->type : current;
  float intensity = 1.0f;
  int32_t kind = current;
  if (Precipitates(current)) {
    if (coming && !Precipitates(next)) {
      const float t = coming->startTime - now;
      if (t < kFadeSeconds) intensity = t / kFadeSeconds;
    }
  } else {
    if (!coming || !Precipitates(next)) return;
    const float t = coming->startTime - now;
    if (!(t < kFadeSeconds)) return;
    intensity = 1.0f - t / kFadeSeconds;
    kind = next;
  }
  intensity = std::fmin(1.0f, std::fmax(0.0f, intensity));
  const std::array<Drop, kPrecipitationDrops>& drops = Drops();

  crSetRenderMode(CR_MODE_ALPHA);
  crSetAlphaTest(gfx::kCmpGreater, 0);
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  crSetTextureAddress(gfx::kTAddressWrap, gfx::kTAddressWrap, 0);
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpPoint);
  const Vector3 eye = Cr().eye;
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crTranslate(eye);

  const bool rain = kind == 2;
  crSetTexture(rain ? rain_texture : snow_texture, 0);
  const int count = static_cast<int>(intensity * static_cast<float>(kPrecipitationDrops));
  // The fall: rain 200 units a second, snow 10 (3200 and 160 steps of 1/16 unit).
  const int64_t fall = static_cast<int64_t>(now * (rain ? 3200.0f : 160.0f));
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  Vector3 side;
  Vector3::Cross(side, Vector3(0.0f, 1.0f, 0.0f), forward);
  const Vector3 flakeUp = up * 1.5f, flakeRight = right * 1.5f;
  const CrLookupTables& table = LookupTables();
  float phase = 0.0f;

  crBegin(gfx::kPtTriangleList, kDropFormat);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % kPrecipitationBatch == 0) {
      crEnd(0);
      crBegin(gfx::kPtTriangleList, kDropFormat);
    }
    const Drop& d = drops[static_cast<size_t>(i)];
    const float x = WrapIntoField(d.x - eye.x);
    const float z = WrapIntoField(d.z - eye.z);
    int64_t level = (static_cast<int64_t>(d.h) + fall) % kFieldHeight;
    if (level < 0) level += kFieldHeight;
    const float y = static_cast<float>(level - kFieldHeight / 2) * -0.0625f;
    if (rain) {
      const Vector3 bottom(x, y - 10.0f, z);
      Vertex(Vector3(x, y + 10.0f, z), 0.5f, 0.0f);
      Vertex(bottom - side, 0.0f, 1.0f);
      Vertex(bottom + side, 1.0f, 1.0f);
    } else {
      const float sway = 5.0f * TableSin(table, SinTableIndex(y * 0.1f + phase));
      phase += 0.137f;
      const Vector3 centre = Vector3(x, y, z) + flakeRight * sway;
      Vertex(centre + flakeUp, 0.5f, 0.0f);
      Vertex(centre - flakeUp - flakeRight, 0.0f, 1.0f);
      Vertex(centre - flakeUp + flakeRight, 1.0f, 1.0f);
    }
  }
  crEnd(0);
  crLoadIdentity();
}

}  // namespace kvz
