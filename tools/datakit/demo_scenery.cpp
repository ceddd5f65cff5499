// The demo's world drawn without the game: see demo_scenery.h.
#include "datakit/demo_scenery.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "datakit/world_data.h"
#include "render/tga_image.h"

namespace kvz::datakit {
namespace {

// Renders a view of sky, sea, isles and models in software into a supersampled colour buffer with
// a depth buffer beside it. PlacedModel first turns a writer's model into parts with a flat colour
// for each texture. Draw resets both buffers, fills the sky and the sea pixel by pixel, then sends
// land, lake and models through Triangle, where the nearest surface wins. ToCanvas averages the
// samples down and has to follow a Draw, since the constructor leaves the buffers empty. CanvasRgb
// and CanvasGrey then flatten a canvas into bytes.
constexpr float kSeaLevel = 40.0f;
// The archipelago's clusters lie within these rows and columns; the rest is open sea.
constexpr int kFirstCluster = 98;
// Inclusive: the land loop visits ten clusters each way. With 512 units to a cluster they span
// -15360 (98 * 512 - 65536) to -10240 on both axes.
constexpr int kLastCluster = 107;
// Land is drawn in quads of this many height points (16 world units).
constexpr int kLandStep = 2;

constexpr uint32_t kSkyZenith = 0x3E72B0;
constexpr uint32_t kHaze = 0xC4D8E6;
constexpr uint32_t kDeepSea = 0x1D4F7C;
constexpr uint32_t kSand = 0xCDB57C;
constexpr uint32_t kGrass = 0x5B8F3A;
constexpr uint32_t kDarkGrass = 0x4C7D33;
constexpr uint32_t kRock = 0x8E887A;
constexpr uint32_t kLakeWater = 0x2E6A94;

float RgbChannel(uint32_t rgb, int shift) { return static_cast<float>((rgb >> shift) & 0xFF); }

// Channels are clamped before the half is added, so 255 becomes 255.5 and truncates to 255; a
// bright value cannot spill into the next channel.
uint32_t PackRgb(float r, float g, float b) {
  auto c = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Clamping t means callers may pass a sum above 1, as the sun's glow does, and simply get b.
uint32_t MixRgb(uint32_t a, uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return PackRgb(RgbChannel(a, 16) + (RgbChannel(b, 16) - RgbChannel(a, 16)) * t, RgbChannel(a, 8) + (RgbChannel(b, 8) - RgbChannel(a, 8)) * t,
             RgbChannel(a, 0) + (RgbChannel(b, 0) - RgbChannel(a, 0)) * t);
}

uint32_t ScaleRgb(uint32_t rgb, float f) { return PackRgb(RgbChannel(rgb, 16) * f, RgbChannel(rgb, 8) * f, RgbChannel(rgb, 0) * f); }

Vector3 UnitVector(const Vector3& v) {
  Vector3 out;
  Vector3::Normalize(out, v);
  return out;
}

Vector3 CrossOf(const Vector3& a, const Vector3& b) {
  Vector3 out;
  Vector3::Cross(out, a, b);
  return out;
}

// How much of the haze lies over a point at this distance from the eye.
float HazeAt(float distance) {
  // No haze up to 500 units, full haze from 7500. The root makes it rise early: at 2250 units t is
  // 0.25 and the haze already 0.5.
  const float t = std::clamp((distance - 500.0f) / 7000.0f, 0.0f, 1.0f);
  return std::sqrt(t);
}

// The ground's colour by its height, the grass in broad patches of lighter and darker green.
uint32_t GroundColour(float height, float x, float z) {
  if (height < kSeaLevel + 5.0f) return kSand;
  if (height > 80.0f) return kRock;
  // The two sines add up to -2..2, so patch stays within 0..1. Their frequencies differ, which
  // keeps the patches from forming a regular grid.
  const float patch = 0.5f + 0.25f * (std::sin(x * 0.013f + z * 0.007f) + std::sin(x * -0.005f + z * 0.017f));
  return MixRgb(kGrass, kDarkGrass, patch);
}

}  // namespace

// Works out one colour for each texture name up front, so drawing needs only a lookup by name and
// no picture.
SceneryModel PlacedModel(const SampleModel& model, const Vector3& position, float yaw, uint32_t ownerColour) {
  std::map<std::string, uint32_t> colours;
  for (const ModelBuilder::Part& part : model.parts) {
    const std::string texture = part.mesh.material.texture_name[kMeshBaseTexture];
    if (colours.count(texture) != 0) continue;
    // This grey stays when the texture has no file, when its picture does not load, or when it has
    // fewer than 24 bits a pixel.
    uint32_t rgb = 0x808080;
    if (texture == "logo_plate") {
      rgb = ownerColour;
    } else if (const GameFile* file = FindGameFile(model.files, model.folder + "\\" + texture + ".tga")) {
      TgaImage image;
      TgaInfo info;
      if (image.LoadFromMemory(reinterpret_cast<const uint8_t*>(file->bytes.data()), file->bytes.size()) == 0 &&
          image.GetInfo(info) == 0 && info.bitsPerPixel >= 24) {
        const size_t bytes = info.bitsPerPixel / 8u, count = static_cast<size_t>(info.width) * info.height;
        // Sums the first three bytes of each pixel, which lie blue, green, red; the fourth byte of
        // a 32-bit picture is left out. That is why sum[2] goes in as red below.
        double sum[3] = {0, 0, 0};
        for (size_t i = 0; i < count; ++i) {
          for (size_t c = 0; c < 3; ++c) sum[c] += info.pixels[i * bytes + c];
        }
        if (count > 0) {
          rgb = PackRgb(static_cast<float>(sum[2] / static_cast<double>(count)), static_cast<float>(sum[1] / static_cast<double>(count)),
                    static_cast<float>(sum[0] / static_cast<double>(count)));
        }
      }
    }
    colours[texture] = rgb;
  }
  SceneryModel placed;
  placed.parts = model.parts;
  placed.position = position;
  placed.yaw = yaw;
  // The map is captured by value, so the lookup stays valid after this function returns and does
  // not depend on the model's files.
  placed.colour = [colours](std::string_view texture) {
    const auto it = colours.find(std::string(texture));
    return it != colours.end() ? it->second : 0x808080u;
  };
  return placed;
}

// The axes and the sun are unit vectors once Draw has set them; focal, cx and cy are in
// supersampled pixels, not in pixels of the final picture.
struct SceneryPicture::Camera {
  Vector3 eye, forward, right, up, sun;
  float focal = 1.0f;
  float cx = 0.0f, cy = 0.0f;
  float nearPlane = 1.0f;
};

SceneryPicture::SceneryPicture(int width, int height, int supersample)
    : width_(width), height_(height), ss_(std::max(1, supersample)) {}

// Projects the corners, then tests each pixel centre of their bounding box against the three
// edges. The colour is flat, so light and haze must already be in rgb.
void SceneryPicture::Triangle(const Camera& cam, const Vector3& a, const Vector3& b, const Vector3& c, uint32_t rgb) {
  const int w = width_ * ss_, h = height_ * ss_;
  struct P {
    float x, y, z;
  };
  P p[3];
  const Vector3* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const Vector3 d = *v[i] - cam.eye;
    const float z = Vector3::Dot(d, cam.forward);
    // A single corner closer than nearPlane drops the whole triangle, as nothing is clipped here.
    // It also keeps the divisions by z away from zero.
    if (z < cam.nearPlane) return;  // the pictures keep their models and land in front of the eye
    // The up term is subtracted because rows count downwards.
    p[i] = {cam.cx + Vector3::Dot(d, cam.right) * cam.focal / z, cam.cy - Vector3::Dot(d, cam.up) * cam.focal / z, z};
  }
  // Twice the signed area. The weights are divided by it, sign included, so they come out positive
  // inside for either winding and both sides of a triangle are drawn.
  const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  // A triangle seen edge-on covers nothing, and its area would be a divisor near zero.
  if (std::fabs(area) < 1e-6f) return;
  // The box is cut to the buffer, so a triangle wholly beside the picture gives an empty loop and
  // the pixel index stays in range.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
  const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
  const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
  // The depth interpolates as its reciprocal, which is linear on the screen.
  const float iz[3] = {1.0f / p[0].z, 1.0f / p[1].z, 1.0f / p[2].z};
  for (int y = y0; y <= y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float w0 = ((p[1].x - px) * (p[2].y - py) - (p[2].x - px) * (p[1].y - py)) / area;
      const float w1 = ((p[2].x - px) * (p[0].y - py) - (p[0].x - px) * (p[2].y - py)) / area;
      const float w2 = 1.0f - w0 - w1;
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
      const float z = 1.0f / (w0 * iz[0] + w1 * iz[1] + w2 * iz[2]);
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      // On equal depth the earlier triangle stays, so the drawing order decides between coinciding
      // surfaces.
      if (z >= depth_[at]) continue;
      depth_[at] = z;
      colour_[at] = rgb;
    }
  }
}

