// The day and night light of a map: the one EnvironmentLight record that turns the game clock
// into a time of day, sun direction, sun light, ambient scale, horizon colour and moons every
// frame, and the vertex lighting of terrain and model vertices by the sun and the point lights
// of the world grid.
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

struct MeshVertex;
struct PointLight;

// An r, g, b triple of 0..1 floats.
struct LightColour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

constexpr int kMaxCloudLayers = 32;
constexpr int kSkyTextureCount = 6;
constexpr int kMoonValueCount = 11;
constexpr int kLightTableSize = 256;

// One cloud layer of the sky as the mission's resource file gives it.
struct CloudLayer {
  int32_t texture = -1;
  float values[6] = {};
};

// Phases of the day.
enum DayPhase : int { kPhaseNight = 0, kPhaseSunrise = 1, kPhaseDay = 2, kPhaseSunset = 3 };

struct EnvironmentLight {
  // ------------------------------------------------------------ set by the mission's resource file
  int32_t sunTexture = -1;
  int32_t sunMaskTexture = -1;
  LightColour surfaceDiffuse;
  LightColour surfaceAmbient;
  LightColour sunColourSunset;
  LightColour sunColourSunrise;
  LightColour sunColourDay;
  float dayLength = 0.0f;   // seconds of game time
  float dayOffset = 0.0f;   // fraction of a day added to the game time; the game clock starts at it
  float sunRotation = 0.0f;  // radians
  float sunTilt = 0.0f;      // radians
  LightColour sunLightNight;
  LightColour sunLightDay;
  LightColour sunLightSunrise;
  LightColour sunLightSunset;
  float ambientScaleNight = 0.0f;
  float ambientScaleDay = 0.0f;
  // A fraction of the day until the loader multiplies it by the day length (then seconds).
  float nightFadeTime = 0.0f;
  // Sunrise start, sunrise end, sunset start, sunset end: fractions of the day until the loader
  // multiplies them by the day length (then seconds into the day).
  float times[4] = {};
  float nightBlue = 0.0f;
  LightColour farColour[4];  // night, sunrise, day, sunset
  float moons[kMoonValueCount] = {};
  int32_t skyTextures[kSkyTextureCount] = {-1, -1, -1, -1, -1, -1};
  CloudLayer cloudLayers[kMaxCloudLayers];
  int32_t cloudLayerCount = 0;
  // Cloud layer indices, by second value, largest first (SortCloudLayers).
  int32_t cloudOrder[kMaxCloudLayers] = {};
  int32_t shadowIntensity[3] = {};

  // ------------------------------------------------------------ computed by Update
  float timeOfDay = 0.0f;  // seconds since the current day's midnight
  int32_t phase = kPhaseNight;
  float sunIntensity = 0.0f;
  LightColour sunLight;
  float ambientScale = 0.0f;
  float nightBlueNow = 0.0f;
  LightColour sunColourNow;
  LightColour farColourNow;
  ArgbColor sunColour = 0;  // 0xFFRRGGBB
  ArgbColor farColourPacked = 0;  // 0x00RRGGBB
  Matrix4 sunMatrix;
  Vector3 sunDirection;
  Vector3 moon1;
  Vector3 moon2;
  float moonBrightness = 0.0f;
  // Entry i, channel c: trunc(i x sun light c) (0 red, 1 green, 2 blue).
  uint8_t sunLightTable[kLightTableSize][3] = {};
  // trunc(i x ambient scale) and trunc(i x clamp(ambient scale + night blue now, 0, 1)).
  uint8_t ambientTable[kLightTableSize] = {};
  uint8_t blueAmbientTable[kLightTableSize] = {};

  // Textures none and every value its default; the mission's clock starts at this light's
  // time-of-day offset.
  void SetDefaults();
  // Turns the fade time and the four times from fractions of the day into seconds; the loader of
  // the resource file calls it once the file is read.
  void ScaleDayFractions();
  // The light at a game time in seconds.
  void Update(float time);
  // Orders cloudOrder by the layers' second value, largest first.
  void SortCloudLayers();
  // The daylight as a value from -1 (night) to 1 (full day), from the sun's intensity: the trees
  // darken by it.
  float DaylightValue() const { return 2.0f * sunIntensity - 1.0f; }
};

// The light of the running map: at first the defaults of a map without a resource file, at game
// time 0. Reset puts that back (tests).
EnvironmentLight& GetEnvironmentLight();
void ResetEnvironmentLight();

// Terrain vertices: the surface ambient, the sun on the normal, a tint (ignored when its red is
// negative), grey-blue while snow shows, and the point lights; 0xFFRRGGBB.
ArgbColor LightVertexPoints(const Vector3& normal, const Vector3& position, const PointLight* const* lights,
                            int lightCount, const LightColour& tint);
// Model vertices: `base` in place of the surface ambient, the sun direction in the mesh's space
// and the sun term times `diffuse`; no tint, no snow; 0xFFRRGGBB.
ArgbColor LightMeshVertex(const Vector3& normal, const Vector3& sunDirection, const Vector3& position,
                          const PointLight* const* lights, int lightCount, const LightColour& base,
                          const LightColour& diffuse);
// LightMeshVertex for `count` vertices of a mesh at once, to the bit: each vertex's normal and its
// position through `world` (its world position) give out[i]. What every vertex shares (the sun
// term's factors, the lights) is read once, and the vertices are lit four at a time.
void LightMeshVertices(const MeshVertex* vertices, int count, const Matrix4& world, const Vector3& sunDirection,
                       const PointLight* const* lights, int lightCount, const LightColour& base,
                       const LightColour& diffuse, uint32_t* out);

}  // namespace kvz
