// The day and night light and the vertex lighting; see env_light.h.
#include "render/env_light.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/float_pi.h"
#include "render/const_mesh.h"
#include "render/particle_light.h"
#include "render/world_services.h"

namespace kvz {
namespace {

// Turns a game time into the light of that moment and uses it to colour vertices. One shared
// EnvironmentLight holds both the settings and the results of the latest Update: sun colour and
// direction, far colour, moons and byte lookup tables. The settings are filled first, their day
// fractions scaled once by the day length, and then Update is run; the vertex functions read that
// state as it stands. They start from an ambient or base colour, add the sun where the normal
// faces it, add the point lights and pack the sum into one ARGB value. Meshes are lit four
// vertices at a time where SSE2 is available.
constexpr float kDefaultDayLength = 12000.0f;

LightColour Rgb(float r, float g, float b) { return LightColour{r, g, b}; }
LightColour Bytes(float r, float g, float b) { return LightColour{r / 255.0f, g / 255.0f, b / 255.0f}; }

// Weighting both ends gives exactly a at g = 0 and b at g = 1, so neighbouring phases of the day
// meet without a step. g is not clamped; callers keep it within 0..1.
LightColour Lerp(const LightColour& a, const LightColour& b, float g) {
  return LightColour{a.r * (1.0f - g) + b.r * g, a.g * (1.0f - g) + b.g * g, a.b * (1.0f - g) + b.b * g};
}
float Lerp(float a, float b, float g) { return a * (1.0f - g) + b * g; }

// A channel 0..1 as a byte: truncated, and held inside 0..255 so that a colour from the file
// above 255 cannot spill into the next channel.
uint32_t ChannelByte(float v) {
  const float s = v * 255.0f;
  // Written as a negated test so that NaN also gives 0 and never reaches the cast, which is
  // undefined for it. Fractions are dropped: 0.5 gives 127.5 and so 127.
  if (!(s > 0.0f)) return 0;
  if (s >= 255.0f) return 255;
  return static_cast<uint32_t>(s);
}

// One entry of a brightness table: the byte i scaled and held in 0..255. With scale 0.5 entry 100
// is 50; with scale 2 entry 200 stays at 255.
uint8_t TableEntry(int i, float scale) {
  const float v = static_cast<float>(i) * scale;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// Row 0 of the sun's rotation for the angle `a` about z: (Qz(a) x Qx(tilt)) x Qy(rotation).
Matrix4 SunRotation(float a, float tilt, float rotation) {
  Quaternion qz, qx, qy, q;
  qz.FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), a);
  qx.FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), tilt);
  qy.FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), rotation);
  qz.Multiply(qx, q);
  // The product is written over its own left factor, so this relies on Multiply allowing its
  // output to be the object it is called on.
  q.Multiply(qy, q);
  Matrix4 m;
  q.ToMatrix(m);
  return m;
}

Vector3 UnitRow0(const Matrix4& m) {
  Vector3 row;
  Matrix4::GetRow(row, m, 0);
  return Vector3::Normalize(row, row);
}

// Adds the point lights to a colour: full inside the inner radius, fading to nothing at the
// outer one.
void AddPointLights(LightColour& c, const Vector3& p, const PointLight* const* lights, int count) {
  for (int i = 0; i < count; ++i) {
    const PointLight* light = lights[i];
    if (light == nullptr) continue;
    const float dx = p.x - light->position.x, dy = p.y - light->position.y, dz = p.z - light->position.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Compares squared distances, which saves a square root per light and vertex.
    if (d2 > light->outer_sq) continue;
    // The fade is linear in the squared distance, not in the distance. It joins the full-strength
    // zone without a jump when falloff is 1 / (outer_sq - inner_sq): with squares 4 and 16 and
    // falloff 1/12, d2 = 10 gives 0.5. Sums may pass 1 here; Pack holds them at 255.
    const float k = d2 < light->inner_sq ? 1.0f : (light->outer_sq - d2) * light->falloff;
    c.r += k * light->r;
    c.g += k * light->g;
    c.b += k * light->b;
  }
}

// 0xFFRRGGBB.
ArgbColor Pack(const LightColour& c) {
  return 0xFF000000u | ChannelByte(c.r) << 16 | ChannelByte(c.g) << 8 | ChannelByte(c.b);
}

}  // namespace

