// The sky around the eye, drawn before the terrain: the hemisphere tinted by the weather and the
// daylight, the stars of the night, the sun, the two moons, the two cloud layers with the share
// of the sun they hide, and the horizon skirt; and the clouds' drift with the wind each frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/float_pi.h"
#include "entities/entity_services.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/model_draw.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr char kSkyTextureFolder[] = "data\\textures\\sky";
constexpr char kWeatherTextureFolder[] = "data\\textures";
constexpr float kWindSpeedFactor = 2.0f;
constexpr float kCloudTargetLead = 60.0f;  // seconds ahead the clouds follow the coming weather
constexpr float kSkyColourLead = 30.0f;    // seconds over which the sky colours blend
constexpr float kDarkCloudSize = 1.1f;
constexpr uint32_t kSkyFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;
constexpr uint32_t kPlainFormat = gfx::kFvfXyz | gfx::kFvfDiffuse;
constexpr int kSkirtSteps = 100;
constexpr float kSkirtRadius = 200.0f;

// The two colours of the sky under each weather type.
struct WeatherSky {
  LightColour sunSide;
  LightColour farSide;
};
constexpr WeatherSky kClearSky{{156.0f, 156.0f, 248.0f}, {54.0f, 134.0f, 193.0f}};
// Both sides are alike here, so under these types the direction of the sun no longer tints the
// base colour.
constexpr WeatherSky kOvercastSky{{108.0f, 139.0f, 161.0f}, {108.0f, 139.0f, 161.0f}};

// Types 1 to 3 share the overcast sky; any other value, even an unknown one, counts as clear.
const WeatherSky& SkyOfWeather(int32_t type) { return type >= 1 && type <= 3 ? kOvercastSky : kClearSky; }

// The weather in force (the schedule's first record) and the one blended towards; a schedule
// that is too short has no coming weather and takes the frame's weather values.
struct WeatherTerms {
  int32_t type = 0;
  float windDirection = 0.0f;
  float windStrength = 0.0f;
  bool hasNext = false;
  int32_t nextType = 0;
  // On the same clock as GameTime, and meaningful only while hasNext is set.
  float nextStart = 0.0f;
};

// The two halves are independent: without a first record the values come from the weather state,
// and without a second one hasNext stays false, which switches off the look-ahead in update_clouds
// and sky_colours.
WeatherTerms CurrentWeather() {
  GameStateStruct& game = GetGameState();
  WeatherTerms w;
  if (const WeatherScheduleEntry* from = game.GetWeatherFrom()) {
    w.type = from->type;
    w.windDirection = from->windDirection;
    w.windStrength = from->windStrength;
  } else {
    const WeatherState state = game.GetWeatherState();
    w.type = state.type;
    w.windDirection = state.windDirection;
    w.windStrength = state.windStrength;
  }
  if (const WeatherScheduleEntry* to = game.GetWeatherTo()) {
    w.hasNext = true;
    w.nextType = to->type;
    w.nextStart = to->startTime;
  }
  return w;
}

// f = 0 gives a and f = 1 gives b. f is not clamped here, so callers must keep it in range.
LightColour Lerp(const LightColour& a, const LightColour& b, float f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// The weight belongs to the first colour, the reverse of Lerp: a weight of 1 returns c unchanged.
LightColour Mix(const LightColour& c, float weight, const LightColour& other) {
  return {weight * c.r + (1.0f - weight) * other.r, weight * c.g + (1.0f - weight) * other.g,
          weight * c.b + (1.0f - weight) * other.b};
}

// The clamp has to come before the cast, because converting a negative or too large float to an
// unsigned integer is undefined, and a value over 255 would spill into the neighbouring channel.
uint32_t Channel(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); }

float Unit() { return static_cast<float>(platform::Rand()) / 32767.0f; }

// Half the capacity, the whole of it or none, by the weather type.
void ApplyTargets(SkyCloudLayer& light, SkyCloudLayer& dark, int32_t type) {
  // Only the targets change here. A layer above its new target is not cut back; its surplus clouds
  // leave as Drift carries them out of the field, and no new ones replace them.
  switch (type) {
    case 1:
      light.target = light.capacity;
      dark.target = dark.capacity / 2;
      break;
    case 2:
    case 3:
      light.target = light.capacity / 2;
      dark.target = dark.capacity;
      break;
    default:
      light.target = light.capacity / 2;
      dark.target = 0;
      break;
  }
}

