// Models: shared, read-only trees of named nodes with per-frame key matrices, loaded from ".ani"
// chunk files into a mission cache and a permanent cache, and the per-entity extra matrices
// that turn chosen nodes (turrets, rotors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/math.h"

namespace kvz {

class ChunkFileReader;
class ConstMesh;
class NodeMatrixOverrides;
struct ParticleParams;

// Chunk keys of an animation file (version kChunkVersionModel; its type is not checked).
constexpr uint32_t kAnimHeaderChunk = 256;
constexpr uint32_t kAnimKeyMatrixChunk = 257;
constexpr uint32_t kAnimKeyMatrixSize = 48;  // four rows of three floats
// Per node i: its name at i << 16, its frame table at (i << 16) + 258, its children at + 259.
constexpr uint32_t AnimNodeNameKey(uint32_t node) { return node << 16; }
constexpr uint32_t AnimFrameTableKey(uint32_t node) { return (node << 16) + 258; }
constexpr uint32_t AnimChildrenKey(uint32_t node) { return (node << 16) + 259; }
// Node keys hold the node index in their top 16 bits.
constexpr uint32_t kMaxAnimNodes = 65536;

// Node types, the file types of the node files ("<node name>.msh").
constexpr uint32_t kNodeMesh = 256;
constexpr uint32_t kNodeEmpty = 258;
constexpr uint32_t kNodeEmitter = 259;

// Every entity that draws a model keeps a lit colour per vertex of each of its mesh nodes (nodes
// that share a mesh count once each): a model whose mesh nodes hold more vertices than this in
// all is refused.
constexpr size_t kMaxAnimMeshVertices = size_t{1} << 20;

// The renderer's matrix stack has 64 entries: deeper nodes are cut from the hierarchy.
constexpr int kMaxNodeDepth = 64;
// A node that several parents name as a child lies under each of them, and every walk visits it
// under each; links are cut where a walk from any node would visit more nodes than this, so
// that a lattice of shared children cannot make a walk explode.
constexpr int kMaxNodeVisits = 65536;

class ConstAnim {
 public:
  static constexpr int kMission = 0;
  static constexpr int kPermanent = 1;

  // Loads "<folder>\<name>". A null or empty name splits the folder at its last backslash into
  // folder and name. is_loaded tells whether the load succeeded.
  ConstAnim(const char* folder, const char* name, int kind);
  // Loads from a reader that is already open; node files are looked for in `folder`.
  ConstAnim(ChunkFileReader& reader, const char* folder, const char* name, int kind);
  ~ConstAnim();
  ConstAnim(const ConstAnim&) = delete;
  ConstAnim& operator=(const ConstAnim&) = delete;

  // The cached animation of that kind whose folder and name equal the arguments ignoring case,
  // else a new one; null when it does not load.
  static ConstAnim* get_or_load(const char* folder, const char* name, int kind);
  static ConstAnim* get_mission(const char* folder, const char* name) { return get_or_load(folder, name, kMission); }
  static ConstAnim* get_permanent(const char* folder, const char* name) { return get_or_load(folder, name, kPermanent); }
  // The permanent cache only, without loading.
  static ConstAnim* find_permanent(const char* folder, const char* name);
  // Deletes every animation of the kind's cache (their meshes stay in the mesh caches); logs
  // and returns the count.
  static int release(int kind);
  static int release_mission() { return release(kMission); }
  static int release_permanent() { return release(kPermanent); }
  static int cached_count(int kind);

  bool is_loaded() const { return loaded_; }
  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }
  int kind() const { return kind_; }

  int node_count() const { return static_cast<int>(nodes_.size()); }
  int frame_count() const { return frame_count_; }
  int root_node() const { return root_; }
  int key_matrix_count() const { return static_cast<int>(key_matrices_.size()); }

  // First node whose name equals `name` ignoring case; -1 when none (or for null).
  int find_node(const char* name) const;
  // "" for an index out of range.
  const char* node_name(int i) const;
  // kNodeMesh, kNodeEmpty, kNodeEmitter, another value for a node file of another type; 0 out
  // of range.
  uint32_t node_type(int i) const;
  // The node's ConstMesh or ParticleParams, null for none or out of range.
  const void* node_object(int i) const;
  // The mesh of a mesh node, the parameter set of an emitter node; null otherwise (and out of
  // range).
  ConstMesh* node_mesh(int i) const;
  const ParticleParams* node_particles(int i) const;