// Leaves nightFadeTime and times as fractions of a day, so ScaleDayFractions must follow before
// Update compares them with a time.
void EnvironmentLight::SetDefaults() {
  sunTexture = -1;
  sunMaskTexture = -1;
  surfaceDiffuse = Rgb(0.7f, 0.7f, 0.7f);
  surfaceAmbient = Rgb(0.24f, 0.24f, 0.24f);
  sunColourSunset = Rgb(1.0f, 0.5f, 0.5f);
  sunColourSunrise = Rgb(1.0f, 1.0f, 0.5f);
  sunColourDay = Rgb(1.0f, 1.0f, 1.0f);
  dayLength = kDefaultDayLength;
  // A fraction of the day that stays one: Update multiplies it by the day length itself, so
  // ScaleDayFractions leaves it alone.
  dayOffset = 0.25f;
  sunRotation = 0.0f;
  sunTilt = 0.125f;
  sunLightNight = Rgb(0.1f, 0.1f, 0.1f);
  sunLightDay = Rgb(1.0f, 1.0f, 1.0f);
  sunLightSunrise = Rgb(1.0f, 1.0f, 0.0f);
  sunLightSunset = Rgb(1.0f, 0.66f, 0.0f);
  ambientScaleNight = 1.0f;
  ambientScaleDay = 1.0f;
  nightFadeTime = 0.1f;
  // The borders of the phases in ascending order: night before the first, sunrise up to the
  // second, day up to the third, sunset up to the fourth, then night again.
  times[0] = 0.2f;
  times[1] = 0.3f;
  times[2] = 0.7f;
  times[3] = 0.8f;
  nightBlue = 0.5f;
  // Indexed by phase: night, sunrise, day, sunset. Update blends neighbours in that order and from
  // the last back to the first.
  farColour[0] = Bytes(2, 19, 33);
  farColour[1] = Bytes(255, 177, 0);
  farColour[2] = Bytes(185, 204, 218);
  farColour[3] = Bytes(205, 99, 0);
  // As Update uses them: start angle and speed of the first direction, the same for the second,
  // then the factors 60, 2 and 12 that combine the two directions into moon positions. Update does
  // not read the remaining values.
  const float moonDefaults[kMoonValueCount] = {0.0f, 0.005f, 0.0f, 0.04f, 60.0f, 2.0f, 12.0f, 1.0f, 0.4f, 0.01f, 0.02f};
  std::copy(std::begin(moonDefaults), std::end(moonDefaults), moons);
  std::fill(std::begin(skyTextures), std::end(skyTextures), -1);
  for (CloudLayer& layer : cloudLayers) layer = CloudLayer{};
  cloudLayerCount = 0;
  std::iota(std::begin(cloudOrder), std::end(cloudOrder), 0);
  shadowIntensity[0] = 140;
  shadowIntensity[1] = 100;
  shadowIntensity[2] = 7;
}

// Turns the fractions into the units of dayLength: with 12000, the default times become 2400,
// 3600, 8400 and 9600 and the fade 1200. It multiplies in place, so a second call without fresh
// fractions would scale them twice.
void EnvironmentLight::ScaleDayFractions() {
  nightFadeTime *= dayLength;
  for (float& t : times) t *= dayLength;
}