// Speed, size and angle of a cloud from three draws of the generator.
void DrawShape(SkyCloud& c, float sizeFactor) {
  // Drift adds 1 to the speed, so clouds move at between one and two times the wind. Sizes run
  // from 400 to 600 units, or 440 to 660 with the dark factor.
  c.speed = Unit();
  c.size = (Unit() * 200.0f + 400.0f) * sizeFactor;
  c.angle = static_cast<float>(platform::Rand()) * kTwoPi / 32767.0f;
}

void Scatter(SkyCloudLayer& layer, float sizeFactor) {
  // Fills the whole capacity and not just the live count; the records beyond count wait unused
  // until Spawn overwrites them. Positions cover a square, so clouds in its corners can lie
  // outside the round field and are dropped by the next Drift. Alpha is left to Drift as well.
  for (int i = 0; i < layer.capacity; ++i) {
    SkyCloud& c = layer.clouds[static_cast<size_t>(i)];
    c.x = (0.5f - Unit()) * 2.0f * kCloudFieldRadius;
    c.z = (0.5f - Unit()) * 2.0f * kCloudFieldRadius;
    DrawShape(c, sizeFactor);
    c.variant = static_cast<uint8_t>(i & 3);
  }
}

void Spawn(SkyCloudLayer& layer, float x, float z, float sizeFactor) {
  // update_clouds asks only while count is below target, and a target never exceeds the capacity;
  // this check protects the array should that change.
  if (layer.count >= layer.capacity) return;
  SkyCloud& c = layer.clouds[static_cast<size_t>(layer.count++)];
  c.x = x;
  c.z = z;
  // A cloud starts invisible at the rim, and Drift raises its alpha as it comes nearer.
  c.alpha = 0;
  DrawShape(c, sizeFactor);
  c.variant = static_cast<uint8_t>(platform::Rand() & 3);
}

// Fades each cloud by its distance, lets go of those beyond the field and moves the others.
void Drift(SkyCloudLayer& layer, float dx, float dz) {
  // The index advances only when the cloud stays. After a removal the next cloud has moved into
  // place i and must be looked at in its turn.
  for (int i = 0; i < layer.count;) {
    SkyCloud& c = layer.clouds[static_cast<size_t>(i)];
    const float r = std::sqrt(c.x * c.x + c.z * c.z);
    if (r <= kCloudFadeStart) {
      c.alpha = 255;
    } else {
      // Halfway between the fade start and the rim the fade is 0.5, giving an alpha of 127. The
      // min keeps it from going negative beyond the rim, where the cast to a byte would go wrong.
      const float fade = 1.0f - std::min(1.0f, (r - kCloudFadeStart) / (kCloudFieldRadius - kCloudFadeStart));
      c.alpha = static_cast<uint8_t>(fade * 255.0f);
    }
    // The order of the survivors is kept because clouds are blended in list order; swapping in the
    // last one would make overlapping clouds change places on screen.
    if (r > kCloudFieldRadius) {
      // The later clouds move down one place; the freed record waits behind the live ones.
      std::rotate(layer.clouds.begin() + i, layer.clouds.begin() + i + 1, layer.clouds.begin() + layer.count);
      --layer.count;
      continue;
    }
    c.x += dx * (c.speed + 1.0f);
    c.z += dz * (c.speed + 1.0f);
    ++i;
  }
}

// The 300 stars: directions 100 units out and half-sizes, from the sky's own generator.
struct Star {
  Vector3 position;
  float size = 0.0f;
};

// The generator starts from a fixed state and is separate from platform::Rand, so the stars are
// the same in every run and draw nothing from the shared sequence. They are built on the first
// call and kept.
const std::vector<Star>& Stars() {
  static const std::vector<Star> stars = [] {
    std::vector<Star> out(kStarCount);
    uint32_t x = 0;
    auto next = [&x] {
      x = x * 214013u + 2531011u;
      return static_cast<float>((x >> 16) & 0x7FFFu);
    };
    for (Star& s : out) {
      // The order of the three draws fixes the pattern. The first star draws 38, 7719 and 21238,
      // which gives an azimuth of about 0.4 degrees, a polar angle of about 42.4 degrees and a
      // half-size of about 0.82.
      const float a = next(), b = next(), c = next();
      s.size = c / 65535.0f + 0.5f;
      const float polar = b * kPi / 32767.0f;
      const float azimuth = a * kTwoPi / 32767.0f;
      s.position = Vector3(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)) *
                   100.0f;
    }
    return out;
  }();
  return stars;
}

