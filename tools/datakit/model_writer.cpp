// Model files written field by field: meshes, node files, node hierarchies and sample models.
#include "datakit/model_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "datakit/chunk_writer.h"
#include "datakit/datakit.h"
#include "datakit/particle_writer.h"
#include "datakit/tga_writer.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/particle.h"

namespace kvz::datakit {
namespace {

// Writes a fixed-width text field and pads it with zeros: "lamp" at width 16 becomes 4 characters
// and 12 zero bytes. Text as long as the field or longer is cut to the width and stored without a
// terminator. The source itself must be terminated, because its length comes from strlen.
void Name(ByteWriter& w, const char* text, size_t width) {
  const size_t n = std::min(std::strlen(text), width);
  w.Bytes(text, n);
  w.Zeros(width - n);
}

void Vec(ByteWriter& w, const Vector3& v) {
  w.F32(v.x);
  w.F32(v.y);
  w.F32(v.z);
}

// Builds a mesh out of flat-shaded triangles that face away from `centre`. The game's models are
// wound counter-clockwise on screen seen from outside, which in its left-handed world makes
// (p1 - p0) x (p2 - p0) point into the solid; the vertex normals point out of it.
class ShapeBuilder {
 public:
  ShapeBuilder(const MeshMaterial& material, const Vector3& centre) : centre_(centre) { spec_.material = material; }

  // The corners are taken by value because the winding test may swap them. Callers may pass them
  // in either direction, but `centre_` must lie off the triangle's plane: when the dot product is
  // 0 nothing is swapped and the given order decides.
  void Triangle(Vector3 p0, Vector3 p1, Vector3 p2, float u0, float v0, float u1, float v1, float u2, float v2) {
    Vector3 n;
    Vector3::Cross(n, p1 - p0, p2 - p0);
    const Vector3 mid = (p0 + p1 + p2) * (1.0f / 3.0f);
    // A positive dot product means the cross product points away from the centre, the reverse of
    // the required winding. Swapping two corners reverses it, their texture coordinates must move
    // with them, and negating `n` keeps it equal to the cross product of the new order.
    if (Vector3::Dot(n, mid - centre_) > 0) {
      std::swap(p1, p2);
      std::swap(u1, u2);
      std::swap(v1, v2);
      n = -n;
    }
    n = -n;  // the vertex normal points outwards
    Vector3::Normalize(n, n);
    // Each triangle gets three vertices of its own, even where corners coincide, since a shared
    // vertex could hold only one normal and the flat shading would be lost.
    const uint32_t base = static_cast<uint32_t>(spec_.vertices.size());
    spec_.vertices.push_back({p0, u0, v0, n});
    spec_.vertices.push_back({p1, u1, v1, n});
    spec_.vertices.push_back({p2, u2, v2, n});
    MeshFace f;
    f.index[0] = base;
    f.index[1] = base + 1;
    f.index[2] = base + 2;
    spec_.faces.push_back(f);
    // One group byte per face keeps `groups` as long as `faces`, which the mesh file relies on
    // when it stores the two as separate chunks.
    spec_.groups.push_back(0);
  }
  // Corners in order around the rectangle.
  void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
    // Splits the rectangle along the diagonal a-c, and each half settles its own winding. The
    // texture corners are a (0,1), b (1,1), c (1,0) and d (0,0), so u runs from a to b and v falls
    // from b to c.
    Triangle(a, b, c, 0, 1, 1, 1, 1, 0);
    Triangle(a, c, d, 0, 1, 1, 0, 0, 0);
  }
  MeshFileSpec spec() const { return spec_; }

 private:
  Vector3 centre_;
  MeshFileSpec spec_;
};

}  // namespace

// Stops at the first file that fails. Those before it in the list have been written by then and
// are not removed.
bool WriteGameFiles(const std::string& root, const GameFiles& files) {
  for (const GameFile& f : files) {
    if (!WriteGameFile(root, f.path, f.bytes)) return false;
  }
  return true;
}

// Returns the first match in list order. The pointer refers to an element of `files`, so it goes
// stale when that vector is changed or destroyed.
const GameFile* FindGameFile(const GameFiles& files, std::string_view path) {
  for (const GameFile& f : files) {
    if (platform::EqualsI(f.path, path)) return &f;
  }
  return nullptr;
}

// ---------------------------------------------------------------- meshes

std::string EncodeMeshMaterial(const MeshMaterial& m) {
  // The order of the writes is the format. The one-byte fields put later names at odd offsets such
  // as 69, so a copy of the struct's memory could not stand in for this, and a field added in the
  // middle would shift everything after it.
  ByteWriter w;
  w.U32(m.diffuse);                                   // +0
  w.U32(m.ambient);                                   // +4
  Name(w, m.texture_name[kMeshBaseTexture], 16);      // +8
  w.U8(m.flags);                                      // +24
  // Fills up the single flags byte so that the animation flags start at offset 28.
  w.Zeros(3);                                         // +25
  w.U32(m.anim_flags);                                // +28
  w.F32(m.period);                                    // +32
  w.F32(m.fade_in_start);                             // +36
  w.F32(m.fade_in_end);
  w.F32(m.fade_out_start);
  w.F32(m.fade_out_end);
  w.F32(m.scroll_speed_u);                            // +52
  w.F32(m.scroll_speed_v);
  w.F32(m.scroll_wrap_u);                             // +60
  w.F32(m.scroll_wrap_v);
  w.U8(m.detail_repeat);                              // +68
  Name(w, m.texture_name[kMeshDetailTexture], 16);    // +69
  w.U8(m.extra_byte);                                 // +85
  Name(w, m.texture_name[kMeshEnvmapTexture], 16);    // +86
  w.Bytes(m.render_state, 7);                         // +102
  return w.str();
}