// Recomputes every result from the settings and the given time alone, so times may be passed in
// any order and the clock may jump.
void EnvironmentLight::Update(float time) {
  const float L = dayLength;
  const float t = time + dayOffset * L;
  // A day of no length (from a bad resource file) stops the clock at midnight instead of
  // dividing by zero.
  float d = 0.0f;
  if (L > 0.0f) {
    const float day = std::trunc(t / L);
    // Keeps the part of t within the current day. With the default length and offset, time 0 gives
    // 3000, the middle of sunrise, and time 21000 gives t = 24000 and so 0.
    d = t - day * L;
  }
  timeOfDay = d;
  // One full turn per day, started a quarter turn ahead: the angle is pi/2 at the start of the day
  // and 3 pi/2 at its middle.
  const float a = L > 0.0f ? d * kTwoPi / L + kPi / 2.0f : kPi / 2.0f;
  const float t0 = times[0], t1 = times[1], t2 = times[2], t3 = times[3];

  nightBlueNow = 0.0f;
  if (d < t0 || d > t3) {
    phase = kPhaseNight;
    sunIntensity = 0.0f;
    sunLight = sunLightNight;
    farColourNow = farColour[0];
    ambientScale = ambientScaleNight;
    float e = 0.0f;
    // Within this branch d lies either before the first border or after the last, so being past t0
    // means the evening side. The sun keeps the colour of the nearer twilight, and e is the time
    // to or from that border.
    if (d > t0 + 0.01f) {
      sunColourNow = sunColourSunset;
      e = d - t3;
    } else {
      sunColourNow = sunColourSunrise;
      e = t0 - d;
    }
    // The extra blue grows from 0 at the edge of night to its full value, so it does not pop in:
    // 600 after sunset with a fade of 1200 and nightBlue 0.5, it is 0.25. A fade of 0 takes the
    // other arm and is never divided by.
    nightBlueNow = e < nightFadeTime ? nightBlue * e / nightFadeTime : nightBlue;
  } else if (d < t1) {
    phase = kPhaseSunrise;
    // The branch is entered only with t0 <= d < t1, so the divisor is above zero. The sunset
    // branch has the same guarantee from t2 < d <= t3.
    const float f = (d - t0) / (t1 - t0);
    sunIntensity = f;
    // Light and far colour pass through the sunrise colour at the halfway point, each half
    // stretched to 0..1: f = 0.25 is halfway from night to sunrise, f = 0.75 halfway from sunrise
    // to day. Ambient scale and sun disc colour run straight across.
    if (f < 0.5f) {
      sunLight = Lerp(sunLightNight, sunLightSunrise, 2.0f * f);
      farColourNow = Lerp(farColour[0], farColour[1], 2.0f * f);
    } else {
      sunLight = Lerp(sunLightSunrise, sunLightDay, 2.0f * f - 1.0f);
      farColourNow = Lerp(farColour[1], farColour[2], 2.0f * f - 1.0f);
    }
    ambientScale = Lerp(ambientScaleNight, ambientScaleDay, f);
    sunColourNow = Lerp(sunColourSunrise, sunColourDay, f);
  } else if (d <= t2) {
    phase = kPhaseDay;
    sunIntensity = 1.0f;
    sunLight = sunLightDay;
    farColourNow = farColour[2];
    ambientScale = ambientScaleDay;
    sunColourNow = sunColourDay;
  } else {
    phase = kPhaseSunset;
    const float f = (d - t2) / (t3 - t2);
    sunIntensity = 1.0f - f;
    if (f < 0.5f) {
      sunLight = Lerp(sunLightDay, sunLightSunset, 2.0f * f);
      farColourNow = Lerp(farColour[2], farColour[3], 2.0f * f);
    } else {
      sunLight = Lerp(sunLightSunset, sunLightNight, 2.0f * f - 1.0f);
      farColourNow = Lerp(farColour[3], farColour[0], 2.0f * f - 1.0f);
    }
    ambientScale = Lerp(ambientScaleDay, ambientScaleNight, f);
    sunColourNow = Lerp(sunColourDay, sunColourSunset, f);
  }

  sunColour = Pack(sunColourNow);
  // Pack sets the alpha byte to 0xFF; here it is cleared and only the RGB part kept.
  farColourPacked = Pack(farColourNow) & 0x00FFFFFFu;

  sunMatrix = SunRotation(a, sunTilt, sunRotation);
  sunDirection = UnitRow0(sunMatrix);

  // Uses t rather than d, so the moons do not jump when the day wraps and their pace does not
  // depend on where in the day it is. fmod keeps the angle within one turn.
  const float a1 = std::fmod(t * moons[1] + moons[0], kTwoPi);
  const float a2 = std::fmod(t * moons[3] + moons[2], kTwoPi);
  const Vector3 dA = UnitRow0(SunRotation(a1, sunTilt, sunRotation));
  const Vector3 dB = UnitRow0(SunRotation(a2, sunTilt, sunRotation));
  // Both moons follow the first direction, pushed to opposite sides along the second by different
  // amounts, so they circle near each other.
  moon1 = dA * moons[4] + dB * moons[5];
  moon2 = dA * moons[4] - dB * moons[6];
  // dA has unit length, so the result stays within 0.2..1.
  moonBrightness = std::fabs(dA.y) * 0.8f + 0.2f;

  // The tables let a byte be scaled by lookup. Blue gets its own ambient scale, capped at 1: an
  // ambient scale of 0.25 with night blue 0.5 gives 0.75, so entry 200 is 50 in ambientTable and
  // 150 in blueAmbientTable. With an ambient scale of 1 the night blue changes nothing.
  const float blue = std::clamp(ambientScale + nightBlueNow, 0.0f, 1.0f);
  for (int i = 0; i < kLightTableSize; ++i) {
    sunLightTable[i][0] = TableEntry(i, sunLight.r);
    sunLightTable[i][1] = TableEntry(i, sunLight.g);
    sunLightTable[i][2] = TableEntry(i, sunLight.b);
    ambientTable[i] = TableEntry(i, ambientScale);
    blueAmbientTable[i] = TableEntry(i, blue);
  }
}