// The directions from the eye to the hemisphere's vertices, worked out once for its mesh.
const std::vector<Vector3>& HemisphereDirections(const ConstMesh& mesh, const Matrix4& placement) {
  static const ConstMesh* cachedMesh = nullptr;
  static std::vector<Vector3> directions;
  // The cache is keyed by the mesh's address and vertex count. The placement is not part of the
  // key, so it must stay the same for a given mesh.
  if (cachedMesh != &mesh || directions.size() != static_cast<size_t>(mesh.vertex_count())) {
    cachedMesh = &mesh;
    directions.resize(static_cast<size_t>(mesh.vertex_count()));
    for (int i = 0; i < mesh.vertex_count(); ++i) {
      Vector3 p;
      Matrix4::TransformPoint(placement, mesh.vertex(i).position, p);
      const float length = Vector3::Length(p);
      // A vertex at the eye itself has no direction and takes straight up, which avoids a division
      // by zero.
      directions[static_cast<size_t>(i)] = length > 1e-6f ? p * (1.0f / length) : Vector3(0.0f, 1.0f, 0.0f);
    }
  }
  return directions;
}

// A camera-facing quad of four corners as one fan.
void Quad(const Vector3 corners[4], ArgbColor colour) {
  // The texture corners go round in the same order as the positions, so callers must pass the four
  // corners in order around the quad; the fan splits it along the line from corner 0 to corner 2.
  static const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  crBegin(gfx::kPtTriangleFan, kSkyFormat);
  for (int i = 0; i < 4; ++i) {
    crDiffuse(colour);
    crTexCoord(uv[i][0], uv[i][1]);
    crVertex3D(corners[i].x, corners[i].y, corners[i].z);
  }
  crEnd(0);
}

void SetLinearFilters() {
  SetCachedTextureStageState(0, gfx::kTssMinFilter, gfx::kTfnLinear);
  SetCachedTextureStageState(0, gfx::kTssMagFilter, gfx::kTfgLinear);
  SetCachedTextureStageState(0, gfx::kTssMipFilter, gfx::kTfpPoint);
}

// What the moons' vertex colours need: the night grey and the sky behind the moon.
struct MoonLighting {
  uint32_t night = 0;
  uint32_t sky = 0;
};

}  // namespace

// ---------------------------------------------------------------- construction

void Grid::init_sky() {
  init_sky_textures();
  init_weather_models();
}

void Grid::init_sky_textures() {
  char name[32];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof(name), "cloud_top_%d", i);
    light_cloud_textures[i] = crTGet(kSkyTextureFolder, name, kCrGroupMissionA);
    std::snprintf(name, sizeof(name), "dcloud_top_%d", i);
    dark_cloud_textures[i] = crTGet(kSkyTextureFolder, name, kCrGroupMissionA);
  }
  light_clouds = SkyCloudLayer{};
  // The capacity has to be set after the reset: the targets are derived from it, and Scatter and
  // Spawn use it as their limit.
  light_clouds.capacity = kLightCloudCapacity;
  dark_clouds = SkyCloudLayer{};
  dark_clouds.capacity = kDarkCloudCapacity;
  last_cloud_spawn = 0.0f;
  // Makes the next update_clouds fill the field at once instead of letting clouds arrive one at a
  // time from the edge.
  reseed_clouds = 1;
}

void Grid::init_weather_models() {
  rain_texture = crTGet(kWeatherTextureFolder, "rain", kCrGroupMissionA);
  snow_texture = crTGet(kWeatherTextureFolder, "snow", kCrGroupMissionA);
  hemisphere = GetEntityServices().LoadAnimation("data\\objects\\sky\\hemi", "hemi.ani");
}

// ---------------------------------------------------------------- clouds

void Grid::set_cloud_targets() { ApplyTargets(light_clouds, dark_clouds, CurrentWeather().type); }