// Matches the first 25 bytes of the current form (4 + 4 + 16 + 1). Blend factors, scrolling,
// fading and the detail and environment textures have no place here and are dropped.
std::string EncodeOldMeshMaterial(const MeshMaterial& m) {
  ByteWriter w;
  w.U32(m.diffuse);
  w.U32(m.ambient);
  Name(w, m.texture_name[kMeshBaseTexture], 16);
  w.U8(m.flags);
  return w.str();
}

// Writes the spec as it stands: indices are not checked against the vertex count, nor the group
// count against the face count. A vertex takes 32 bytes and a face 16, so a box of 12 triangles
// with 36 vertices gives chunks of 1152 and 192 bytes, plus 12 group bytes.
std::string MakeMeshFile(const MeshFileSpec& spec) {
  ChunkFileBuilder file(spec.type, spec.version);
  file.Add(kMeshHeaderChunk, std::string_view(reinterpret_cast<const char*>(spec.header.data()), spec.header.size()));
  ByteWriter vertices;
  for (const MeshVertex& v : spec.vertices) {
    Vec(vertices, v.position);
    vertices.F32(v.u);
    vertices.F32(v.v);
    Vec(vertices, v.normal);
  }
  file.Add(kMeshVertexChunk, vertices);
  // At most one of the two material chunks is written. With MaterialForm::kNone both conditions
  // fail and `spec.material` is ignored.
  if (spec.materialForm == MaterialForm::kCurrent) file.Add(kMeshMaterialChunk, EncodeMeshMaterial(spec.material));
  if (spec.materialForm == MaterialForm::kOld) file.Add(kMeshOldMaterialChunk, EncodeOldMeshMaterial(spec.material));
  ByteWriter faces;
  for (const MeshFace& f : spec.faces) {
    faces.U32(f.index[0]);
    faces.U32(f.index[1]);
    faces.U32(f.index[2]);
    faces.U32(f.extra);
  }
  file.Add(kMeshFaceChunk, faces);
  if (spec.writeGroups) {
    file.Add(kMeshGroupChunk, std::string_view(reinterpret_cast<const char*>(spec.groups.data()), spec.groups.size()));
  }
  return file.Build();
}

// A longer texture name is cut without notice, while the texture writers below build their file
// names from the full name, so a long name would no longer match its picture. The length is taken
// from the view, so `texture` needs no terminator.
MeshMaterial SimpleMaterial(std::string_view texture, uint8_t srcBlend, uint8_t dstBlend) {
  MeshMaterial m;
  const size_t n = std::min<size_t>(texture.size(), 15);
  std::memcpy(m.texture_name[kMeshBaseTexture], texture.data(), n);
  // The two factors are the first of the 7 render-state bytes, at offsets 102 and 103 of the
  // current material chunk. They do not reach a file written with MaterialForm::kOld.
  m.render_state[0] = srcBlend;
  m.render_state[1] = dstBlend;
  return m;
}

// The midpoint lies inside the box, so the builder can tell outwards for all six sides. The result
// has 12 triangles and 36 vertices.
MeshFileSpec BoxMesh(const Vector3& lo, const Vector3& hi, const MeshMaterial& material) {
  ShapeBuilder s(material, (lo + hi) * 0.5f);
  // Picks a corner by three switches, 0 for the low and 1 for the high end of an axis: p(1, 0, 1)
  // is (hi.x, lo.y, hi.z).
  auto p = [&](int x, int y, int z) { return Vector3(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z); };
  // The winding is corrected later, so the order of corners matters here for the texture: on this
  // side u grows with y and v falls as z grows.
  s.Quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1));  // +x
  s.Quad(p(0, 0, 1), p(0, 1, 1), p(0, 1, 0), p(0, 0, 0));  // -x
  s.Quad(p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0));  // +y
  s.Quad(p(0, 0, 1), p(0, 0, 0), p(1, 0, 0), p(1, 0, 1));  // -y
  s.Quad(p(1, 0, 1), p(1, 1, 1), p(0, 1, 1), p(0, 0, 1));  // +z
  s.Quad(p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0));  // -z
  return s.spec();
}