void SceneryPicture::Draw(const SceneryView& view, const std::vector<SceneryModel>& models) {
  const int w = width_ * ss_, h = height_ * ss_;
  colour_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  // The sky never writes a depth, so anything drawn later covers it.
  depth_.assign(colour_.size(), std::numeric_limits<float>::max());

  Camera cam;
  cam.eye = view.eye;
  // The target must differ from the eye and must not lie straight above or below it, or the cross
  // product with the vertical that gives right has no length.
  cam.forward = UnitVector(view.target - view.eye);
  // The game's world turns the other way round from a right-handed one: looking along +z with
  // +y up, +x lies to the right.
  cam.right = UnitVector(CrossOf(Vector3(0, 1, 0), cam.forward));
  // Needs no normalising: forward and right are already unit vectors at right angles.
  cam.up = CrossOf(cam.forward, cam.right);
  cam.sun = UnitVector(view.sun);
  // Half the picture's height over the tangent of half the angle: 1000 rows at 0.8 radians give
  // 500 / 0.423, about 1183. The width follows from the same scale, so pixels stay square.
  cam.focal = static_cast<float>(h) * 0.5f / std::tan(view.fieldOfView * 0.5f);
  cam.cx = static_cast<float>(w) * 0.5f;
  cam.cy = static_cast<float>(h) * 0.5f;

  // The sky and the sea, pixel by pixel: the sea where the pixel's ray meets its level.
  auto power = [](float x, int n) {
    // Raises x to a whole power by repeated squaring: for n = 40 only the factors x^8 and x^32 are
    // multiplied in.
    float r = 1.0f;
    for (float b = x; n > 0; n >>= 1, b *= b) {
      if (n & 1) r *= b;
    }
    return r;
  };
  for (int y = 0; y < h; ++y) {
    const float sy = (static_cast<float>(y) + 0.5f - cam.cy) / cam.focal;
    for (int x = 0; x < w; ++x) {
      const float sx = (static_cast<float>(x) + 0.5f - cam.cx) / cam.focal;
      // Left unnormalised on purpose: its part along forward is exactly 1, so a multiple t of it
      // is also the depth along the view direction.
      const Vector3 ray = cam.forward + cam.right * sx - cam.up * sy;
      const float length = std::sqrt(Vector3::Dot(ray, ray));
      const Vector3 dir = ray * (1.0f / length);
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      // A level or rising ray never meets the sea, and the test also keeps ray.y from being zero
      // in the division below.
      if (ray.y < 0.0f && cam.eye.y > kSeaLevel) {
        const float t = (kSeaLevel - cam.eye.y) / ray.y;
        const Vector3 hit = cam.eye + ray * t;
        const float distance = t * length;
        // Swell: trains of waves running different ways, which fade into the distance (where
        // they would only shimmer between neighbouring pixels).
        const float swell = (std::sin(hit.x * 0.045f + hit.z * 0.021f + view.time * 2.1f) +
                             0.7f * std::sin(hit.x * -0.019f + hit.z * 0.057f + view.time * 1.3f) +
                             0.4f * std::sin(hit.x * 0.083f - hit.z * 0.071f + view.time * 3.1f)) /
                            (1.0f + distance / 250.0f);
        // The sun's glitter where the sea mirrors it.
        const float mirrored = dir.x * cam.sun.x - dir.y * cam.sun.y + dir.z * cam.sun.z;
        // A negative value must be dropped first, because an even power would turn it into a glint
        // on the side away from the sun.
        const float glint = mirrored > 0.0f ? power(mirrored, 40) : 0.0f;
        // Looking straight down (dir.y = -1) shows the pure deep colour; towards the horizon up to
        // a quarter of haze mixes in.
        uint32_t sea = MixRgb(kDeepSea, kHaze, 0.25f * (1.0f + dir.y));
        sea = ScaleRgb(sea, 1.0f + 0.05f * swell);
        sea = MixRgb(sea, 0xFFFFFF, std::clamp(glint * (0.6f + 0.3f * swell), 0.0f, 0.6f));
        colour_[at] = MixRgb(sea, kHaze, HazeAt(distance));
        // The same measure as z in Triangle, so the sea hides land and model parts below its level
        // by the ordinary depth test.
        depth_[at] = t;
      } else {
        const float up = std::clamp(dir.y, 0.0f, 1.0f);
        uint32_t sky = MixRgb(kHaze, kSkyZenith, std::sqrt(up));
        const float sun = std::max(0.0f, Vector3::Dot(dir, cam.sun));
        // The high power draws the small bright sun, the low one the wide glow around it.
        sky = MixRgb(sky, 0xFFF6DC, power(sun, 64) * 0.9f + power(sun, 6) * 0.25f);
        colour_[at] = sky;
      }
    }
  }

  // Ambient is the share of light a face turned from the sun still gets. For land at 0.5 the
  // factor runs from 0.55 to 1.1, and PackRgb clamps what exceeds white.
  auto lit = [&cam](uint32_t base, const Vector3& normal, float ambient) {
    const float light = ambient + (1.0f - ambient) * std::max(0.0f, Vector3::Dot(normal, cam.sun));
    return ScaleRgb(base, light * 1.1f);
  };
  // One haze value for the whole triangle, taken at its centre, so a very large triangle would
  // show no gradient.
  auto hazed = [&cam](uint32_t rgb, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 mid = (a + b + c) * (1.0f / 3.0f);
    const Vector3 d = mid - cam.eye;
    return MixRgb(rgb, kHaze, HazeAt(std::sqrt(Vector3::Dot(d, d))));
  };

  // The isles, quad by quad, from the heights of their clusters.
  for (int cy = kFirstCluster; cy <= kLastCluster; ++cy) {
    for (int cx = kFirstCluster; cx <= kLastCluster; ++cx) {
      // A negative height at the cluster's first point marks it as having nothing to draw.
      if (DemoClusterHeight(cx, cy, 0, 0) < 0) continue;
      // Height points lie 8 units apart, 64 to a cluster. Cluster 100, point 40 gives 51200 -
      // 65536 + 320 = -14016. The last quad asks for point 64, the cluster's far edge.
      auto point = [cx, cy](int x, int y) {
        return Vector3(static_cast<float>(cx * 512 - 65536 + x * 8),
                       static_cast<float>(DemoClusterHeight(cx, cy, x, y)),
                       static_cast<float>(cy * 512 - 65536 + y * 8));
      };
      for (int y = 0; y < 64; y += kLandStep) {
        for (int x = 0; x < 64; x += kLandStep) {
          const Vector3 p00 = point(x, y), p10 = point(x + kLandStep, y);
          const Vector3 p01 = point(x, y + kLandStep), p11 = point(x + kLandStep, y + kLandStep);
          // Only quads wholly below the sea are skipped; one that crosses the level is drawn, and
          // the sea's depth cuts the shoreline.
          if (std::max({p00.y, p10.y, p01.y, p11.y}) < kSeaLevel) continue;
          const uint32_t base = GroundColour((p00.y + p10.y + p01.y + p11.y) * 0.25f, p00.x, p00.z);
          for (const auto& t : {std::array<Vector3, 3>{p00, p01, p11}, std::array<Vector3, 3>{p00, p11, p10}}) {
            Vector3 n = UnitVector(CrossOf(t[1] - t[0], t[2] - t[0]));
            // Ground always faces up, so the normal is turned up instead of relying on the
            // corners' order.
            if (n.y < 0.0f) n = n * -1.0f;
            Triangle(cam, t[0], t[1], t[2], hazed(lit(base, n, 0.5f), t[0], t[1], t[2]));
          }
        }
      }
    }
  }
  // The lake of the north isle's western cluster (tile (5, 5) at level 60).
  {
    // Five tiles of 8 points make point 40, so the lake runs from -14016 to -13952 on both axes.
    const float x0 = 100 * 512 - 65536 + 40 * 8, x1 = x0 + 64, z0 = 100 * 512 - 65536 + 40 * 8, z1 = z0 + 64;
    const Vector3 a(x0, 60.5f, z0), b(x1, 60.5f, z0), c(x1, 60.5f, z1), d(x0, 60.5f, z1);
    Triangle(cam, a, b, c, hazed(kLakeWater, a, b, c));
    Triangle(cam, a, c, d, hazed(kLakeWater, a, c, d));
  }

  // The models, part by part, each triangle lit by its face's normal.
  for (const SceneryModel& model : models) {
    const float s = std::sin(model.yaw), c = std::cos(model.yaw);
    Matrix4 place;
    Matrix4::SetIdentity(place);
    // Points are row vectors here: the third row sends +z to (s, 0, c), so a yaw of a quarter turn
    // faces +x. The fourth row carries the position.
    place.m[0][0] = c;
    place.m[0][2] = -s;
    place.m[2][0] = s;
    place.m[2][2] = c;
    place.m[3][0] = model.position.x;
    place.m[3][1] = model.position.y;
    place.m[3][2] = model.position.z;
    for (const ModelBuilder::Part& part : model.parts) {
      Matrix4 world;
      // The part's own matrix applies first and the placement after it; swapped, the parts would
      // be turned and moved before taking their places in the model.
      Matrix4::Multiply(part.world, place, world);
      const uint32_t base = model.colour ? model.colour(part.mesh.material.texture_name[kMeshBaseTexture]) : 0x808080;
      for (const MeshFace& face : part.mesh.faces) {
        Vector3 p[3];
        for (int i = 0; i < 3; ++i) Matrix4::TransformPoint(world, part.mesh.vertices[face.index[i]].position, p[i]);
        // The first corner's normal stands for the whole face. It is normalised after the
        // transform, since a scaling in the part's matrix would otherwise change the brightness.
        Vector3 n;
        Matrix4::TransformVector(world, part.mesh.vertices[face.index[0]].normal, n);
        Triangle(cam, p[0], p[1], p[2], hazed(lit(base, UnitVector(n), 0.45f), p[0], p[1], p[2]));
      }
    }
  }
}