void Grid::update_clouds() {
  const WeatherTerms w = CurrentWeather();
  const FrameState& frame = GetFrameState();
  const float now = frame.GameTime();

  // 1. The clouds take up the coming weather a minute ahead.
  ApplyTargets(light_clouds, dark_clouds, w.hasNext && now + kCloudTargetLead > w.nextStart ? w.nextType : w.type);

  // 2. The wind, smoothed.
  const CrLookupTables& table = LookupTables();
  const int index = SinTableIndex(w.windDirection);
  const float cosA = TableCos(table, index), sinA = TableSin(table, index);
  const float strength = w.windStrength * 0.3f + 6.0f;
  // Each call keeps 99 parts of the old wind and takes one part of the new, so about half of a
  // change has arrived after 69 calls. In steady weather the value settles at the strength, which
  // is 6 even with no wind.
  cloud_wind_x = cloud_wind_x * 0.99f + strength * cosA * 0.01f;
  cloud_wind_z = cloud_wind_z * 0.99f + strength * sinA * 0.01f;
  // Multiplying by the game step turns the speed into this frame's distance.
  const float dx = cloud_wind_x * kWindSpeedFactor * frame.GameStep();
  const float dz = cloud_wind_z * kWindSpeedFactor * frame.GameStep();

  // 3. A new sky: every cloud somewhere in the field.
  if (reseed_clouds != 0) {
    cloud_wind_x = dx;
    cloud_wind_z = dz;
    reseed_clouds = 0;
    // Replaces the look-ahead targets from step 1, so a new sky starts with the weather in force;
    // the next call turns to the coming weather.
    set_cloud_targets();
    light_clouds.count = light_clouds.target;
    dark_clouds.count = dark_clouds.target;
    Scatter(light_clouds, 1.0f);
    Scatter(dark_clouds, kDarkCloudSize);
  }

  // 4. Missing clouds come in on the upwind edge, one of each layer every six seconds.
  if (now > last_cloud_spawn + kCloudSpawnInterval) {
    // d is the offset across the wind, at most 0.3 of the radius, and back is the distance upwind
    // that puts the point on the rim. For a radius of 1, d = 0.3 and a wind along +x, back is
    // about 0.954 and the cloud enters at (-0.954, -0.3).
    const float d = (Unit() - 0.5f) * 2.0f * 0.3f * kCloudFieldRadius;
    const float back = std::sqrt(kCloudFieldRadius * kCloudFieldRadius - d * d);
    const float x = d * sinA - back * cosA;
    const float z = -d * cosA - back * sinA;
    bool darkAdded = false;
    if (dark_clouds.count < dark_clouds.target) {
      Spawn(dark_clouds, x, z, kDarkCloudSize);
      last_cloud_spawn = now;
      darkAdded = true;
    }
    if (light_clouds.count < light_clouds.target) {
      // A light cloud entering at the same point as a dark one takes the same size factor. Their
      // speeds are drawn separately, so the two drift apart.
      Spawn(light_clouds, x, z, darkAdded ? kDarkCloudSize : 1.0f);
      last_cloud_spawn = now;
    }
  }

  // 5. Both layers drift with the wind.
  Drift(light_clouds, dx, dz);
  Drift(dark_clouds, dx, dz);
}

// The clouds lie on a sphere whose centre is kCloudDomeRadius - kCloudDomeTop below the eye, so
// the height straight overhead is kCloudDomeTop. Coordinates are relative to the eye. Beyond the
// sphere a fixed low height stands in for the root of a negative number.
float Grid::cloud_dome_height(float x, float z) {
  const float q = x * x + z * z;
  if (q > kCloudDomeRadius * kCloudDomeRadius) return -(kCloudDomeRadius / 3.0f - kCloudDomeTop);
  return std::sqrt(kCloudDomeRadius * kCloudDomeRadius - q) - (kCloudDomeRadius - kCloudDomeTop);
}

// Finds where the ray meets the triangle's plane, then checks that the point is on the inner side
// of all three edges. Either face may be hit, and hit is written only on success.
bool Grid::intersect_triangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& origin,
                              const Vector3& direction, Vector3& hit) {
  constexpr float kTolerance = 0.00001f;
  Vector3 normal;
  Vector3::Cross(normal, b - a, c - a);
  const float facing = Vector3::Dot(normal, direction);
  // Written as a negated comparison so that a NaN is rejected along with rays parallel to the
  // plane and triangles without area.
  if (!(std::fabs(facing) > kTolerance)) return false;
  const float t = Vector3::Dot(normal, a - origin) / facing;
  // Only what lies ahead along the ray can stand in front of the sun.
  if (t < 0.0f) return false;
  const Vector3 p = origin + direction * t;
  const Vector3 corners[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    Vector3 edge;
    Vector3::Cross(edge, corners[(i + 1) % 3] - corners[i], p - corners[i]);
    // The normal comes from the same corner order as the edges, so the test works for either
    // winding. The small negative margin accepts points on an edge, so a ray through the diagonal
    // shared by a cloud's two triangles is not lost between them.
    if (Vector3::Dot(edge, normal) < -kTolerance) return false;
  }
  hit = p;
  return true;
}

// ---------------------------------------------------------------- colours