// The reference point sits a quarter of the way up, strictly inside the solid. At the height of
// the base it would lie in the base's plane and the winding test there would have nothing to go
// on. For y from 0 to 8 it is at 2.
MeshFileSpec PyramidMesh(const Vector3& lo, const Vector3& hi, const MeshMaterial& material) {
  const Vector3 apex((lo.x + hi.x) * 0.5f, hi.y, (lo.z + hi.z) * 0.5f);
  ShapeBuilder s(material, Vector3(apex.x, lo.y + (hi.y - lo.y) * 0.25f, apex.z));
  const Vector3 c[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
  // The modulo closes the ring: the fourth side joins c[3] back to c[0].
  for (int i = 0; i < 4; ++i) s.Triangle(c[i], c[(i + 1) % 4], apex, 0, 1, 1, 1, 0.5f, 0);
  s.Quad(c[0], c[1], c[2], c[3]);
  return s.spec();
}

MeshFileSpec QuadMesh(float x0, float y0, float x1, float y1, float z0, const MeshMaterial& material) {
  // The centre lies behind the plane, so the faces turn towards -z.
  ShapeBuilder s(material, Vector3((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, z0 + 1.0f));
  // Trace for z0 = 0 with width w and height h: the first triangle's cross product is (0, 0, -wh),
  // and its middle is at z -1 relative to the centre. The dot product wh is positive, so the
  // corners are swapped, and the stored normal comes out as (0, 0, -1).
  s.Quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
  return s.spec();
}

// Corners are paired by index, and those beyond the shorter list are ignored. The average of all
// used corners serves as the inside point, which holds only for convex ends that do not lie in one
// common plane. Empty lists give a mesh without faces; the divisor falls back to 1 for them.
MeshFileSpec LoftMesh(const std::vector<Vector3>& from, const std::vector<Vector3>& to, const MeshMaterial& material) {
  const size_t n = std::min(from.size(), to.size());
  Vector3 centre(0, 0, 0);
  for (size_t i = 0; i < n; ++i) centre += from[i] + to[i];
  centre = centre * (1.0f / static_cast<float>(n > 0 ? 2 * n : 1));
  ShapeBuilder s(material, centre);
  auto same = [](const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // An end shrunk to a point (a cone's tip) has no face.
  bool point = true;
  // The comparison is exact, so a tip must be given as identical coordinates and not as nearly
  // equal ones. Only `to` is tested, so a cone has to pass its tip there and its foot as `from`.
  for (size_t i = 1; i < n; ++i) point = point && same(to[i], to[0]);
  // Covers each end with a fan from corner 0: six corners give i = 1 to 4, four triangles. Writing
  // the bound as i + 1 < n avoids n - 1, which would wrap round for an empty list.
  for (size_t i = 1; i + 1 < n; ++i) {
    s.Triangle(from[0], from[i], from[i + 1], 0, 0, 1, 0, 1, 1);
    if (!point) s.Triangle(to[0], to[i], to[i + 1], 0, 0, 1, 0, 1, 1);
  }
  for (size_t i = 0; i < n; ++i) {
    // As a rectangle this side would contain a triangle with two equal corners, which has no area
    // and therefore no usable normal.
    const size_t j = (i + 1) % n;
    // A side whose far edge has shrunk to a point is one triangle.
    if (same(to[i], to[j])) {
      s.Triangle(from[i], to[i], from[j], 0, 1, 0.5f, 0, 1, 1);
    } else {
      s.Quad(from[i], to[i], to[j], from[j]);
    }
  }
  return s.spec();
}

// The offset must leave the plane of the outline, or the solid has no thickness. With n corners
// the result has 4n - 4 triangles: 2(n - 2) in the ends and 2n in the sides, so 12 for a
// rectangle.
MeshFileSpec ExtrudedMesh(const std::vector<Vector3>& outline, const Vector3& offset, const MeshMaterial& material) {
  std::vector<Vector3> far;
  for (const Vector3& p : outline) far.push_back(p + offset);
  return LoftMesh(outline, far, material);
}

// Type, version, header and material settings come from the first piece; the others contribute
// only vertices, faces and groups. An empty list gives a default spec.
MeshFileSpec MergedMesh(const std::vector<MeshFileSpec>& pieces) {
  MeshFileSpec merged = pieces.empty() ? MeshFileSpec{} : pieces.front();
  for (size_t k = 1; k < pieces.size(); ++k) {
    // Has to be read before the vertices are appended, as it is the shift for the piece's indices.
    // Joining two boxes, the second one's index 0 becomes 36.
    const uint32_t base = static_cast<uint32_t>(merged.vertices.size());
    merged.vertices.insert(merged.vertices.end(), pieces[k].vertices.begin(), pieces[k].vertices.end());
    // Each face is copied by value, so shifting the indices leaves the pieces untouched.
    for (MeshFace face : pieces[k].faces) {
      for (uint32_t& index : face.index) index += base;
      merged.faces.push_back(face);
    }
    merged.groups.insert(merged.groups.end(), pieces[k].groups.begin(), pieces[k].groups.end());
  }
  return merged;
}

// Both counts are divisors and must be at least 1. Unlike ShapeBuilder's shapes, neighbouring
// faces share vertices here, so the normals vary smoothly over the surface.
MeshFileSpec InsideSphereMesh(const Vector3& centre, float radius, float polarEnd, int rings, int segments) {
  MeshFileSpec sphere;
  for (int r = 0; r <= rings; ++r) {
    const float polar = static_cast<float>(r) * polarEnd / static_cast<float>(rings);
    // Runs to `segments` inclusive: the last column repeats the first one's place with u = 1
    // instead of 0. Without it the last segment would run its texture backwards across the whole
    // picture.
    for (int k = 0; k <= segments; ++k) {
      const float azimuth = static_cast<float>(k) * 6.2831855f / static_cast<float>(segments);
      const Vector3 n(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth));
      sphere.vertices.push_back({centre + n * radius, static_cast<float>(k) / static_cast<float>(segments),
                                 static_cast<float>(r) / static_cast<float>(rings), Vector3(-n.x, -n.y, -n.z)});
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      // A ring holds segments + 1 vertices, so b is the vertex below a on the next ring. With 16
      // segments, r = 1 and k = 2 give a = 19 and b = 36, hence the faces (19, 20, 37) and (19,
      // 37, 36).
      const uint32_t a = static_cast<uint32_t>(r * (segments + 1) + k), b = a + static_cast<uint32_t>(segments) + 1;
      // This order makes the cross product point away from the centre, and so away from a viewer
      // inside. On the first ring a and a + 1 coincide at the pole, so this triangle has no area
      // there.
      sphere.faces.push_back({{a, a + 1, b + 1}, 0});
      sphere.faces.push_back({{a, b + 1, b}, 0});
    }
  }
  sphere.groups.assign(sphere.faces.size(), 0);
  return sphere;
}

// Builds a ring of corners around `from` and sweeps it to `to`. The two points must differ, or
// there is no axis, and fewer than 3 sides enclose no solid.
MeshFileSpec CylinderMesh(const Vector3& from, const Vector3& to, float radius, int sides, const MeshMaterial& material) {
  Vector3 axis = to - from;
  Vector3::Normalize(axis, axis);
  // Two directions across the axis.
  const Vector3 helper = std::fabs(axis.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
  Vector3 u, v;
  // The helper must not be nearly parallel to the axis, or this product shrinks towards zero. An
  // upright mast therefore uses x, while a barrel along z uses y. The second product needs no
  // normalizing, since `axis` and `u` are perpendicular unit vectors.
  Vector3::Cross(u, axis, helper);
  Vector3::Normalize(u, u);
  Vector3::Cross(v, axis, u);
  std::vector<Vector3> ring;
  // The start corner is not repeated at the end, because LoftMesh joins the last corner to the
  // first. Four sides give 0, 90, 180 and 270 degrees.
  for (int i = 0; i < sides; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
    ring.push_back(from + u * (radius * std::cos(a)) + v * (radius * std::sin(a)));
  }
  return ExtrudedMesh(ring, to - from, material);
}

// ---------------------------------------------------------------- node files

std::string MakeNodeFile(uint32_t type) { return ChunkFileBuilder(type, 0x10001).Build(); }

// Writing in sequence fixes the offsets: a vector takes 12 bytes, and the two names take their
// full 16 and 64 whatever their length. A change of any width moves all fields behind it.
std::string EncodeParticleHeader(const ParticleParamsHeader& h) {
  ByteWriter w;
  w.U32(h.flags);            // +0
  w.U32(h.emitter_type);     // +4
  w.U32(h.cycle_mode);       // +8
  w.F32(h.mode_parameter);   // +12
  w.F32(h.duration);         // +16
  w.F32(h.start_delay);      // +20
  w.F32(h.rate);             // +24
  w.I32(h.max_particles);    // +28
  Vec(w, h.direction);       // +32
  Vec(w, h.axis_a);          // +44
  Vec(w, h.axis_b);          // +56
  Vec(w, h.position);        // +68
  w.F32(h.extent_a);         // +80
  w.F32(h.extent_b);         // +84
  w.F32(h.cone_a);           // +88
  w.F32(h.cone_b);           // +92
  w.F32(h.rotation_step);    // +96
  w.F32(h.rotation_spread);  // +100
  Name(w, h.texture_name, 16);  // +104
  Name(w, h.subfolder, 64);     // +120
  w.I32(h.frame_count);      // +184
  w.F32(h.frame_time);       // +188
  w.F32(h.lifetime);         // +192
  w.F32(h.lifetime_spread);  // +196
  w.U32(h.src_blend);        // +200
  w.U32(h.dst_blend);        // +204
  // Fields without a known use are copied from the header, not zeroed, so a caller can put chosen
  // bytes into them.
  w.U32(h.unused_208);       // +208
  w.U32(h.shape);            // +212
  w.Bytes(h.reserved, sizeof h.reserved);  // +216
  return w.str();
}

// A track record takes 8 bytes and a key 12. All tracks share one key list, and a track's first
// key and key count are stored as single bytes; neither is checked against the list. Empty lists
// still get their chunks.
std::string MakeParticleNodeFile(const ParticleParams& params) {
  ChunkFileBuilder file(kNodeEmitter, 0x10001);
  file.Add(kParticleHeaderChunk, EncodeParticleHeader(params.header));
  ByteWriter tracks;
  for (const ParticleTrack& t : params.tracks) {
    tracks.U32(t.kind);
    tracks.U8(t.first_key);
    tracks.U8(t.key_count);
    tracks.U8(t.current_key);
    tracks.U8(t.reserved);
  }
  file.Add(kParticleTrackChunk, tracks);
  ByteWriter keys;
  for (const ParticleKey& k : params.keys) {
    keys.F32(k.time);
    keys.U32(k.value_bits);
    keys.F32(k.spread);
  }
  file.Add(kParticleKeyChunk, keys);
  return file.Build();
}

// ---------------------------------------------------------------- animations

std::string EncodeKeyMatrix(const Matrix4& m) {
  // The fourth column is left out, which loses nothing for matrices made of rotation, scale and
  // translation, where it is 0, 0, 0, 1. ModelBuilder::Anim also compares keys by these bytes.
  ByteWriter w;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) w.F32(m.m[r][c]);
  }
  return w.str();
}

// A node is known by its position in `spec.nodes`, which selects its name, frame and children
// chunks. The write switches and `nodeCount` allow files that are incomplete or contradict
// themselves; nothing here corrects them.
std::string MakeAnimFile(const AnimFileSpec& spec) {
  ChunkFileBuilder file(spec.type, spec.version);
  file.AddU32s(kAnimHeaderChunk, {spec.nodeCount.value_or(static_cast<uint32_t>(spec.nodes.size())), spec.frameCount,
                                  spec.root});
  for (size_t i = 0; i < spec.nodes.size(); ++i) {
    if (!spec.nodes[i].writeName) continue;
    ByteWriter name;
    name.CString(spec.nodes[i].name);
    file.Add(AnimNodeNameKey(static_cast<uint32_t>(i)), name);
  }
  std::string keys;
  // The matrices follow each other without a gap, so the index k of a frame table means the 48
  // bytes from 48 * k on.
  for (const Matrix4& m : spec.keys) keys += EncodeKeyMatrix(m);
  file.Add(kAnimKeyMatrixChunk, keys);
  for (size_t i = 0; i < spec.nodes.size(); ++i) {
    const AnimNodeSpec& n = spec.nodes[i];
    if (n.writeFrames) {
      // The conversion to unsigned turns the -1 of a frame without a key into 0xFFFFFFFF.
      std::vector<uint32_t> words(n.frames.begin(), n.frames.end());
      file.AddU32s(AnimFrameTableKey(static_cast<uint32_t>(i)), words);
    }
  }
  for (size_t i = 0; i < spec.nodes.size(); ++i) {
    const AnimNodeSpec& n = spec.nodes[i];
    // A leaf gets no children chunk at all, whereas a frame table is written even when it is
    // empty.
    if (n.writeChildren && !n.children.empty()) file.AddU32s(AnimChildrenKey(static_cast<uint32_t>(i)), n.children);
  }
  return file.Build();
}

// The offset goes into row 3 because points are treated as row vectors; EncodeKeyMatrix stores
// that row last.
Matrix4 TranslationMatrix(float x, float y, float z) {
  Matrix4 m;
  Matrix4::SetIdentity(m);
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

Matrix4 RotationMatrix(const Vector3& axis, float angle, const Vector3& translation) {
  Quaternion q;
  q.FromAxisAngle(axis, angle);
  Matrix4 m;
  q.ToMatrix(m);
  m.m[3][0] = translation.x;
  m.m[3][1] = translation.y;
  m.m[3][2] = translation.z;
  return m;
}

// Scaling acts first and the translation is added unscaled. A factor of -1 mirrors: with x = -1
// and a translation of -16, a point at x = 8 lands at -24.
Matrix4 ScaleMatrix(float x, float y, float z, const Vector3& translation) {
  Matrix4 m = TranslationMatrix(translation.x, translation.y, translation.z);
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

// The index returned is what later calls pass as `parent`. A parent must be added before its
// children, since Parts walks the list once and relies on that order. Neither the parent nor the
// name is checked.
int ModelBuilder::Add(std::string_view name, int parent, uint32_t fileType, std::string nodeFile, const Matrix4& local) {
  Node n;
  n.name = name;
  n.parent = parent;
  n.fileType = fileType;
  n.nodeFile = std::move(nodeFile);
  n.keys.assign(static_cast<size_t>(frameCount_), local);
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

// Keeps the mesh twice: encoded for the node file, and as the spec for Parts. Both are fixed at
// this call, so later changes to the caller's spec have no effect.
int ModelBuilder::AddMesh(std::string_view name, int parent, const MeshFileSpec& mesh, const Matrix4& local) {
  const int node = Add(name, parent, kNodeMesh, MakeMeshFile(mesh), local);
  nodes_[static_cast<size_t>(node)].mesh = mesh;
  return node;
}

// The frame must be within the builder's frame count; it is not checked.
std::vector<ModelBuilder::Part> ModelBuilder::Parts(int frame) const {
  std::vector<Part> parts;
  std::vector<std::optional<Matrix4>> world(nodes_.size());
  // Parents come before their children.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    const std::optional<Matrix4>& key = n.keys[static_cast<size_t>(frame)];
    if (!key) continue;  // hidden in this frame, with its children
    if (n.parent < 0) {
      world[i] = *key;
    } else if (const std::optional<Matrix4>& parent = world[static_cast<size_t>(n.parent)]) {
      Matrix4 m;
      // The node's own matrix comes first, then the parent's world matrix, as row vectors require.
      // In BoxVehicleModel the barrel ends up at (0, 5.2, 2.5): its own (0, 1.2, 2.5) plus the
      // tower's (0, 4, 0).
      Matrix4::Multiply(*key, *parent, m);
      world[i] = m;
    }
    // Nodes without a mesh yield no part, but their world matrix is still kept for the nodes below
    // them.
    if (world[i] && n.mesh) parts.push_back({n.name, *n.mesh, *world[i]});
  }
  return parts;
}

int ModelBuilder::AddEmpty(std::string_view name, int parent, const Matrix4& local) {
  return Add(name, parent, kNodeEmpty, MakeNodeFile(kNodeEmpty), local);
}

int ModelBuilder::AddEmitter(std::string_view name, int parent, const ParticleParams& params, const Matrix4& local) {
  return Add(name, parent, kNodeEmitter, MakeParticleNodeFile(params), local);
}

int ModelBuilder::AddOfType(std::string_view name, int parent, uint32_t nodeFileType, const Matrix4& local) {
  return Add(name, parent, nodeFileType, MakeNodeFile(nodeFileType), local);
}

// Replaces the whole matrix of one frame, including its translation, and shows the node again if
// that frame was hidden. Node and frame must be in range.
void ModelBuilder::SetKey(int node, int frame, const Matrix4& local) {
  nodes_[static_cast<size_t>(node)].keys[static_cast<size_t>(frame)] = local;
}

// An empty key becomes -1 in the frame table, and Parts leaves out the node with everything below
// it.
void ModelBuilder::HideInFrame(int node, int frame) {
  nodes_[static_cast<size_t>(node)].keys[static_cast<size_t>(frame)].reset();
}

// Affects only where Files puts the node file, so it must be called before Files. The animation
// file and the textures stay where their own calls place them.
void ModelBuilder::SetNodeFolder(int node, std::string_view folder) { nodes_[static_cast<size_t>(node)].folder = folder; }

// Turns the matrices per node and frame into one shared list with indices into it. BuildingModel
// has 8 nodes over 8 frames, 64 entries, but only 15 stored matrices: 8 for the turning radar and
// one for each other node.
AnimFileSpec ModelBuilder::Anim() const {
  AnimFileSpec spec;
  spec.frameCount = static_cast<uint32_t>(frameCount_);
  spec.root = 0;
  std::map<std::string, int32_t> stored;
  for (const Node& n : nodes_) {
    AnimNodeSpec node;
    node.name = n.name;
    for (const std::optional<Matrix4>& key : n.keys) {
      if (!key) {
        node.frames.push_back(-1);
        continue;
      }
      const std::string bytes = EncodeKeyMatrix(*key);
      auto it = stored.find(bytes);
      if (it == stored.end()) {
        // The new index is the list's size before the matrix is appended, so these two steps must
        // keep their order.
        it = stored.emplace(bytes, static_cast<int32_t>(spec.keys.size())).first;
        spec.keys.push_back(*key);
      }
      node.frames.push_back(it->second);
    }
    spec.nodes.push_back(std::move(node));
  }
  // Turns the parent links into child lists once all node specs exist. Children are listed in the
  // order they were added.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].parent >= 0) spec.nodes[static_cast<size_t>(nodes_[i].parent)].children.push_back(static_cast<uint32_t>(i));
  }
  return spec;
}

namespace {

// An empty folder gives the bare name, without a leading separator.
std::string JoinPath(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "\\" + name; }

}  // namespace

// The animation file comes first, then the node files in order of adding. When several nodes share
// a path, the first one's bytes are kept and the others are dropped, so nodes of one name should
// have the same content.
GameFiles ModelBuilder::Files(std::string_view folder, std::string_view aniName) const {
  GameFiles files;
  files.push_back(AnimationFile(folder, aniName));
  std::set<std::string> written;
  for (const Node& n : nodes_) {
    std::string path = JoinPath(n.folder.empty() ? std::string(folder) : n.folder, n.name + ".msh");
    std::string key = path;
    // Only the comparison key is lowercased; the stored path keeps the spelling of the node's
    // name.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!written.insert(key).second) continue;
    files.push_back({std::move(path), n.nodeFile});
  }
  return files;
}

ModelBuilder ModelBuilder::Rising(int frames, float depth) const {
  ModelBuilder rising(*this);
  rising.frameCount_ = std::max(1, frames);
  for (Node& n : rising.nodes_) {
    // A copy is needed, as the assign below overwrites the vector this value comes from. A node
    // hidden in its first frame stays hidden in all the new ones.
    const std::optional<Matrix4> first = n.keys.empty() ? std::nullopt : n.keys.front();
    n.keys.assign(static_cast<size_t>(rising.frameCount_), first);
  }
  if (!rising.nodes_.empty() && rising.nodes_.front().keys.front()) {
    const Matrix4 rest = *rising.nodes_.front().keys.front();
    for (int f = 0; f < rising.frameCount_; ++f) {
      Matrix4 key = rest;
      // Runs from 0 in the first frame to exactly 1 in the last. Five frames and a depth of 4
      // lower the root by 4, 3, 2, 1 and 0. A single frame takes 1, the rest position, which
      // avoids dividing by zero. A negative depth starts above that position instead.
      const float share = rising.frameCount_ > 1 ? static_cast<float>(f) / static_cast<float>(rising.frameCount_ - 1) : 1.0f;
      key.m[3][1] -= depth * (1.0f - share);
      rising.nodes_.front().keys[static_cast<size_t>(f)] = key;
    }
  }
  return rising;
}

GameFile ModelBuilder::AnimationFile(std::string_view folder, std::string_view aniName) const {
  return {JoinPath(std::string(folder), std::string(aniName)), MakeAnimFile(Anim())};
}

// ---------------------------------------------------------------- sample models

SampleModel FinishSampleModel(ModelBuilder& b, std::string_view folder, const char* file, const char* material, int r,
                              int g, int bl) {
  // The material name must be the one the meshes use, because the texture's file name is made from
  // it. The colour parts must lie in 0..255; the casts would wrap larger values.
  const std::string dir(folder);
  SampleModel model{dir, file, b.Files(dir, file), b.Parts()};
  model.files.push_back(MaterialTexture(dir, material, static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                     static_cast<uint8_t>(bl)));
  return model;
}

std::string NumberedName(const char* pattern, int n) {
  char name[48];
  // The pattern must consume exactly one int. Results longer than 47 characters are cut, and
  // snprintf still terminates them.
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

GameFile CheckTexture(std::string_view folder, std::string_view name, uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
  TgaFileSpec spec;
  spec.width = 16;
  spec.height = 16;
  // Full opacity drops the alpha channel. This choice, the alpha bits and the fourth byte per
  // pixel below must agree: 768 bytes of pixels without alpha, 1024 with it.
  spec.bitsPerPixel = alpha == 255 ? 24 : 32;
  spec.alphaBits = alpha == 255 ? 0 : 8;
  spec.topDown = true;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The cells are 4 pixels wide: (0, 0) is light and (4, 0) dark. A colour part of 120 becomes
      // 120 * 190 / 255 = 89 in a dark cell.
      const bool light = ((x / 4) + (y / 4)) % 2 == 0;
      const int k = light ? 255 : 190;
      // Pixels are stored blue, green, red, the order TGA uses.
      pixels.push_back(static_cast<uint8_t>(b * k / 255));
      pixels.push_back(static_cast<uint8_t>(g * k / 255));
      pixels.push_back(static_cast<uint8_t>(r * k / 255));
      if (alpha != 255) pixels.push_back(alpha);
    }
  }
  const std::string file = std::string(name) + ".tga";
  return {folder.empty() ? file : std::string(folder) + "\\" + file, MakeTga(spec, pixels)};
}

// Takes its poses from the first frame of `b`. A depth of 0 leaves the root in place, so those
// animations hold still: each has its full frame table, but all frames of a node point to one
// matrix.
void AddInfantryAnimations(SampleModel& model, const ModelBuilder& b, std::string_view base) {
  const std::string name(base);
  for (int k = 1; k <= 3; ++k) {
    model.files.push_back(b.Rising(20, 0.0f).AnimationFile(model.folder, name + "_nude" + std::to_string(k) + ".ani"));
    model.files.push_back(b.Rising(10, 0.0f).AnimationFile(model.folder, name + "_fire" + std::to_string(k) + ".ani"));
  }
  // Falling: the figure sinks into the ground over its frames, seen backwards.
  model.files.push_back(b.Rising(50, -3.0f).AnimationFile(model.folder, name + "_die.ani"));
  model.files.push_back(b.Rising(20, 0.0f).AnimationFile(model.folder, name + "_run.ani"));
}

int AddLogoPlate(ModelBuilder& b, int parent, float x0, float z0, float x1, float z1, float height,
                 std::string_view name) {
  MeshMaterial plate = SimpleMaterial("logo_plate");
  plate.flags = 1;
  // Level at the height, facing up (the centre lies below it).
  ShapeBuilder shape(plate, Vector3((x0 + x1) * 0.5f, height - 1.0f, (z0 + z1) * 0.5f));
  shape.Quad({x0, height, z0}, {x0, height, z1}, {x1, height, z1}, {x1, height, z0});
  // The node has no offset of its own, so the rectangle and the height are used directly as
  // coordinates in the parent's space.
  return b.AddMesh(name, parent, shape.spec(), TranslationMatrix(0, 0, 0));
}

// The name must stay equal to the one AddLogoPlate gives its material, or the plate has no
// picture.
GameFile LogoPlateTexture(std::string_view folder) { return MaterialTexture(folder, "logo_plate", 225, 225, 225); }

GameFile MaterialTexture(std::string_view folder, std::string_view name, uint8_t r, uint8_t g, uint8_t b) {
  TgaFileSpec spec;
  spec.width = 32;
  spec.height = 32;
  spec.bitsPerPixel = 24;
  spec.topDown = true;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Plates of 16 x 16 with a one-pixel seam and a light edge along their top and left, and
      // a faint grain so that large faces do not look flat.
      int k = 235 + ((x * 7 + y * 13) % 5) * 4;
      if (x % 16 == 15 || y % 16 == 15) k = 175;
      // Comes after the seam so that the light edge wins where the two cross, as at (15, 0). At
      // 255 the colour is written unchanged.
      if (x % 16 == 0 || y % 16 == 0) k = 255;
      pixels.push_back(static_cast<uint8_t>(b * k / 255));
      pixels.push_back(static_cast<uint8_t>(g * k / 255));
      pixels.push_back(static_cast<uint8_t>(r * k / 255));
    }
  }
  const std::string file = std::string(name) + ".tga";
  return {folder.empty() ? file : std::string(folder) + "\\" + file, MakeTga(spec, pixels)};
}

