// The thin lines the view overlays are drawn with: a soft world line between two points and a
// soft line that follows the ground, 0.25 above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/math.h"

namespace kvz {

// Lines over the ground of this length or more are not drawn.
constexpr float kMaxTerrainLineLength = 1500.0f;

// The colour with its alpha halved, the colour channels kept.
constexpr ArgbColor HalveAlpha(ArgbColor c) { return ((c >> 1) & 0xFF000000u) | (c & 0x00FFFFFFu); }

// The ground a line follows: its height at a world point. The renderer knows no world; the
// caller hands the running mission's ground (world/ground_services.h) or level ground.
class LineGround {
 public:
  virtual float HeightAt(float x, float z) const = 0;

 protected:
  ~LineGround() = default;
};

// Level ground at one height.
class LevelLineGround final : public LineGround {
 public:
  explicit LevelLineGround(float height = 0.0f) : height_(height) {}
  float HeightAt(float, float) const override { return height_; }

 private:
  float height_;
};

// One soft line in world space; a first colour without alpha draws both ends at alpha 0x40.
void DrawLine3D(const Vector3& a, const Vector3& b, ArgbColor colourA, ArgbColor colourB);
// A soft line strip over the ground from (x0, z0) to (x1, z1): trunc(length) + 1 steps, the
// colour running from colour0 to colour1 (a colour without alpha at 0x40); nothing when the
// line would need more than 1500 steps. The heights are the ground's.
void DrawTerrainLine(const LineGround& ground, float x0, float z0, float x1, float z1, ArgbColor colour0, ArgbColor colour1);

// Lines over the ground whose heights are looked up once and that are then drawn as often as
// asked, each as DrawTerrainLine draws it: the range overlays draw every line twice.
class TerrainLines {
 public:
  void Clear();
  // A line from (x0, z0) to (x1, z1); one that DrawTerrainLine would not draw is left out.
  void Add(const LineGround& ground, float x0, float z0, float x1, float z1);
  // Every line in order, the colour running from colour0 to colour1 along each. In one colour,
  // lines that follow on from each other (each starting where the one before ended) share a
  // strip.
  void Draw(ArgbColor colour0, ArgbColor colour1) const;

 private:
  // Whether line `line` continues the strip of the line before it.
  bool JoinsStrip(bool oneColour, size_t line) const;

  std::vector<Vector3> points_;
  // The end of each line's points.
  std::vector<uint32_t> ends_;
};

}  // namespace kvz
