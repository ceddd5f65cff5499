// Pictures of the demo's world drawn without the game, for the screens that show the game outside
// a mission (the intro cut-scene, the exit slide show): the sky, the sea and the demo
// archipelago's isles as its cluster files shape them, and the demo's units drawn from the meshes
// of their own models, by a small software renderer (flat shaded triangles, a depth buffer,
// distance haze), with texts set over the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "datakit/canvas.h"
#include "datakit/model_writer.h"

namespace kvz::datakit {

struct SceneryView {
  Vector3 eye;
  Vector3 target;
  float fieldOfView = 0.8f;  // vertical, radians
  // Towards the sun (need not be of unit length).
  Vector3 sun = {-0.45f, 0.75f, -0.5f};
  // Moves the waves of the sea (seconds).
  float time = 0.0f;
};

// A model placed in the picture: the parts of its model (ModelBuilder::Parts), where its origin
// stands (world units), which way it faces (radians about the vertical; 0 faces +z, a quarter
// turn +x, as the game's facings turn) and the colour (0xRRGGBB) of each material's texture.
struct SceneryModel {
  std::vector<ModelBuilder::Part> parts;
  Vector3 position;
  float yaw = 0.0f;
  std::function<uint32_t(std::string_view texture)> colour;
};

// A writer's model (with its parts kept, SampleModel::parts) placed in the picture, each material
// in the mean colour of its picture among the model's files; the owner's plates ("logo_plate")
// in `ownerColour`.
SceneryModel PlacedModel(const SampleModel& model, const Vector3& position, float yaw, uint32_t ownerColour);

class SceneryPicture {
 public:
  // Drawn at `supersample` times the size in each direction and averaged down: smooth edges.
  SceneryPicture(int width, int height, int supersample = 2);

  // The sky, the sea and the isles seen from the view, then the models.
  void Draw(const SceneryView& view, const std::vector<SceneryModel>& models);

  // The picture as a canvas (opaque), to set texts on.
  Canvas ToCanvas() const;

 private:
  struct Camera;
  void Triangle(const Camera& camera, const Vector3& a, const Vector3& b, const Vector3& c, uint32_t rgb);

  int width_;
  int height_;
  int ss_;
  std::vector<uint32_t> colour_;  // 0xRRGGBB, width_ * ss_ x height_ * ss_
  std::vector<float> depth_;      // distance along the view direction
};

// The picture's pixels as 8-bit R, G, B triples, rows from the top (what the JPEG and video
// writers take), or as one grey byte a pixel.
std::vector<uint8_t> CanvasRgb(const Canvas& canvas);
std::vector<uint8_t> CanvasGrey(const Canvas& canvas);

}  // namespace kvz::datakit