ModelBuilder LayoutSceneBuilder(int frameCount, const Vector3& camera, const Vector3& cameraTarget,
                                const Vector3& light) {
  ModelBuilder b(frameCount);
  // These four calls must keep the order of LayoutSceneNode, whose values are used as node
  // indices. The first node a caller adds gets index 4.
  b.AddEmpty("scene", -1, TranslationMatrix(0, 0, 0));
  b.AddEmpty("camera", kLayoutRoot, TranslationMatrix(camera.x, camera.y, camera.z));
  b.AddEmpty("camera_target", kLayoutRoot, TranslationMatrix(cameraTarget.x, cameraTarget.y, cameraTarget.z));
  b.AddEmpty("light", kLayoutRoot, TranslationMatrix(light.x, light.y, light.z));
  return b;
}

SampleModel BoxVehicleModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  // Each part is modelled around its own pivot and placed by its node. The tower's mesh starts at
  // y = 0 and is lifted by 4 onto the top of the body, so turning its key turns the barrel and the
  // muzzle with it.
  const int body = b.AddMesh("body", -1, BoxMesh({-5, 0, -7}, {5, 4, 7}, SimpleMaterial("tank_body")),
                             TranslationMatrix(0, 0, 0));
  const int tower = b.AddMesh("tower", body, BoxMesh({-3, 0, -3}, {3, 2.5f, 3}, SimpleMaterial("tank_tower")),
                              TranslationMatrix(0, 4, 0));
  const int barrel = b.AddMesh("barrel", tower, BoxMesh({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 8}, SimpleMaterial("tank_tower")),
                               TranslationMatrix(0, 1.2f, 2.5f));
  // Sits at the far end of the barrel, whose mesh runs from z = 0 to 8.
  b.AddEmpty("_fire01", barrel, TranslationMatrix(0, 0, 8));
  b.AddEmpty("Target", body, TranslationMatrix(0, 3, 0));

  b.AddEmitter("_exhaust", body, SmokeParams({}), TranslationMatrix(3, 3, -7));

  SampleModel model{dir, "tank.ani", b.Files(dir, "tank.ani")};
  model.files.push_back(MaterialTexture(dir, "tank_body", 90, 110, 60));
  model.files.push_back(MaterialTexture(dir, "tank_tower", 70, 90, 50));
  model.files.push_back(CheckTexture("data\\particles\\exhaust", "exhaust01", 120, 120, 120, 160));
  model.files.push_back(CheckTexture("data\\particles\\exhaust", "exhaust02", 90, 90, 90, 120));
  return model;
}