// Sorts indices and leaves the layers in place, largest values[1] first; equal layers keep their
// order. Values 10, 30, 20 give the order 1, 2, 0. Entries past the layer count keep their own
// index.
void EnvironmentLight::SortCloudLayers() {
  const int n = std::clamp(cloudLayerCount, 0, kMaxCloudLayers);
  std::iota(std::begin(cloudOrder), std::end(cloudOrder), 0);
  std::stable_sort(cloudOrder, cloudOrder + n,
                   [this](int32_t a, int32_t b) { return cloudLayers[a].values[1] > cloudLayers[b].values[1]; });
}

// Built on first use and already updated for time 0, so a caller never sees unset results.
EnvironmentLight& GetEnvironmentLight() {
  static EnvironmentLight light = [] {
    EnvironmentLight l;
    l.SetDefaults();
    l.ScaleDayFractions();
    l.Update(0.0f);
    return l;
  }();
  return light;
}

void ResetEnvironmentLight() {
  EnvironmentLight& light = GetEnvironmentLight();
  // Assigns into the existing object, so references handed out earlier stay valid. Starting from a
  // blank one also clears whatever SetDefaults does not set, and supplies fresh fractions for the
  // scaling.
  light = EnvironmentLight{};
  light.SetDefaults();
  light.ScaleDayFractions();
  light.Update(0.0f);
}

ArgbColor LightVertexPoints(const Vector3& normal, const Vector3& position, const PointLight* const* lights,
                            int lightCount, const LightColour& tint) {
  const EnvironmentLight& e = GetEnvironmentLight();
  LightColour c = e.surfaceAmbient;
  // The intensity is only a switch, not a factor: the dimming at dusk and dawn comes from
  // sunLight. During sunrise the sun starts to count once a tenth of the phase has passed.
  if (e.sunIntensity > 0.1f) {
    const float k = Vector3::Dot(normal, e.sunDirection);
    if (k > 0.0f) {
      c.r += k * e.surfaceDiffuse.r * e.sunLight.r;
      c.g += k * e.surfaceDiffuse.g * e.sunLight.g;
      c.b += k * e.surfaceDiffuse.b * e.sunLight.b;
    }
  }
  // A negative red means no tint; the other two channels are not tested. The tint acts on ambient
  // and sun only, since the point lights are added later.
  if (tint.r >= 0.0f) {
    c.r *= tint.r;
    c.g *= tint.g;
    c.b *= tint.b;
  }
  GridServices* grid = RunningGrid();
  if (grid != nullptr && grid->get_snow_flag()) {
    // Snow replaces the colour by its mean with blue raised by half: (0.6, 0.3, 0.3) becomes (0.4,
    // 0.4, 0.6). Done before the point lights, so these keep their own colours.
    const float g = (c.r + c.g + c.b) / 3.0f;
    c = LightColour{g, g, 1.5f * g};
  }
  AddPointLights(c, position, lights, lightCount);
  return Pack(c);
}

// Like LightVertexPoints, but with the caller's base in place of the surface ambient, a material
// diffuse on the sun term, and no tint or snow. The normal and sunDirection must be in the same
// space, and position in that of the lights.
ArgbColor LightMeshVertex(const Vector3& normal, const Vector3& sunDirection, const Vector3& position,
                          const PointLight* const* lights, int lightCount, const LightColour& base,
                          const LightColour& diffuse) {
  const EnvironmentLight& e = GetEnvironmentLight();
  LightColour c = base;
  if (e.sunIntensity > 0.1f) {
    const float k = Vector3::Dot(normal, sunDirection);
    if (k > 0.0f) {
      c.r += k * e.surfaceDiffuse.r * e.sunLight.r * diffuse.r;
      c.g += k * e.surfaceDiffuse.g * e.sunLight.g * diffuse.g;
      c.b += k * e.surfaceDiffuse.b * e.sunLight.b * diffuse.b;
    }
  }
  AddPointLights(c, position, lights, lightCount);
  return Pack(c);
}

}  // namespace kvz

