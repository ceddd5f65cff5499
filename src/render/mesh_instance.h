// The per-entity drawing state of a model: one lit colour cached per vertex of every mesh node,
// relit node by node on staggered countdowns, and the drawing of the node tree each frame with
// fog, material fade cycles, texture scrolling, owner logos, the infantry level of detail and a
// second overlay pass; blended nodes and trees are queued for the sorted transparent pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/drawn_object.h"
#include "render/math.h"

namespace kvz {

class ConstAnim;
class NodeMatrixOverrides;
struct Billboard;
class BillboardDrawer;
struct MeshMaterial;

// What the model drawing reads of the entity it draws, gathered once per draw by the entity
// framework (entities/mesh_entity.h) and handed to the entity's instance. The drawing keeps the
// entity only to hand it back to its own drawing of a sorted record.
struct MeshEntityView {
  ConstAnim* model = nullptr;
  int32_t frame = 0;
  Vector3 position;  // float position, world units
  Quaternion rotation;
  bool animates = false;     // textures may scroll
  // The owner's logo texture, which the "logo" nodes show (-1: they keep their own material).
  int32_t logoTexture = -1;
  int32_t footprintTiles[4] = {};  // x-min, x-max, z-min, z-max, tiles of 64 world units
  const NodeMatrixOverrides* overrides = nullptr;
  bool tree = false;         // queued as one sorted record, which the entity draws itself
  bool infantry = false;     // drawn with fewer vertices with distance
  int32_t largestExtent = 0;  // of the template's footprint; 0 without one
  float gameTime = 0.0f;     // of the frame: the materials' fade and scroll cycles
  // The slide state of the camera's view zoom; infantry lose vertices with distance only while
  // it is 0.
  int32_t panelSlideState = 0;
  // What draws the entity's sorted record (a tree's own drawing), or none.
  BillboardDrawer* recordDrawer = nullptr;
};

// Mesh-drawing state shared by every instance: set by MeshInstance::draw for the entity being
// drawn (the pass flag by the mission frame), read by the node drawing.
struct MeshDrawState {
  // 0 during the main pass, 1 during the material second pass.
  int32_t MeshSecondPass = 0;
  // Specular colour of every vertex of the entity: the fog factor in the top byte.
  ArgbColor MeshFogColour = 0;
  // Strength of the second-pass overlay for the entity, 0..1.
  float MeshDetailFade = 0.0f;
  // Fraction of the mesh vertices drawn (level of detail), 0..1.
  float MeshDetailFraction = 1.0f;
};
MeshDrawState& MeshDrawing();

// Puts the shared drawing state back to its start (tests).
void ResetMeshDrawing();

// Whether a node name begins with "logo" in any case.
bool IsLogoNodeName(const char* name);

// True with the fraction 0..1 when the cycle time t lies in the window from start to end of a
// material's period (a start after the end wraps past the period's end).
bool MaterialWindowFraction(const MeshMaterial& material, float start, float end, float t, float& fraction);
// The opacity of a material at a game time: its ambient alpha, shaped by the fade cycle when the
// material has one.
uint32_t MaterialFadeAlpha(const MeshMaterial& material, uint32_t alpha, float t);
// The texture offsets of a scrolling material at a game time.
void MaterialScrollOffset(const MeshMaterial& material, float t, float& u, float& v);

// The second texture-coordinate pair of the vertex being written, from a world normal and a
// world position: the eye's reflection in the normal.
void ComputeSphereMapUV(const Vector3& normal, const Vector3& position);

// Restarts the relights' own sequence (the spread of the relights over the frames) from `seed`.
void SeedRelightSpread(uint32_t seed);

// One cache line: the drawing of an entity in view reads all of it.
class alignas(64) MeshInstance {
 public:
  MeshInstance() = default;
  ~MeshInstance() { free(); }
  MeshInstance(const MeshInstance&) = delete;
  MeshInstance& operator=(const MeshInstance&) = delete;

  // Drops the arrays and forgets the entity and model.
  void free();
  // Builds the arrays for the model of the entity's view: every colour unset and every node due
  // for lighting at its first draw.
  void bind(DrawnObject* entity, const MeshEntityView& view);
  // Lowers the countdown of the node and of every node below it to at most `frames`; a node
  // index outside the model means the root.
  void request_relight(int node, uint32_t frames);
  // Draws the entity's model at the place of its view; a model changed behind the instance's back
  // gets its arrays first.
  void draw(const MeshEntityView& view);
  // Queues a tree as one sorted record drawn by the entity itself.
  void draw_tree_billboard(const MeshEntityView& view);

  // The entity bound, which the entities turn back into themselves (EntityOf).
  DrawnObject* entity() const { return entity_; }
  const ConstAnim* anim() const { return anim_; }
  uint32_t entry_count() const { return static_cast<uint32_t>(colours_.size()); }
  // The first node-count entries: where each node's colours begin in this array (0 without a
  // mesh); then one lit 0xAARRGGBB colour per vertex of every mesh node, -1 until lit.
  const std::vector<uint32_t>& colours() const { return colours_; }
  // Frames left until the node is relit; 0 relights at its next draw.
  uint32_t countdown(int node) const;

 private:
  struct NodeContext;
  void draw_node(NodeContext& context, int node, bool mirrored);
  void relight_node(NodeContext& context, int node);

  // Whether node i draws nothing of its own and has no children, and whether its name begins
  // with "logo": the model's answers (model_bare_leaf, IsLogoNodeName), asked once at bind for
  // nodes below 32 and kept in bit i of `bareLeaves_` and `logoNodes_`.
  bool bare_leaf(int node) const { return node < 32 ? (bareLeaves_ >> node & 1u) != 0 : model_bare_leaf(node); }
  bool model_bare_leaf(int node) const;
  bool logo_node(int node) const;
  // The nodes' relight countdowns (at most 100 frames, so a byte each), in the instance
  // for a model of up to eight nodes.
  uint8_t* countdowns() { return countdownHeap_ ? countdownHeap_.get() : countdownInline_; }
  const uint8_t* countdowns() const { return countdownHeap_ ? countdownHeap_.get() : countdownInline_; }

  DrawnObject* entity_ = nullptr;
  ConstAnim* anim_ = nullptr;
  uint32_t bareLeaves_ = 0;
  uint32_t logoNodes_ = 0;
  std::vector<uint32_t> colours_;
  uint8_t countdownInline_[8] = {};
  std::unique_ptr<uint8_t[]> countdownHeap_;
};
static_assert(sizeof(MeshInstance) == 64);

}  // namespace kvz