SampleModel BuildingModel(std::string_view folder, bool lampInCommon) {
  const std::string dir(folder);
  constexpr int kFrames = 8;
  ModelBuilder b(kFrames);
  const int base = b.AddMesh("base", -1, BoxMesh({-16, 0, -16}, {16, 10, 16}, SimpleMaterial("depot_wall")),
                             TranslationMatrix(0, 0, 0));
  const int roof = b.AddMesh("roof", base, PyramidMesh({-17, 0, -17}, {17, 8, 17}, SimpleMaterial("depot_roof")),
                             TranslationMatrix(0, 10, 0));
  const int radar = b.AddMesh("radar", roof, BoxMesh({-4, 0, -0.5f}, {4, 3, 0.5f}, SimpleMaterial("depot_roof")),
                              TranslationMatrix(0, 8, 0));
  for (int f = 0; f < kFrames; ++f) {
    // Steps of 45 degrees, from 0 to 315. A ninth step would equal the first, so the turn repeats
    // without a pause. The height of 8 is given again because SetKey replaces the matrix set by
    // AddMesh.
    b.SetKey(radar, f, RotationMatrix({0, 1, 0}, static_cast<float>(f) * 6.2831855f / kFrames, {0, 8, 0}));
  }
  const MeshFileSpec wing = BoxMesh({0, 0, -8}, {8, 6, 8}, SimpleMaterial("depot_wall"));
  b.AddMesh("wing_l", base, wing, TranslationMatrix(16, 0, 0));
  // The right wing is the left one mirrored in x.
  b.AddMesh("wing_r", base, wing, ScaleMatrix(-1, 1, 1, {-16, 0, 0}));
  MeshMaterial plate = SimpleMaterial("logo_plate");
  // The plate stands 0.05 in front of the wall at z = -16, because two surfaces in the same plane
  // would flicker through each other.
  b.AddMesh("logo_front", base, QuadMesh(-4, 3, 4, 8, 0, plate), TranslationMatrix(0, 0, -16.05f));
  b.AddEmpty("_UnitPos", base, TranslationMatrix(0, 0, -24));
  // The sibling folder "common" that the loaders reach as <folder>\..\common.
  const size_t cut = dir.rfind('\\');
  const std::string common =
      lampInCommon ? (cut == std::string::npos ? std::string() : dir.substr(0, cut + 1)) + "common" : dir;
  const int lamp = b.AddMesh("lamp", base, BoxMesh({-0.5f, 0, -0.5f}, {0.5f, 4, 0.5f}, SimpleMaterial("lamp")),
                             TranslationMatrix(14, 10, 14));
  // Must come before the call of Files below. The lamp's texture goes to the same folder, through
  // `common`.
  if (lampInCommon) b.SetNodeFolder(lamp, common);

  SampleModel model{dir, "depot.ani", b.Files(dir, "depot.ani")};
  model.files.push_back(MaterialTexture(dir, "depot_wall", 150, 140, 120));
  model.files.push_back(MaterialTexture(dir, "depot_roof", 120, 60, 50));
  model.files.push_back(MaterialTexture(dir, "logo_plate", 230, 230, 230));
  model.files.push_back(MaterialTexture(common, "lamp", 220, 210, 80));
  return model;
}

SampleModel TreeModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  const int trunk = b.AddMesh("trunk", -1, BoxMesh({-0.8f, 0, -0.8f}, {0.8f, 6, 0.8f}, SimpleMaterial("tree_bark")),
                              TranslationMatrix(0, 0, 0));
  MeshMaterial leaves = SimpleMaterial("tree_crown", 5, 6);
  leaves.flags = 1;  // seen from inside too
  // The crown starts at y = 5, one unit below the top of the trunk, so the two overlap and no gap
  // shows.
  b.AddMesh("crown", trunk, PyramidMesh({-5, 0, -5}, {5, 12, 5}, leaves), TranslationMatrix(0, 5, 0));
  SampleModel model{dir, "tree.ani", b.Files(dir, "tree.ani")};
  model.files.push_back(MaterialTexture(dir, "tree_bark", 100, 70, 40));
  // An alpha of 200 makes this a 32-bit picture, which gives the crown's blending an alpha channel
  // to work with.
  model.files.push_back(CheckTexture(dir, "tree_crown", 40, 130, 50, 200));
  return model;
}

}  // namespace kvz::datakit
