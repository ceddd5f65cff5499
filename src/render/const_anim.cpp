// Loading of ".ani" node hierarchies with their node files, the checks that keep a damaged
// hierarchy walkable, the rest pose and mirror bits computed once at load, node positions, the
// two animation caches and the per-entity node matrix overrides.
#include "render/const_anim.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "platform/sys.h"
#include "render/byte_fields.h"
#include "render/chunk_file.h"
#include "render/const_mesh.h"
#include "render/particle_params.h"

namespace kvz {
namespace {

std::vector<std::unique_ptr<ConstAnim>>& AnimCache(int kind) {
  static std::vector<std::unique_ptr<ConstAnim>> caches[2];
  return caches[kind == ConstAnim::kPermanent ? 1 : 0];
}

// The folder\name of the animations of a kind whose load failed and was logged.
FailedNames& FailedLoads(int kind) {
  static FailedNames failed[2];
  return failed[kind == ConstAnim::kPermanent ? 1 : 0];
}

// The newest cached animation of the kind whose folder and name equal the arguments ignoring
// case, or null.
ConstAnim* Find(int kind, const std::string& folder, const std::string& name) {
  auto& cache = AnimCache(kind);
  for (auto it = cache.rbegin(); it != cache.rend(); ++it) {
    if (platform::EqualsI((*it)->folder(), folder) && platform::EqualsI((*it)->name(), name)) return it->get();
  }
  return nullptr;
}

// A null or empty name: the folder holds the whole path and is split at its last backslash.
void SplitFolderName(const char* folder, const char* name, std::string& outFolder, std::string& outName) {
  outFolder = folder ? folder : "";
  outName = name ? name : "";
  if (!outName.empty()) return;
  const size_t cut = outFolder.rfind('\\');
  if (cut == std::string::npos) {
    outName = std::move(outFolder);
    outFolder.clear();
  } else {
    outName = outFolder.substr(cut + 1);
    outFolder.erase(cut);
  }
}

// The stored 3 x 4 matrix (rows x, y, z axis and translation) as a 4 x 4 with column 3 =
// (0, 0, 0, 1).
Matrix4 ExpandKeyMatrix(const ByteFields& f, size_t offset) {
  Matrix4 m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = f.F32(offset + 4 * static_cast<size_t>(r * 3 + c));
    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return m;
}

const Vector3 kZero;

}  // namespace

// ---------------------------------------------------------------- loading

ConstAnim::ConstAnim(const char* folder, const char* name, int kind) : kind_(kind) {
  SplitFolderName(folder, name, folder_, name_);
  ChunkFileReader reader(folder_.c_str(), name_.c_str());
  Load(reader);
}

ConstAnim::ConstAnim(ChunkFileReader& reader, const char* folder, const char* name, int kind) : kind_(kind) {
  SplitFolderName(folder, name, folder_, name_);
  Load(reader);
}

ConstAnim::~ConstAnim() = default;

void ConstAnim::Load(ChunkFileReader& reader) {
  // A missing file or another version fails quietly: callers check for null and log.
  if (!reader.is_open() || reader.version() != kChunkVersionModel) return;
  const char* f = folder_.c_str();
  const char* n = name_.c_str();

  std::vector<uint8_t> bytes;
  if (reader.read_chunk(bytes, kAnimHeaderChunk) != ChunkFileReader::kOk || bytes.size() < 12) {
    LogGeneral("ConstAnim::ConstAnim(%s, %s): no header\n", f, n);
    return;
  }
  const ByteFields header(bytes);
  const uint32_t nodeCount = header.U32(0);
  const uint32_t frameCount = header.U32(4);
  const uint32_t root = header.U32(8);
  if (nodeCount == 0 || nodeCount > kMaxAnimNodes || frameCount > 0x7FFFFFFFu || root >= nodeCount) {
    LogGeneral("ConstAnim::ConstAnim(%s, %s): invalid header (%u nodes, %u frames, root %u)\n", f, n, nodeCount,
               frameCount, root);
    return;
  }
  frame_count_ = static_cast<int>(frameCount);
  root_ = static_cast<int>(root);
  nodes_.resize(nodeCount);

  for (uint32_t i = 0; i < nodeCount; ++i) {
    bytes.clear();
    if (reader.read_chunk(bytes, AnimNodeNameKey(i)) == ChunkFileReader::kOk) {
      nodes_[i].name = ByteFields(bytes).Name(0, bytes.size() + 1);
    }
  }

  bytes.clear();
  if (reader.read_chunk(bytes, kAnimKeyMatrixChunk) == ChunkFileReader::kOk) {
    const ByteFields k(bytes);
    const size_t count = bytes.size() / kAnimKeyMatrixSize;
    key_matrices_.reserve(count);
    for (size_t i = 0; i < count; ++i) key_matrices_.push_back(ExpandKeyMatrix(k, i * kAnimKeyMatrixSize));
  }

  int badEntries = 0;
  for (uint32_t i = 0; i < nodeCount; ++i) {
    bytes.clear();
    if (reader.read_chunk(bytes, AnimFrameTableKey(i)) != ChunkFileReader::kOk) continue;
    // Only the frames the header announces; a table that is short leaves the rest without keys.
    const size_t count = std::min<size_t>(bytes.size() / 4, frameCount);
    const ByteFields t(bytes);
    std::vector<int32_t>& frames = nodes_[i].frames;
    frames.resize(count);
    for (size_t j = 0; j < count; ++j) {
      const int32_t entry = t.I32(4 * j);
      if (entry != -1 && (entry < 0 || static_cast<size_t>(entry) >= key_matrices_.size())) {
        ++badEntries;
        frames[j] = -1;
      } else {
        frames[j] = entry;
      }
    }
  }
  if (badEntries) LogGeneral("ConstAnim::ConstAnim(%s, %s): %d frame-table entries out of range\n", f, n, badEntries);

  const bool nodesLoaded = LoadNodeFiles();
  ReadChildren(reader);
  reader.close();
  if (!nodesLoaded) {
    nodes_.clear();
    root_ = -1;
    return;
  }
  CutHierarchy();
  CountVisits();
  ComputeRestPose();
  loaded_ = true;
}

bool ConstAnim::LoadNodeFiles() {
  const std::string common = folder_ + "\\..\\common";
  // Nodes that share a name share their node file: it is read once per model.
  std::unordered_map<std::string, size_t> firstWithName;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    Node& node = nodes_[i];
    std::string key = node.name;
    for (char& c : key) c = platform::ToLowerAscii(c);
    const auto [seen, fresh] = firstWithName.emplace(std::move(key), i);
    if (!fresh) {
      const Node& first = nodes_[seen->second];
      node.type = first.type;
      node.mesh = first.mesh;
      if (first.particles) node.particles = std::make_unique<ParticleParams>(*first.particles);
      continue;
    }
    const std::string file = node.name + ".msh";
    std::string found = folder_;
    auto reader = std::make_unique<ChunkFileReader>(folder_.c_str(), file.c_str());
    const bool inCommon = !reader->is_open();
    if (inCommon) {
      found = common;
      reader = std::make_unique<ChunkFileReader>(common.c_str(), file.c_str());
    }
    if (!reader->is_open()) {
      LogGeneral("ConstAnim::ConstAnim: file %s\\%s not found\n", common.c_str(), file.c_str());
      return false;
    }
    node.type = reader->type();
    switch (node.type) {
      case kNodeMesh:
        // The mesh is read from the open file; the mesh cache knows the common folder itself.
        node.mesh = ConstMesh::get_or_load(*reader, inCommon, folder_.c_str(), file.c_str(),
                                           kind_ == kPermanent ? ConstMesh::kPermanent : ConstMesh::kMission);
        reader.reset();
        if (node.mesh == nullptr) {
          LogGeneral("ConstAnim::ConstAnim: failed to load %s\\%s\n", folder_.c_str(), file.c_str());
          return false;
        }
        break;
      case kNodeEmpty:
        break;
      case kNodeEmitter:
        node.particles = std::make_unique<ParticleParams>();
        ReadParticleParams(*reader, *node.particles, found.c_str(), file.c_str());
        break;
      default:
        LogGeneral("ConstAnim::ConstAnim: unknown node %s\\%s\n", folder_.c_str(), file.c_str());
        break;
    }
  }
  // Many nodes may name one large mesh; what each drawing entity would keep for them is bounded.
  size_t vertices = 0;
  for (const Node& node : nodes_) {
    if (node.mesh) vertices += static_cast<size_t>(node.mesh->vertex_count());
  }
  if (vertices > kMaxAnimMeshVertices) {
    LogGeneral("ConstAnim::ConstAnim(%s, %s): %zu mesh vertices, more than %zu\n", folder_.c_str(), name_.c_str(),
               vertices, kMaxAnimMeshVertices);
    return false;
  }
  return true;
}

