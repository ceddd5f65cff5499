// The day and night light and the vertex lighting; see env_light.h.
#include "render/env_light.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/float_pi.h"
#include "render/particle_light.h"
#include "render/world_services.h"

namespace kvz {
namespace {

constexpr float kDefaultDayLength = 12000.0f;

LightColour Rgb(float r, float g, float b) { return LightColour{r, g, b}; }
LightColour Bytes(float r, float g, float b) { return LightColour{r / 255.0f, g / 255.0f, b / 255.0f}; }

LightColour Lerp(const LightColour& a, const LightColour& b, float g) {
  return LightColour{a.r * (1.0f - g) + b.r * g, a.g * (1.0f - g) + b.g * g, a.b * (1.0f - g) + b.b * g};
}
float Lerp(float a, float b, float g) { return a * (1.0f - g) + b * g; }

// A channel 0..1 as a byte: truncated, and held inside 0..255 so that a colour from the file
// above 255 cannot spill into the next channel.
uint32_t ChannelByte(float v) {
  const float s = v * 255.0f;
  if (!(s > 0.0f)) return 0;
  if (s >= 255.0f) return 255;
  return static_cast<uint32_t>(s);
}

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
    if (d2 > light->outer_sq) continue;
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

void EnvironmentLight::SetDefaults() {
  sunTexture = -1;
  sunMaskTexture = -1;
  surfaceDiffuse = Rgb(0.7f, 0.7f, 0.7f);
  surfaceAmbient = Rgb(0.24f, 0.24f, 0.24f);
  sunColourSunset = Rgb(1.0f, 0.5f, 0.5f);
  sunColourSunrise = Rgb(1.0f, 1.0f, 0.5f);
  sunColourDay = Rgb(1.0f, 1.0f, 1.0f);
  dayLength = kDefaultDayLength;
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
  times[0] = 0.2f;
  times[1] = 0.3f;
  times[2] = 0.7f;
  times[3] = 0.8f;
  nightBlue = 0.5f;
  farColour[0] = Bytes(2, 19, 33);
  farColour[1] = Bytes(255, 177, 0);
  farColour[2] = Bytes(185, 204, 218);
  farColour[3] = Bytes(205, 99, 0);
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

void EnvironmentLight::ScaleDayFractions() {
  nightFadeTime *= dayLength;
  for (float& t : times) t *= dayLength;
}

void EnvironmentLight::Update(float time) {
  const float L = dayLength;
  const float t = time + dayOffset * L;
  // A day of no length (from a bad resource file) stops the clock at midnight instead of
  // dividing by zero.
  float d = 0.0f;
  if (L > 0.0f) {
    const float day = std::trunc(t / L);
    d = t - day * L;
  }
  timeOfDay = d;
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
    if (d > t0 + 0.01f) {
      sunColourNow = sunColourSunset;
      e = d - t3;
    } else {
      sunColourNow = sunColourSunrise;
      e = t0 - d;
    }
    nightBlueNow = e < nightFadeTime ? nightBlue * e / nightFadeTime : nightBlue;
  } else if (d < t1) {
    phase = kPhaseSunrise;
    const float f = (d - t0) / (t1 - t0);
    sunIntensity = f;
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
  farColourPacked = Pack(farColourNow) & 0x00FFFFFFu;

  sunMatrix = SunRotation(a, sunTilt, sunRotation);
  sunDirection = UnitRow0(sunMatrix);

  const float a1 = std::fmod(t * moons[1] + moons[0], kTwoPi);
  const float a2 = std::fmod(t * moons[3] + moons[2], kTwoPi);
  const Vector3 dA = UnitRow0(SunRotation(a1, sunTilt, sunRotation));
  const Vector3 dB = UnitRow0(SunRotation(a2, sunTilt, sunRotation));
  moon1 = dA * moons[4] + dB * moons[5];
  moon2 = dA * moons[4] - dB * moons[6];
  moonBrightness = std::fabs(dA.y) * 0.8f + 0.2f;

  const float blue = std::clamp(ambientScale + nightBlueNow, 0.0f, 1.0f);
  for (int i = 0; i < kLightTableSize; ++i) {
    sunLightTable[i][0] = TableEntry(i, sunLight.r);
    sunLightTable[i][1] = TableEntry(i, sunLight.g);
    sunLightTable[i][2] = TableEntry(i, sunLight.b);
    ambientTable[i] = TableEntry(i, ambientScale);
    blueAmbientTable[i] = TableEntry(i, blue);
  }
}

void EnvironmentLight::SortCloudLayers() {
  const int n = std::clamp(cloudLayerCount, 0, kMaxCloudLayers);
  std::iota(std::begin(cloudOrder), std::end(cloudOrder), 0);
  std::stable_sort(cloudOrder, cloudOrder + n,
                   [this](int32_t a, int32_t b) { return cloudLayers[a].values[1] > cloudLayers[b].values[1]; });
}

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
  light = EnvironmentLight{};
  light.SetDefaults();
  light.ScaleDayFractions();
  light.Update(0.0f);
}

ArgbColor LightVertexPoints(const Vector3& normal, const Vector3& position, const PointLight* const* lights,
                            int lightCount, const LightColour& tint) {
  const EnvironmentLight& e = GetEnvironmentLight();
  LightColour c = e.surfaceAmbient;
  if (e.sunIntensity > 0.1f) {
    const float k = Vector3::Dot(normal, e.sunDirection);
    if (k > 0.0f) {
      c.r += k * e.surfaceDiffuse.r * e.sunLight.r;
      c.g += k * e.surfaceDiffuse.g * e.sunLight.g;
      c.b += k * e.surfaceDiffuse.b * e.sunLight.b;
    }
  }
  if (tint.r >= 0.0f) {
    c.r *= tint.r;
    c.g *= tint.g;
    c.b *= tint.b;
  }
  GridServices* grid = RunningGrid();
  if (grid != nullptr && grid->get_snow_flag()) {
    const float g = (c.r + c.g + c.b) / 3.0f;
    c = LightColour{g, g, 1.5f * g};
  }
  AddPointLights(c, position, lights, lightCount);
  return Pack(c);
}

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