  // Index of node i's key matrix in frame f; -1 when it has none there or i or f is out of range.
  int frame_matrix_index(int i, int f) const;
  // Node i's key matrix in frame f (its local transform); null when it has none.
  const Matrix4* node_matrix(int i, int f) const;

  // The children of a node, in file order (0 and -1 out of range). A node may be the child of
  // several parents and is then walked under each. There are no cycles, and a depth-first walk
  // from any node goes at most kMaxNodeDepth nodes deep and visits at most kMaxNodeVisits
  // nodes, so recursive walks end and fit the matrix stack.
  int child_count(int i) const;
  int child(int i, int j) const;

  // Whether frame 0's key matrix of the node turns space inside out (negative determinant):
  // drawing flips the winding below such a node, toggling again at each mirrored node.
  bool is_node_mirrored(int i) const;
  // Column `axis` (0..2) of the node's model-space matrix in frame 0, as the walk from the root
  // last reaches it (zero for nodes that walk does not reach, and out of range). Units turn
  // turrets about axis 2.
  const Vector3& rest_axis(int i, int axis) const;

  // The model-space position of the node in the frame, rotated by the orientation: the
  // translation row of [override(node) x] key(node) x [override(parent) x] key(parent) x ... x
  // key(root) x rotation (row vectors: a node's override acts before its key matrix), along the
  // path of the last visit of the walk from the root, which leaves out every node without a key
  // matrix in the frame with everything below it. (0, 0, 0) when that walk does not reach it.
  void node_position(Vector3& out, const Quaternion& orientation, int node, int frame,
                     const NodeMatrixOverrides* overrides) const;

 private:
  struct Node {
    std::string name;
    uint32_t type = 0;
    std::vector<int> children;
    std::vector<int32_t> frames;  // key-matrix index per frame; frames beyond its end have none
    ConstMesh* mesh = nullptr;    // shared through the mesh cache
    std::unique_ptr<ParticleParams> particles;
    // The visits of the walk from the root (0, 1, or 2 for more) and, for a node it visits once,
    // the parent it comes from (-1 for the root).
    int visits = 0;
    int parent = -1;
    // Every node naming it as a child, with the last place it has in that node's list.
    std::vector<std::pair<int, int>> parents;
    bool mirrored = false;
    Vector3 rest[3];
  };

  void Load(ChunkFileReader& reader);
  bool LoadNodeFiles();
  void ReadChildren(ChunkFileReader& reader);
  void CutHierarchy();
  void CountVisits();
  void ComputeRestPose();
  // Depth first from `start` as the recursive walks go: every node under each parent that names
  // it, children in file order. visit(node, depth), with depth 1 at the start, answers whether
  // to go on into the node's children.
  template <class Visit>
  void Walk(int start, Visit&& visit) const;
  // The child indices from the root down to the node's last visit in the walk from the root at
  // the frame, which leaves out nodes without a key matrix there with everything below them;
  // false when that walk does not reach the node.
  bool LastVisit(int node, int frame, std::vector<int>& path) const;

  std::string folder_;
  std::string name_;
  int kind_ = kMission;
  int frame_count_ = 0;
  int root_ = -1;
  bool loaded_ = false;
  std::vector<Node> nodes_;
  std::vector<Matrix4> key_matrices_;
};

// Per-entity extra local matrices of model nodes, applied right after a node's key matrix when
// the entity is drawn and when its node positions are taken.
class NodeMatrixOverrides {
 public:
  // One matrix slot per node of the animation (none for null), every flag cleared.
  explicit NodeMatrixOverrides(const ConstAnim* anim);
  explicit NodeMatrixOverrides(const ConstAnim& anim) : NodeMatrixOverrides(&anim) {}

  // Copies the matrix and marks the node; -1 when the node is out of range, else 0.
  int set(int node, const Matrix4& matrix);
  // Whether any node is marked. A model drawn with none marked need not be given the overrides
  // at all: asked of every node, they cost a read of the flags' own memory per model drawn.
  bool any() const { return marked_ != 0; }
  // The node's matrix when it is in range and marked, else null (asked for every node of every
  // model drawn, so inline).
  const Matrix4* get(int node) const {
    if (node < 0 || static_cast<size_t>(node) >= set_.size() || !set_[static_cast<size_t>(node)]) return nullptr;
    return &matrices_[static_cast<size_t>(node)];
  }
  void clear_all();
  int node_count() const { return static_cast<int>(set_.size()); }

 private:
  int marked_ = 0;  // the nodes that set_ marks
  std::vector<Matrix4> matrices_;
  std::vector<uint8_t> set_;
};

}  // namespace kvz