namespace kvz {
namespace {

#if defined(__SSE2__)

// The vertices are read as two four-float rows each: position and u from its start, and v with
// the normal from 16 bytes in.
static_assert(sizeof(MeshVertex) == 32 && offsetof(MeshVertex, position) == 0 && offsetof(MeshVertex, v) == 16 &&
                  offsetof(MeshVertex, normal) == 20,
              "the four-at-a-time lighting reads the vertex layout as two rows of four floats");

// Four lanes of a, or of b where the mask is set.
inline __m128 Select(__m128 mask, __m128 b, __m128 a) { return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a)); }

// ChannelByte of four values: 0 unless above 0, 255 from 255 on, truncated between.
inline __m128i ChannelBytes(__m128 c) {
  const __m128 s = _mm_mul_ps(c, _mm_set1_ps(255.0f));
  // The limit comes before the conversion because a float too large for an int would convert to a
  // negative number. Negative values and NaN are cleared by the mask on the next line.
  const __m128i bytes = _mm_cvttps_epi32(_mm_min_ps(s, _mm_set1_ps(255.0f)));
  return _mm_and_si128(bytes, _mm_castps_si128(_mm_cmpgt_ps(s, _mm_setzero_ps())));
}

// One point light, each value in all four lanes.
struct LaneLight {
  __m128 x, y, z, innerSq, outerSq, falloff, r, g, b;
};

#endif

}  // namespace