void ConstAnim::ReadChildren(ChunkFileReader& reader) {
  bool invalid = false;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    bytes.clear();
    if (reader.read_chunk(bytes, AnimChildrenKey(static_cast<uint32_t>(i))) != ChunkFileReader::kOk) continue;
    const ByteFields c(bytes);
    const size_t count = bytes.size() / 4;
    std::vector<int>& children = nodes_[i].children;
    children.reserve(count);
    for (size_t j = 0; j < count; ++j) {
      const uint32_t child = c.U32(4 * j);
      // Such a child was once sent to node 0, which is usually the root: a cycle. It is dropped.
      if (child >= nodes_.size()) {
        invalid = true;
        continue;
      }
      children.push_back(static_cast<int>(child));
    }
  }
  if (invalid) LogGeneral("ConstAnim::ConstAnim(%s, %s): invalid hierarchy\n", folder_.c_str(), name_.c_str());
}

template <class Visit>
void ConstAnim::Walk(int start, Visit&& visit) const {
  if (start < 0 || start >= node_count() || !visit(start, 1)) return;
  struct Frame {
    int node;
    size_t next;
  };
  std::vector<Frame> stack{{start, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::vector<int>& children = nodes_[static_cast<size_t>(top.node)].children;
    if (top.next == children.size()) {
      stack.pop_back();
      continue;
    }
    const int c = children[top.next++];
    if (visit(c, static_cast<int>(stack.size()) + 1)) stack.push_back({c, 0});
  }
}

// Cuts the links that would make a walk run away: a link back to a node on the walk's own path
// (a cycle), one that goes deeper than kMaxNodeDepth, and those met once a walk has visited
// kMaxNodeVisits nodes. A node named by several parents keeps all of them. The walk from the
// root comes first and decides; nodes it does not reach are walked from those that no node
// names as a child, then from any left (cycles the root does not reach). A later walk that meets
// a node an earlier walk has settled does not go into it again: the node's height and the visits
// of a walk from it, known by then, say whether the link fits.
void ConstAnim::CutHierarchy() {
  const size_t count = nodes_.size();
  enum : uint8_t { kFresh, kWalking, kSettled };
  std::vector<uint8_t> state(count, kFresh);
  std::vector<uint8_t> onPath(count, 0);
  std::vector<int> height(count, 0);       // settled: the nodes on the longest path down from it
  std::vector<uint32_t> reach(count, 0);   // settled: the visits of a walk from it
  std::vector<int> walked;
  int cuts = 0;
  struct Frame {
    int node;
    size_t next;
  };
  std::vector<Frame> stack;

  // Height and walk size of a node from those of its children, once its walk is over (no cycles
  // are left, and the depth is bounded, so the recursion is too).
  auto settle = [&](auto&& self, int i) -> void {
    if (state[static_cast<size_t>(i)] == kSettled) return;
    int h = 0;
    uint64_t visits = 1;
    for (int c : nodes_[static_cast<size_t>(i)].children) {
      self(self, c);
      h = std::max(h, height[static_cast<size_t>(c)]);
      visits += reach[static_cast<size_t>(c)];
    }
    state[static_cast<size_t>(i)] = kSettled;
    height[static_cast<size_t>(i)] = h + 1;
    reach[static_cast<size_t>(i)] = static_cast<uint32_t>(std::min<uint64_t>(visits, kMaxNodeVisits + 1u));
  };

  auto walk = [&](int start) {
    uint64_t visits = 1;
    state[static_cast<size_t>(start)] = kWalking;
    walked.push_back(start);
    onPath[static_cast<size_t>(start)] = 1;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      std::vector<int>& children = nodes_[static_cast<size_t>(top.node)].children;
      if (top.next == children.size()) {
        // The links cut on this visit go; a node is never twice on the path, so no other visit
        // is reading the list.
        std::erase(children, -1);
        onPath[static_cast<size_t>(top.node)] = 0;
        stack.pop_back();
        continue;
      }
      int& link = children[top.next++];
      if (link < 0) continue;
      const size_t c = static_cast<size_t>(link);
      const int depth = static_cast<int>(stack.size()) + 1;
      if (state[c] == kSettled) {
        if (depth - 1 + height[c] <= kMaxNodeDepth && visits + reach[c] <= kMaxNodeVisits) {
          visits += reach[c];
          continue;
        }
      } else if (!onPath[c] && depth <= kMaxNodeDepth && visits < kMaxNodeVisits) {
        ++visits;
        if (state[c] == kFresh) {
          state[c] = kWalking;
          walked.push_back(link);
        }
        onPath[c] = 1;
        stack.push_back({link, 0});
        continue;
      }
      link = -1;
      ++cuts;
    }
    for (int i : walked) settle(settle, i);
    walked.clear();
  };

  walk(root_);
  std::vector<uint8_t> named(count, 0);
  for (const Node& node : nodes_) {
    for (int c : node.children) named[static_cast<size_t>(c)] = 1;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < count; ++i) {
      if (state[i] == kFresh && (pass == 1 || !named[i])) walk(static_cast<int>(i));
    }
  }
  if (cuts) {
    LogGeneral("ConstAnim::ConstAnim(%s, %s): %d links of the hierarchy cut (cycle, deeper than %d or more than %d "
               "node visits)\n",
               folder_.c_str(), name_.c_str(), cuts, kMaxNodeDepth, kMaxNodeVisits);
  }
}

