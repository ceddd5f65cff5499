// Lens flares: a chain of additive sprites along the line from the sun through the middle of the
// view, defined per mission by data\textures\lensflare\def ("%d %d %d %d" lines: kind, place,
// half size and brightness, in hundredths), dimmed by terrain, objects and clouds in front of
// the sun and by how squarely the camera faces it.
#pragma once

#include <cstdint>
#include <string_view>

#include "render/math.h"

namespace kvz {

class Grid;

constexpr int kLensFlareCapacity = 32;

struct LensFlareElement {
  uint8_t kind = 0;       // 0 "autosec", 1 "mansec", 2 "glow", 3 "rays", 4 "halfring"
  float size = 0.0f;      // half the sprite's side at distance 4 in front of the eye
  float position = 0.0f;  // 0 the sun, 0.5 the view centre, 1 the mirrored point
  ArgbColor colour = 0;   // a grey of the element's brightness, opaque
};

struct LensFlares {
  LensFlareElement elements[kLensFlareCapacity];
  int count = 0;
  int32_t textures[5] = {-1, -1, -1, -1, -1};
};

LensFlares& GetLensFlares();

// The elements of a definition text; lines that do not hold four integers are skipped, kinds
// above 4 become 4 and below 0 become 0, lines past the 32nd are ignored. Returns the count.
int ParseLensFlareDefinition(std::string_view text, LensFlares& out);
// At mission load: the five sprite textures (mission group) and the definition file; no file,
// no flares.
void LoadLensFlares();

// How much of the sun shows: terrain, objects (each 1 - hits / 12 over eight samples around
// the eye and the eye itself, which counts 4) and clouds (0 above cover 1, else 1 - cover).
float SunVisibility(Grid& grid, const Vector3& eye, const Vector3& right, const Vector3& up,
                    const Vector3& sun, float cloudCover);
// The flare chain of one frame at an intensity (nothing without elements, with the sun below
// the horizon or behind the camera, or at an intensity of 0).
void DrawFlareElements(const Vector3& sun, float intensity);
// The mission frame's flares: the sun's visibility tested, then the chain.
void DrawLensFlares();

}  // namespace kvz