void Grid::sky_colours(LightColour& sunSide, LightColour& farSide) {
  const WeatherTerms w = CurrentWeather();
  const float now = GetFrameState().GameTime();
  const WeatherSky& from = SkyOfWeather(w.type);
  sunSide = from.sunSide;
  farSide = from.farSide;
  if (w.hasNext && now + kSkyColourLead > w.nextStart) {
    // With the change due at 100 and the time at 85, f is 0.5. The clamp holds it at 1 if the
    // start has passed while the record is still the coming one.
    const float f = std::clamp((now - (w.nextStart - kSkyColourLead)) / kSkyColourLead, 0.0f, 1.0f);
    const WeatherSky& to = SkyOfWeather(w.nextType);
    sunSide = Lerp(sunSide, to.sunSide, f);
    farSide = Lerp(farSide, to.farSide, f);
  }
  const EnvironmentLight& light = GetEnvironmentLight();
  const float d = light.sunIntensity;
  const LightColour far{light.farColourNow.r * 255.0f, light.farColourNow.g * 255.0f, light.farColourNow.b * 255.0f};
  // At a sun intensity of 1 the sun's side keeps 0.3 of its weather colour and the far side 0.7,
  // the rest being the environment's far colour. At 0.5 the weights halve and the result is then
  // dimmed by half; at 0 the sky is black.
  sunSide = Mix(sunSide, 0.3f * d, far);
  farSide = Mix(farSide, 0.7f * d, far);
  sunSide = {sunSide.r * d, sunSide.g * d, sunSide.b * d};
  farSide = {farSide.r * d, farSide.g * d, farSide.b * d};
}

uint32_t Grid::sky_colour_at(const Vector3& direction, const LightColour& sunSide, const LightColour& farSide) {
  // For unit vectors the dot product runs from -1 to 1, which becomes 0 opposite the sun and 1
  // towards it.
  const float f = (Vector3::Dot(direction, GetEnvironmentLight().sunDirection) + 1.0f) * 0.5f;
  const LightColour c = Lerp(farSide, sunSide, f);
  // The top byte is left zero; a caller that needs an opaque colour adds the alpha itself.
  return Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b);
}

void Grid::light_moon_vertex(const MeshVertex& vertex, const Vector3& light, void* context, uint32_t* colour,
                             uint32_t* second) {
  // The context must point to a MoonLighting, which draw_sky fills anew for each moon before the
  // model is drawn.
  const auto* moon = static_cast<const MoonLighting*>(context);
  const float lit = std::max(0.0f, Vector3::Dot(vertex.normal, light)) * 240.0f;
  // Full light gives 240 and full night adds 16; the sum of 256 would no longer fit in a byte and
  // would run into the next channel, hence the limit.
  const uint32_t v = std::min(255u, moon->night + static_cast<uint32_t>(lit));
  *colour = 0xFF000000u | v << 16 | v << 8 | v;
  *second = moon->sky;
}

// ---------------------------------------------------------------- drawing

void Grid::draw_cloud(int texture, const SkyCloud& cloud, float weight) {
  const EnvironmentLight& light = GetEnvironmentLight();
  const CrLookupTables& table = LookupTables();
  const int index = SinTableIndex(cloud.angle);
  const float u = TableCos(table, index) * cloud.size * 0.5f;
  const float w = TableSin(table, index) * cloud.size * 0.5f;
  // The corners of a square turned by the cloud's angle. With a size of 400 and angle 0, u is 200
  // and w is 0, which gives (-200, -200), (200, -200), (200, 200) and (-200, 200).
  const float offsets[4][2] = {{w - u, -w - u}, {u + w, w - u}, {u - w, w + u}, {-u - w, u - w}};
  Vector3 corners[4];
  for (int i = 0; i < 4; ++i) {
    const float x = cloud.x + offsets[i][0], z = cloud.z + offsets[i][1];
    // Each corner is lifted onto the dome by itself, so a cloud tilts more the farther it is from
    // overhead.
    corners[i] = Vector3(x, cloud_dome_height(x, z), z);
  }
  crSetTexture(texture, 0);
  Quad(corners, (light.farColourPacked & 0x00FFFFFFu) | static_cast<uint32_t>(cloud.alpha) << 24);

  // How much of the sun this cloud hides: full at its centre, nothing at its rim.
  const Vector3 origin(0.0f, 0.0f, 0.0f);
  const Vector3 ray = light.sunDirection * 1000.0f;
  Vector3 hit;
  // The two triangles share the diagonal from corner 0 to corner 2, as in the fan that Quad draws,
  // so the test covers the surface that is seen.
  if (intersect_triangle(corners[0], corners[2], corners[1], origin, ray, hit) ||
      intersect_triangle(corners[0], corners[3], corners[2], origin, ray, hit)) {
    const Vector3 centre(cloud.x, cloud_dome_height(cloud.x, cloud.z), cloud.z);
    // For a size of 400 and a hit 50 units from the centre the cover is 0.75 in the dark layer and
    // 0.375 in the light one. Towards the quad's corners it goes negative, and the max with
    // sun_cover, which starts at 0, discards that.
    const float cover = (1.0f - Vector3::Length(hit - centre) / (cloud.size * 0.5f)) * weight;
    // The strongest single cloud counts; overlapping clouds do not add up.
    sun_cover = std::max(sun_cover, cover);
  }
}