// Each pixel is the plain mean of its ss_ * ss_ samples, so at the default of 2 an edge covering
// one sample of four shows at a quarter strength.
Canvas SceneryPicture::ToCanvas() const {
  Canvas canvas(width_, height_, 0xFF000000u);
  const int w = width_ * ss_;
  const float n = static_cast<float>(ss_ * ss_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      float r = 0, g = 0, b = 0;
      for (int j = 0; j < ss_; ++j) {
        for (int i = 0; i < ss_; ++i) {
          const uint32_t c = colour_[static_cast<size_t>(y * ss_ + j) * static_cast<size_t>(w) +
                                     static_cast<size_t>(x * ss_ + i)];
          r += RgbChannel(c, 16);
          g += RgbChannel(c, 8);
          b += RgbChannel(c, 0);
        }
      }
      canvas.Blend(x, y, 0xFF000000u | PackRgb(r / n, g / n, b / n));
    }
  }
  return canvas;
}

std::vector<uint8_t> CanvasRgb(const Canvas& canvas) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(canvas.width()) * static_cast<size_t>(canvas.height()) * 3);
  for (uint32_t argb : canvas.Pixels()) {
    out.push_back(static_cast<uint8_t>(argb >> 16));
    out.push_back(static_cast<uint8_t>(argb >> 8));
    out.push_back(static_cast<uint8_t>(argb));
  }
  return out;
}

std::vector<uint8_t> CanvasGrey(const Canvas& canvas) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(canvas.width()) * static_cast<size_t>(canvas.height()));
  for (uint32_t argb : canvas.Pixels()) {
    // The weights add up to 256, so white gives exactly 255 and the result always fits the byte.
    out.push_back(static_cast<uint8_t>((RgbChannel(argb, 16) * 77 + RgbChannel(argb, 8) * 150 + RgbChannel(argb, 0) * 29) / 256));
  }
  return out;
}

}  // namespace kvz::datakit
