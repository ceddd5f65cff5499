// The thin lines the view overlays are drawn with: a soft world line between two points and a
// soft line that follows the ground, 0.25 above it.
#pragma once

#include <cstdint>

#include "render/math.h"

namespace kvz {

// Lines over the ground of this length or more are not drawn.
constexpr float kMaxTerrainLineLength = 1500.0f;

// The colour with its alpha halved, the colour channels kept.
constexpr ArgbColor HalveAlpha(ArgbColor c) { return ((c >> 1) & 0xFF000000u) | (c & 0x00FFFFFFu); }

// One soft line in world space; a first colour without alpha draws both ends at alpha 0x40.
void DrawLine3D(const Vector3& a, const Vector3& b, ArgbColor colourA, ArgbColor colourB);
// A soft line strip over the ground from (x0, z0) to (x1, z1): trunc(length) + 1 steps, the
// colour running from colour0 to colour1 (a colour without alpha at 0x40); nothing when the
// line would need more than 1500 steps. The height comes from the running grid (0 without one).
void DrawTerrainLine(float x0, float z0, float x1, float z1, ArgbColor colour0, ArgbColor colour1);

}  // namespace kvz