void Grid::draw_sky() {
  CrContext& cr = Cr();
  const EnvironmentLight& light = GetEnvironmentLight();
  const Vector3 eye = cr.eye;
  const float view = static_cast<float>(view_distance_);
  const float now = GetFrameState().GameTime();
  const float daylight = light.sunIntensity;

  // 1-2. Nothing covers the sun yet; the sky draws opaque, unculled, without fog or specular.
  sun_cover = 0.0f;
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetCachedRenderState(gfx::kRsFogEnable, 0);
  SetCachedRenderState(gfx::kRsSpecularEnable, 0);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
  crSetAlphaTest(0, 0);
  crSetRenderMode(CR_MODE_OPAQUE);
  SetLinearFilters();
  SetCachedRenderState(gfx::kRsZWriteEnable, 0);
  // Without depth testing the order of drawing alone decides what covers what, so the steps below
  // cannot be rearranged freely.
  SetCachedRenderState(gfx::kRsZEnable, 0);
  SetCachedTextureStageState(0, gfx::kTssTexCoordIndex, 0);

  // 3. The sky's own projection reaches five view distances out; it is drawn around the eye.
  crMatrixMode(kCrSlotProjection);
  // Kept for the last step; the drawing that follows the sky would otherwise inherit the sky's
  // longer range.
  const Matrix4 savedProjection = crGetMatrix();
  crLoadIdentity();
  crPerspective(cr.fieldOfView, -1.0f, 1.0f, 5.0f * view);
  // Puts the world matrix back to a plain shift to the eye. It has to be called again after each
  // piece that multiplies the matrix, or the next one would inherit that piece's scale and turn.
  auto atEye = [&eye] {
    crMatrixMode(kCrSlotWorld);
    crLoadIdentity();
    crTranslate(eye);
  };
  atEye();

  // 4. Below the horizon line the sky is cut away while the eye is low.
  Vector3 up, right, forward;
  crGetCameraAxes(up, right, forward);
  const float h = eye.y - kOpenSeaHeight;
  const float a = std::sqrt(forward.x * forward.x + forward.z * forward.z);
  uint32_t clipMask = 0;
  // The reach below shrinks with height by the factor 1 - h / 400, so at the limit of 380 it is
  // down to 0.05 and stays positive. The bound on a avoids dividing by nearly zero when the camera
  // looks almost straight up or down.
  if (h < 380.0f && a > 0.01f) {
    const float k = view * std::sin(kPi / 4.0f) * (1.0f - h / 20.0f * 0.05f) / a;
    const Vector3 p(k * forward.x, -h, k * forward.z);
    Vector3 n;
    // The plane holds both p, which points ahead and down to sea level, and the camera's right
    // axis, so the cut runs level across the screen.
    Vector3::Cross(n, p, right);
    if (Vector3::Length(n) > 1e-6f) {
      Vector3::Normalize(n, n);
      Plane plane;
      plane.FromPointNormal(eye - up, n);
      crSetClipPlane(0, plane.a, plane.b, plane.c, plane.d);
      clipMask = 1;
    }
  }
  // A mask of 0 also switches off a plane left enabled by earlier drawing.
  crEnableClipPlanes(clipMask);

  // 5. The sky's colours on the sun's side and the far side.
  LightColour sunSide, farSide;
  sky_colours(sunSide, farSide);

  // 6. The hemisphere.
  const int root = hemisphere ? hemisphere->root_node() : -1;
  // A missing model or one without a root node skips the dome; the rest of the sky is still drawn.
  const ConstMesh* dome = root >= 0 ? hemisphere->node_mesh(root) : nullptr;
  if (dome != nullptr && dome->vertex_count() > 0) {
    crSetTexture(-1, 0);
    const Matrix4* rootMatrix = hemisphere->node_matrix(root, 0);
    Matrix4 placement;
    Matrix4::SetIdentity(placement);
    if (rootMatrix) placement = *rootMatrix;
    Matrix4 shift, scale;
    Matrix4::SetIdentity(shift);
    shift.m[3][2] = -0.5f;
    Matrix4::SetIdentity(scale);
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 100.0f;
    Matrix4 t;
    Matrix4::Multiply(placement, shift, t);
    Matrix4::Multiply(t, scale, placement);
    crMultMatrix(placement);
    // The directions come from the same placement as the matrix, so the colours match where the
    // vertices appear. The vertices themselves are sent unplaced, because the matrix moves them.
    const std::vector<Vector3>& directions = HemisphereDirections(*dome, placement);
    crBeginIndexed(kPlainFormat, gfx::kPtTriangleList);
    for (int i = 0; i < dome->vertex_count(); ++i) {
      crDiffuse(0xFF000000u | sky_colour_at(directions[static_cast<size_t>(i)], sunSide, farSide));
      const Vector3& v = dome->vertex(i).position;
      crVertex3D(v.x, v.y, v.z);
    }
    for (int f = 0; f < dome->face_count(); ++f) {
      const MeshFace& face = dome->face(f);
      crIndex(face.index[0], face.index[1], face.index[2]);
    }
    crEnd(0);
    atEye();
  }

  // 7. Stars as the daylight goes, turning with the time of day.
  const int n = std::min(255, static_cast<int>((1.0f - daylight) * 255.0f));
  if (n > 0) {
    crSetRenderMode(CR_MODE_ALPHA);
    SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
    crSetTexture(light.sunTexture, 0);
    crSetAlphaTest(0, 0);
    const std::vector<Star>& stars = Stars();
    crBeginIndexed(kSkyFormat, gfx::kPtTriangleList);
    static const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < kStarCount; ++i) {
      const Star& star = stars[static_cast<size_t>(i)];
      Vector3 p;
      Matrix4::TransformVector(light.sunMatrix, star.position, p);
      const Vector3 r = right * star.size, u = up * star.size;
      const Vector3 corners[4] = {p - r + u, p + r + u, p + r - u, p - r - u};
      // The pattern varies from star to star between 64 and 254, so none is much dimmer than a
      // quarter of the brightest. At n = 255 the alphas run from 63 to 253.
      const uint32_t alpha = static_cast<uint32_t>((((i % 191) | 64) * n) >> 8) & 0xFFu;
      for (int c = 0; c < 4; ++c) {
        crDiffuse(alpha << 24 | 0x00FFFFFFu);
        crTexCoord(uv[c][0], uv[c][1]);
        crVertex3D(corners[c].x, corners[c].y, corners[c].z);
      }
      const uint32_t first = static_cast<uint32_t>(i) * 4;
      crIndex(first, first + 1, first + 2);
      crIndex(first, first + 2, first + 3);
    }
    crEnd(0);
  }

  // 8. The sun, on a plane four units in front of the eye.
  const Vector3& sun = light.sunDirection;
  const float towards = Vector3::Dot(sun, forward);
  // Rejects a sun behind the camera or exactly abreast of it, where the division below would
  // mirror it or fail.
  if (towards > 0.0f) {
    crSetRenderMode(CR_MODE_ALPHA);
    SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
    crSetAlphaTest(gfx::kCmpGreater, 128);
    crSetTexture(light.sunTexture, 0);
    // The stretch puts the centre at depth 4 along the view whatever the angle: with towards at
    // 0.5 the vector is 8 long. The quad therefore keeps its size on screen as the camera turns.
    const Vector3 centre = sun * (4.0f / towards);
    const Vector3 corners[4] = {centre - right + up, centre + right + up, centre + right - up, centre - right - up};
    Quad(corners, light.sunColour | 0xFF000000u);
  }

  // 9. The moons, the farther first.
  SetCachedRenderState(gfx::kRsSpecularEnable, 1);
  struct MoonDraw {
    ConstAnim* model;
    Vector3 position;
    float size;
    float spin;
  };
  MoonDraw order[2] = {{moons[0], light.moon1, light.moons[7], light.moons[9]},
                       {moons[1], light.moon2, light.moons[8], light.moons[10]}};
  // With no depth test the nearer moon must be drawn last to cover the other.
  if (Vector3::LengthSq(order[1].position) > Vector3::LengthSq(order[0].position)) std::swap(order[0], order[1]);
  MoonLighting lighting;
  lighting.night = static_cast<uint32_t>(std::max(0.0f, (1.0f - daylight) * 16.0f));
  for (const MoonDraw& moon : order) {
    const float length = Vector3::Length(moon.position);
    if (moon.model == nullptr || length <= 0.0f) continue;
    const Vector3 direction = moon.position * (1.0f / length);
    // A moon more than about 24 degrees below the horizon is left out.
    if (direction.y < -0.4f) continue;
    crTranslate(moon.position);
    Quaternion spin;
    // The angle is worked out from the game time and not accumulated, so it does not depend on the
    // frame rate.
    spin.FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), moon.spin * now);
    crRotate(spin);
    crScale(Vector3(moon.size, moon.size, moon.size));
    // The sun is treated as a point 10000 units away, so each moon gets its own direction of
    // light.
    Vector3 towardsSun = sun * 10000.0f - moon.position;
    if (Vector3::Length(towardsSun) > 0.0f) Vector3::Normalize(towardsSun, towardsSun);
    lighting.sky = sky_colour_at(direction, sunSide, farSide);
    DrawModelVertexColoured(moon.model, 0, towardsSun, &Grid::light_moon_vertex, &lighting, 0);
    atEye();
  }
  SetCachedRenderState(gfx::kRsSpecularEnable, 0);

  // 10. The clouds: the light layer hides the sun half as much as the dark one.
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  crSetRenderMode(CR_MODE_ALPHA);
  crSetAlphaTest(gfx::kCmpGreater, 0);
  crEnableClipPlanes(clipMask);
  crSetTextureAddress(gfx::kTAddressClamp, gfx::kTAddressClamp, 0);
  for (int i = 0; i < light_clouds.count; ++i) {
    const SkyCloud& c = light_clouds.clouds[static_cast<size_t>(i)];
    draw_cloud(light_cloud_textures[c.variant & 3], c, 0.5f);
  }
  // Drawn after the light layer, so dark clouds blend over light ones. draw_cloud also raises
  // sun_cover, which is complete only after this loop.
  for (int i = 0; i < dark_clouds.count; ++i) {
    const SkyCloud& c = dark_clouds.clouds[static_cast<size_t>(i)];
    draw_cloud(dark_cloud_textures[c.variant & 3], c, 1.0f);
  }

  // 11. The horizon skirt in the far colour: a band fading in towards the horizon, then the
  // closed world below it.
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullNone);
  crSetRenderMode(CR_MODE_ALPHA);
  crEnableClipPlanes(clipMask);
  crSetAlphaTest(0, 0);
  crSetColorOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);
  crSetAlphaOp(gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, 0);
  crSetTexture(-1, 0);
  crSetBlend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
  const float s = std::max(1.0f, view * 0.0008f);
  // The skirt sinks as the eye rises: with h = 100 and s = 1 its lower edge drops by 22 units. Up
  // to a view distance of 1250 s stays at 1; beyond that the drop becomes smaller.
  const float lower = kOpenSeaHeight - 0.22f * h / s;
  const float upper = lower + 40.0f;
  const uint32_t far = light.farColourPacked & 0x00FFFFFFu;
  crBegin(gfx::kPtTriangleStrip, kPlainFormat);
  // The loop includes the last step, which repeats the first angle and closes the ring.
  for (int i = 0; i <= kSkirtSteps; ++i) {
    const float angle = static_cast<float>(i) * kTwoPi / kSkirtSteps;
    const float x = kSkirtRadius * std::cos(angle), z = kSkirtRadius * std::sin(angle);
    // Alpha is 0 at the upper edge and full at the lower one, so the band melts into the sky.
    crDiffuse(far);
    crVertex3D(x, upper, z);
    crDiffuse(far | 0xFF000000u);
    crVertex3D(x, lower, z);
  }
  crEnd(0);
  // The part below is opaque and needs no blending. It starts at the same lower edge, where the
  // band has reached full alpha, so no seam shows.
  crSetBlend(gfx::kBlendOne, gfx::kBlendZero);
  crBegin(gfx::kPtTriangleStrip, kPlainFormat);
  for (int i = 0; i <= kSkirtSteps; ++i) {
    const float angle = static_cast<float>(i) * kTwoPi / kSkirtSteps;
    crDiffuse(far | 0xFF000000u);
    crVertex3D(kSkirtRadius * std::cos(angle), lower, kSkirtRadius * std::sin(angle));
    crDiffuse(far | 0xFF000000u);
    // Every second vertex is the same point under the eye, which turns the strip into a closed
    // cone.
    crVertex3D(0.0f, -kSkirtRadius, 0.0f);
  }
  crEnd(0);

  // 12. The clip plane off and the saved projection back.
  crEnableClipPlanes(0);
  crMatrixMode(kCrSlotProjection);
  crLoadMatrix(savedProjection);
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
}

}  // namespace kvz