// Only positions go through world; normals are used as stored, so sunDirection must be given in
// the model's own space. out needs room for count colours.
void LightMeshVertices(const MeshVertex* vertices, int count, const Matrix4& world, const Vector3& sunDirection,
                       const PointLight* const* lights, int lightCount, const LightColour& base,
                       const LightColour& diffuse, uint32_t* out) {
  int i = 0;
#if defined(__SSE2__)
  // Every lane does the scalar code's operations in the scalar code's order, so each colour is the
  // one LightMeshVertex gives. A term that the scalar code skips for a vertex (the sun behind it,
  // a light out of reach) is added as +0 in its lane instead: that changes at most the sign of a
  // zero channel, which packs to 0 either way.
  const EnvironmentLight& e = GetEnvironmentLight();
  const bool sunOn = e.sunIntensity > 0.1f;
  const __m128 sx = _mm_set1_ps(sunDirection.x), sy = _mm_set1_ps(sunDirection.y), sz = _mm_set1_ps(sunDirection.z);
  const __m128 surfaceR = _mm_set1_ps(e.surfaceDiffuse.r), surfaceG = _mm_set1_ps(e.surfaceDiffuse.g),
               surfaceB = _mm_set1_ps(e.surfaceDiffuse.b);
  const __m128 sunR = _mm_set1_ps(e.sunLight.r), sunG = _mm_set1_ps(e.sunLight.g), sunB = _mm_set1_ps(e.sunLight.b);
  const __m128 diffuseR = _mm_set1_ps(diffuse.r), diffuseG = _mm_set1_ps(diffuse.g), diffuseB = _mm_set1_ps(diffuse.b);
  const __m128 baseR = _mm_set1_ps(base.r), baseG = _mm_set1_ps(base.g), baseB = _mm_set1_ps(base.b);
  const __m128 one = _mm_set1_ps(1.0f);
  LaneLight lane[16];
  int laneCount = 0;
  // More lights than that (never gathered for a model) take the one-at-a-time way.
  const bool fits = lightCount <= 16;
  // Null lights are dropped here, so laneCount may be below lightCount. The test of fits keeps the
  // writes inside the 16 entries.
  for (int k = 0; fits && k < lightCount; ++k) {
    const PointLight* l = lights[k];
    if (l == nullptr) continue;
    lane[laneCount++] = LaneLight{_mm_set1_ps(l->position.x), _mm_set1_ps(l->position.y), _mm_set1_ps(l->position.z),
                                  _mm_set1_ps(l->inner_sq),   _mm_set1_ps(l->outer_sq),   _mm_set1_ps(l->falloff),
                                  _mm_set1_ps(l->r),          _mm_set1_ps(l->g),          _mm_set1_ps(l->b)};
  }
  const __m128 m00 = _mm_set1_ps(world.m[0][0]), m01 = _mm_set1_ps(world.m[0][1]), m02 = _mm_set1_ps(world.m[0][2]);
  const __m128 m10 = _mm_set1_ps(world.m[1][0]), m11 = _mm_set1_ps(world.m[1][1]), m12 = _mm_set1_ps(world.m[1][2]);
  const __m128 m20 = _mm_set1_ps(world.m[2][0]), m21 = _mm_set1_ps(world.m[2][1]), m22 = _mm_set1_ps(world.m[2][2]);
  const __m128 m30 = _mm_set1_ps(world.m[3][0]), m31 = _mm_set1_ps(world.m[3][1]), m32 = _mm_set1_ps(world.m[3][2]);
  for (; fits && i + 4 <= count; i += 4) {
    const float* v = &vertices[i].position.x;
    // A vertex is eight floats, so steps of 8 reach the same row of the next vertex. The transpose
    // then turns four vertices into one register per component.
    __m128 px = _mm_loadu_ps(v), py = _mm_loadu_ps(v + 8), pz = _mm_loadu_ps(v + 16), pu = _mm_loadu_ps(v + 24);
    __m128 nv = _mm_loadu_ps(v + 4), nx = _mm_loadu_ps(v + 12), ny = _mm_loadu_ps(v + 20), nz = _mm_loadu_ps(v + 28);
    _MM_TRANSPOSE4_PS(px, py, pz, pu);  // x, y, z, u of the four vertices
    _MM_TRANSPOSE4_PS(nv, nx, ny, nz);  // v, normal x, y, z
    // Matrix4::TransformPoint.
    const __m128 wx = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m00), _mm_mul_ps(py, m10)), _mm_mul_ps(pz, m20)), m30);
    const __m128 wy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m01), _mm_mul_ps(py, m11)), _mm_mul_ps(pz, m21)), m31);
    const __m128 wz = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m02), _mm_mul_ps(py, m12)), _mm_mul_ps(pz, m22)), m32);
    __m128 r = baseR, g = baseG, b = baseB;
    if (sunOn) {
      const __m128 k = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, sx), _mm_mul_ps(ny, sy)), _mm_mul_ps(nz, sz));
      const __m128 facing = _mm_cmpgt_ps(k, _mm_setzero_ps());
      r = _mm_add_ps(r, _mm_and_ps(facing, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(k, surfaceR), sunR), diffuseR)));
      g = _mm_add_ps(g, _mm_and_ps(facing, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(k, surfaceG), sunG), diffuseG)));
      b = _mm_add_ps(b, _mm_and_ps(facing, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(k, surfaceB), sunB), diffuseB)));
    }
    // AddPointLights.
    for (int k = 0; k < laneCount; ++k) {
      const LaneLight& l = lane[k];
      const __m128 dx = _mm_sub_ps(wx, l.x), dy = _mm_sub_ps(wy, l.y), dz = _mm_sub_ps(wz, l.z);
      const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      // "Not greater" rather than "less or equal" mirrors the scalar test that skips a light: the
      // two differ for NaN, which the scalar code does not skip.
      const __m128 reached = _mm_cmpngt_ps(d2, l.outerSq);
      const __m128 f = Select(_mm_cmplt_ps(d2, l.innerSq), one, _mm_mul_ps(_mm_sub_ps(l.outerSq, d2), l.falloff));
      r = _mm_add_ps(r, _mm_and_ps(reached, _mm_mul_ps(f, l.r)));
      g = _mm_add_ps(g, _mm_and_ps(reached, _mm_mul_ps(f, l.g)));
      b = _mm_add_ps(b, _mm_and_ps(reached, _mm_mul_ps(f, l.b)));
    }
    // Pack.
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(ChannelBytes(r), 16)),
        _mm_or_si128(_mm_slli_epi32(ChannelBytes(g), 8), ChannelBytes(b)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
#endif
  // Takes the one to three vertices left after the groups of four, or all of them without SSE2 or
  // with more than 16 lights. For 10 vertices, 8 are done above and 2 here.
  for (; i < count; ++i) {
    const MeshVertex& v = vertices[i];
    Vector3 at;
    Matrix4::TransformPoint(world, v.position, at);
    out[i] = LightMeshVertex(v.normal, sunDirection, at, lights, lightCount, base, diffuse);
  }
}

}  // namespace kvz