// How often the walk from the root visits each node, where a node visited once comes from, and
// every node's parents.
void ConstAnim::CountVisits() {
  for (Node& node : nodes_) {
    node.visits = 0;
    node.parent = -1;
    node.parents.clear();
  }
  for (size_t p = 0; p < nodes_.size(); ++p) {
    const std::vector<int>& children = nodes_[p].children;
    for (size_t j = 0; j < children.size(); ++j) {
      auto& parents = nodes_[static_cast<size_t>(children[j])].parents;
      // A child named twice by one parent: its later place, the one the walk meets last.
      if (!parents.empty() && parents.back().first == static_cast<int>(p)) {
        parents.back().second = static_cast<int>(j);
      } else {
        parents.emplace_back(static_cast<int>(p), static_cast<int>(j));
      }
    }
  }
  std::vector<int> path(kMaxNodeDepth + 1, -1);
  Walk(root_, [&](int i, int depth) {
    Node& node = nodes_[static_cast<size_t>(i)];
    node.visits = std::min(node.visits + 1, 2);
    node.parent = path[static_cast<size_t>(depth - 1)];
    path[static_cast<size_t>(depth)] = i;
    return true;
  });
}

// Mirror bits from each node's own frame-0 matrix; rest axes from the accumulated frame-0
// matrices of the walk from the root, which skips a node without a frame-0 matrix together with
// everything below it. A node the walk visits more than once keeps its last visit's axes.
void ConstAnim::ComputeRestPose() {
  for (Node& node : nodes_) {
    const Matrix4* m = node.frames.empty() || node.frames[0] < 0 ? nullptr : &key_matrices_[static_cast<size_t>(node.frames[0])];
    node.mirrored = m != nullptr && Matrix4::Determinant3x3(*m) < 0.0f;
  }
  std::vector<Matrix4> at(kMaxNodeDepth + 1);
  Matrix4::SetIdentity(at[0]);
  Walk(root_, [&](int i, int depth) {
    const Matrix4* key = node_matrix(i, 0);
    if (key == nullptr) return false;
    Matrix4& current = at[static_cast<size_t>(depth)];
    Matrix4::Multiply(*key, at[static_cast<size_t>(depth - 1)], current);
    Node& node = nodes_[static_cast<size_t>(i)];
    for (int axis = 0; axis < 3; ++axis) Matrix4::GetColumn(node.rest[axis], current, axis);
    return true;
  });
}

// ---------------------------------------------------------------- queries

int ConstAnim::find_node(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (platform::EqualsI(nodes_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

const char* ConstAnim::node_name(int i) const {
  if (i < 0 || i >= node_count()) return "";
  return nodes_[static_cast<size_t>(i)].name.c_str();
}

uint32_t ConstAnim::node_type(int i) const {
  if (i < 0 || i >= node_count()) return 0;
  return nodes_[static_cast<size_t>(i)].type;
}

const void* ConstAnim::node_object(int i) const {
  if (i < 0 || i >= node_count()) return nullptr;
  const Node& node = nodes_[static_cast<size_t>(i)];
  if (node.mesh) return node.mesh;
  return node.particles.get();
}

ConstMesh* ConstAnim::node_mesh(int i) const {
  if (i < 0 || i >= node_count()) return nullptr;
  const Node& node = nodes_[static_cast<size_t>(i)];
  return node.type == kNodeMesh ? node.mesh : nullptr;
}

const ParticleParams* ConstAnim::node_particles(int i) const {
  if (i < 0 || i >= node_count()) return nullptr;
  const Node& node = nodes_[static_cast<size_t>(i)];
  return node.type == kNodeEmitter ? node.particles.get() : nullptr;
}

int ConstAnim::frame_matrix_index(int i, int f) const {
  if (i < 0 || i >= node_count() || f < 0 || f >= frame_count_) return -1;
  const std::vector<int32_t>& frames = nodes_[static_cast<size_t>(i)].frames;
  return static_cast<size_t>(f) < frames.size() ? frames[static_cast<size_t>(f)] : -1;
}

const Matrix4* ConstAnim::node_matrix(int i, int f) const {
  const int k = frame_matrix_index(i, f);
  return k < 0 ? nullptr : &key_matrices_[static_cast<size_t>(k)];
}

int ConstAnim::child_count(int i) const {
  if (i < 0 || i >= node_count()) return 0;
  return static_cast<int>(nodes_[static_cast<size_t>(i)].children.size());
}

int ConstAnim::child(int i, int j) const {
  if (i < 0 || i >= node_count()) return -1;
  const std::vector<int>& children = nodes_[static_cast<size_t>(i)].children;
  return j >= 0 && static_cast<size_t>(j) < children.size() ? children[static_cast<size_t>(j)] : -1;
}

bool ConstAnim::is_node_mirrored(int i) const {
  if (i < 0 || i >= node_count()) return false;
  return nodes_[static_cast<size_t>(i)].mirrored;
}

const Vector3& ConstAnim::rest_axis(int i, int axis) const {
  if (i < 0 || i >= node_count() || axis < 0 || axis > 2) return kZero;
  return nodes_[static_cast<size_t>(i)].rest[axis];
}

void ConstAnim::node_position(Vector3& out, const Quaternion& orientation, int node, int frame,
                              const NodeMatrixOverrides* overrides) const {
  out = Vector3();
  if (node < 0 || node >= node_count()) return;
  const Node& target = nodes_[static_cast<size_t>(node)];
  if (target.visits == 0) return;
  Matrix4 rotation;
  orientation.ToMatrix(rotation);
  // A node's key matrix, after its override.
  auto local = [&](int i, const Matrix4& key, Matrix4& m) {
    m = key;
    if (overrides) {
      if (const Matrix4* extra = overrides->get(i)) Matrix4::Multiply(*extra, key, m);
    }
  };
  if (target.visits == 1) {
    // One path from the root: up along it. The product starts from the identity and grows on
    // the right, so its translation row is the identity's last row times the factors in turn;
    // only that row is carried, with the sums of Matrix4::Multiply in their order.
    float row[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    auto times = [&row](const Matrix4& b) {
      float r[4];
      for (int j = 0; j < 4; ++j) r[j] = row[0] * b.m[0][j] + row[1] * b.m[1][j] + row[2] * b.m[2][j] + row[3] * b.m[3][j];
      for (int j = 0; j < 4; ++j) row[j] = r[j];
    };
    for (int i = node; i >= 0; i = nodes_[static_cast<size_t>(i)].parent) {
      const Matrix4* key = node_matrix(i, frame);
      if (key == nullptr) return;
      Matrix4 l;
      local(i, *key, l);
      times(l);
    }
    times(rotation);
    out = Vector3(row[0], row[1], row[2]);
    return;
  }
  // Under several parents: along the path of the last visit.
  std::vector<int> path;
  if (!LastVisit(node, frame, path)) return;
  Matrix4 m;
  local(root_, *node_matrix(root_, frame), m);
  Matrix4::Multiply(m, rotation, m);
  int at = root_;
  for (int j : path) {
    at = nodes_[static_cast<size_t>(at)].children[static_cast<size_t>(j)];
    Matrix4 l;
    local(at, *node_matrix(at, frame), l);
    Matrix4::Multiply(l, m, m);
  }
  Matrix4::GetRow(out, m, 3);
}

// A depth-first walk visits its paths in the order of their child indices compared one by one
// (a path before those that go on from it), so the last visit of a node is its greatest path,
// and that is the greatest path of one of its parents with the node's place in that parent's
// list appended. Only the node's ancestors are looked at, each once.
bool ConstAnim::LastVisit(int node, int frame, std::vector<int>& path) const {
  std::unordered_map<int, std::optional<std::vector<int>>> best;
  auto greatest = [&](auto&& self, int v) -> const std::optional<std::vector<int>>& {
    if (auto it = best.find(v); it != best.end()) return it->second;
    std::optional<std::vector<int>> result;
    if (node_matrix(v, frame) != nullptr) {
      if (v == root_) {
        result.emplace();
      } else {
        for (const auto& [parent, place] : nodes_[static_cast<size_t>(v)].parents) {
          const std::optional<std::vector<int>>& above = self(self, parent);
          if (!above) continue;
          std::vector<int> candidate = *above;
          candidate.push_back(place);
          if (!result || *result < candidate) result = std::move(candidate);
        }
      }
    }
    // References into the map stay valid while it grows.
    return best.emplace(v, std::move(result)).first->second;
  };
  const std::optional<std::vector<int>>& found = greatest(greatest, node);
  if (!found) return false;
  path = *found;
  return true;
}

// ---------------------------------------------------------------- caches

ConstAnim* ConstAnim::get_or_load(const char* folder, const char* name, int kind) {
  std::string f, n;
  SplitFolderName(folder, name, f, n);
  if (ConstAnim* cached = Find(kind, f, n)) return cached;
  // A model that failed is asked for again by each entity or effect that uses it: tried again
  // each time, logged the first time (until the cache of its kind is released).
  FailedNames& failed = FailedLoads(kind);
  const std::string key = f + "\\" + n;
  std::unique_ptr<ConstAnim> anim;
  {
    QuietGeneralLog quiet(failed.Has(key));
    anim = std::make_unique<ConstAnim>(f.c_str(), n.c_str(), kind);
  }
  if (!anim->is_loaded()) {
    failed.Note(key);
    return nullptr;
  }
  failed.Forget(key);
  auto& cache = AnimCache(kind);
  cache.push_back(std::move(anim));
  return cache.back().get();
}

ConstAnim* ConstAnim::find_permanent(const char* folder, const char* name) {
  std::string f, n;
  SplitFolderName(folder, name, f, n);
  return Find(kPermanent, f, n);
}

int ConstAnim::release(int kind) {
  FailedLoads(kind).Clear();
  auto& cache = AnimCache(kind);
  const int count = static_cast<int>(cache.size());
  cache.clear();
  LogGeneral("ConstAnim::release(%d): %d animations\n", kind, count);
  return count;
}

int ConstAnim::cached_count(int kind) { return static_cast<int>(AnimCache(kind).size()); }

// ---------------------------------------------------------------- overrides

NodeMatrixOverrides::NodeMatrixOverrides(const ConstAnim* anim) {
  const size_t count = anim ? static_cast<size_t>(anim->node_count()) : 0;
  matrices_.resize(count);
  set_.assign(count, 0);
}

int NodeMatrixOverrides::set(int node, const Matrix4& matrix) {
  if (node < 0 || static_cast<size_t>(node) >= set_.size()) return -1;
  matrices_[static_cast<size_t>(node)] = matrix;
  uint8_t& marked = set_[static_cast<size_t>(node)];
  if (marked == 0) ++marked_;
  marked = 1;
  return 0;
}

void NodeMatrixOverrides::clear_all() {
  std::fill(set_.begin(), set_.end(), 0);
  marked_ = 0;
}

}  // namespace kvz
