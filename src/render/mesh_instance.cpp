// Mesh-instance drawing; see mesh_instance.h.
#include "render/mesh_instance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/mesh_batch.h"
#include "render/renderer.h"
#include "render/transparent_meshes.h"
#include "render/world_services.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

// At most this many point lights light one entity.
constexpr int kMaxGatheredLights = 16;
// A node is relit at least every this many frames.
constexpr uint32_t kMaxRelightDelay = 100;
constexpr ArgbColor kDetailGrey = 0x00808080u;

LightColour ColourOf(ArgbColor c) {
  return LightColour{static_cast<float>(ArgbRed(c)) / 255.0f, static_cast<float>(ArgbGreen(c)) / 255.0f,
                     static_cast<float>(ArgbBlue(c)) / 255.0f};
}

// Whether tc lies in the span from `from` to `to` taken around the cycle: from <= tc < to when
// from comes first, else after from or up to and including to.
bool InCyclicSpan(float from, float to, float tc) {
  if (from < to) return tc >= from && tc < to;
  return tc > from || tc <= to;
}

uint32_t RoundedScale(uint32_t alpha, float f) {
  const float v = static_cast<float>(alpha) * f + 0.5f;
  if (!(v > 0.0f)) return 0;
  return std::min(255u, static_cast<uint32_t>(v));
}

uint32_t FadeByte(float fade) {
  const float v = fade * 255.0f;
  if (!(v > 0.0f)) return 0;
  return std::min(255u, static_cast<uint32_t>(v));
}

constexpr uint32_t kSpecularLitFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;
constexpr uint32_t kTwoTextureFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex2;

// One texture layer of the first `count` vertices: the main pass with the cached lit colours and
// the fog in the specular colour, or the detail overlay of the second pass with one colour, no
// fog and the coordinates repeated `scale` times; both scroll.
void StreamLit(const ConstMesh& mesh, int ring, int count, FaceOrder order, const uint32_t* colours,
               ArgbColor diffuse, ArgbColor specular, float scale, float scrollU, float scrollV) {
  uint32_t first = 0;
  if (!BeginMeshBatch(ring, kSpecularLitFormat, static_cast<uint32_t>(count), MeshIndexCount(mesh, order), first)) return;
  const MeshVertex* v = mesh.vertices();
  if (CrLitVertex* out = crLitVerticesRoom(static_cast<uint32_t>(count))) {
    if (colours != nullptr && count <= mesh.vertex_count() && std::bit_cast<uint32_t>(scale) == 0x3F800000u &&
        std::bit_cast<uint32_t>(scrollU) == 0 && std::bit_cast<uint32_t>(scrollV) == 0) {
      // Scale 1 and no scroll (not even -0): the mesh keeps its vertices as they go in, and only
      // the colours are the instance's.
      std::memcpy(out, mesh.lit_vertices(), static_cast<size_t>(count) * sizeof(CrLitVertex));
      int i = 0;
#if defined(__SSE2__)
      // Four vertices a step: each one's two colours side by side in one 8-byte write.
      static_assert(offsetof(CrLitVertex, specular) == offsetof(CrLitVertex, diffuse) + 4);
      const __m128i second = _mm_set1_epi32(static_cast<int>(specular));
      for (; i + 4 <= count; i += 4) {
        const __m128i lit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i));
        const __m128i low = _mm_unpacklo_epi32(lit, second), high = _mm_unpackhi_epi32(lit, second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[i].diffuse), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[i + 1].diffuse), _mm_unpackhi_epi64(low, low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[i + 2].diffuse), high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[i + 3].diffuse), _mm_unpackhi_epi64(high, high));
      }
#endif
      for (; i < count; ++i) {
        out[i].diffuse = colours[i];
        out[i].specular = specular;
      }
    } else {
      // The batch's storage takes the vertices as they are laid out: written in one run.
      for (int i = 0; i < count; ++i, ++v, ++out) {
        out->x = v->position.x;
        out->y = v->position.y;
        out->z = v->position.z;
        out->diffuse = colours ? colours[i] : diffuse;
        out->specular = specular;
        out->u = scale * v->u + scrollU;
        out->v = scale * v->v + scrollV;
      }
    }
    crLitVerticesWritten(static_cast<uint32_t>(count));
  } else {
    const CrVertexLayout& layout = crGetVertexLayout();
    for (int i = 0; i < count; ++i, ++v) {
      PutMeshVertex(layout, colours ? colours[i] : diffuse, specular, scale * v->u + scrollU, scale * v->v + scrollV,
                    v->position);
    }
  }
  EmitMeshFaces(mesh, first, count, order);
  crEnd(0);
}

// The bump-mapped environment overlay: the detail coordinates and the eye's reflection.
void StreamBumpEnvironment(const ConstMesh& mesh, int ring, int count, FaceOrder order, ArgbColor diffuse,
                           float scale, float scrollU, float scrollV) {
  uint32_t first = 0;
  if (!BeginMeshBatch(ring, kTwoTextureFormat, static_cast<uint32_t>(count), MeshIndexCount(mesh, order), first)) {
    return;
  }
  const MeshVertex* v = mesh.vertices();
  for (int i = 0; i < count; ++i, ++v) {
    crDiffuse(diffuse);
    crTexCoord(scale * v->u + scrollU, scale * v->v + scrollV);
    Vector3 normal, position;
    crTransformVector(v->normal, normal);
    crTransformPoint(v->position, position);
    ComputeSphereMapUV(normal, position);
    crVertex3D(v->position.x, v->position.y, v->position.z);
  }
  EmitMeshFaces(mesh, first, count, order);
  crEnd(0);
}

}  // namespace

// ---------------------------------------------------------------- shared state

MeshDrawState& MeshDrawing() {
  static MeshDrawState state;
  return state;
}

void ResetMeshDrawing() { MeshDrawing() = MeshDrawState{}; }

bool IsLogoNodeName(const char* name) {
  if (name == nullptr) return false;
  const std::string_view n(name);
  return n.size() >= 4 && platform::EqualsI(n.substr(0, 4), "logo");
}

// ---------------------------------------------------------------- material animation

bool MaterialWindowFraction(const MeshMaterial& material, float start, float end, float t, float& fraction) {
  if (start < end) {
    if (t < start || t > end) return false;
    fraction = (t - start) / (end - start);
    return true;
  }
  if (start > end) {
    const float span = material.period - start + end;
    if (!(span > 0.0f)) return false;  // a window longer than the period is no window
    if (t >= start) {
      fraction = (t - start) / span;
      return true;
    }
    if (t <= end) {
      fraction = (t + material.period - start) / span;
      return true;
    }
  }
  return false;
}

uint32_t MaterialFadeAlpha(const MeshMaterial& material, uint32_t alpha, float t) {
  if ((material.anim_flags & MeshMaterial::kAnimFade) == 0) return alpha;
  // A cycle of no length (from the file) would make every time NaN: no fading then.
  if (!(material.period > 0.0f)) return alpha;
  const float tc = std::fmod(t, material.period);
  float f = 0.0f;
  if (InCyclicSpan(material.fade_out_end, material.fade_in_start, tc)) return 0;
  if (MaterialWindowFraction(material, material.fade_in_start, material.fade_in_end, tc, f)) {
    return RoundedScale(alpha, f);
  }
  if (InCyclicSpan(material.fade_in_end, material.fade_out_start, tc)) return alpha;
  if (MaterialWindowFraction(material, material.fade_out_start, material.fade_out_end, tc, f)) {
    return RoundedScale(alpha, 1.0f - f);
  }
  return 255;
}

void MaterialScrollOffset(const MeshMaterial& material, float t, float& u, float& v) {
  // A wrap of 0 or less (from the file) would give NaN: the offset then runs on unwrapped.
  const float su = t * material.scroll_speed_u, sv = t * material.scroll_speed_v;
  u = material.scroll_wrap_u > 0.0f ? std::fmod(su, material.scroll_wrap_u) : su;
  v = material.scroll_wrap_v > 0.0f ? std::fmod(sv, material.scroll_wrap_v) : sv;
}

void ComputeSphereMapUV(const Vector3& normal, const Vector3& position) {
  Vector3 v = position - Cr().eye;
  Vector3::Normalize(v, v);
  const float k = 2.0f * Vector3::Dot(normal, v);
  crTexCoordSet(1, normal.x * k - v.x + 0.5f, normal.z * k - v.z + 0.5f);
}

// ---------------------------------------------------------------- the instance

// What one draw of the entity shares between its nodes.
struct MeshInstance::NodeContext {
  MeshEntityView view;
  GridServices* grid = nullptr;
  int32_t materialMode = 0;
  int32_t secondPass = 0;
  // The point lights under the footprint, gathered at the first relight of the draw.
  bool lightsGathered = false;
  int lightCount = 0;
  // The first lightCount entries are set.
  const PointLight* lights[kMaxGatheredLights];

  void GatherLights() {
    if (lightsGathered) return;
    lightsGathered = true;
    if (grid == nullptr) return;
    // Tiles outside the map or of clusters that are not loaded hold no lights.
    const int32_t* f = view.footprintTiles;
    const int c0 = std::max(f[0], 0), c1 = std::min(f[1], kGridTilesPerSide - 1);
    const int r0 = std::max(f[2], 0), r1 = std::min(f[3], kGridTilesPerSide - 1);
    for (int row = r0; row <= r1; ++row) {
      for (int column = c0; column <= c1; ++column) {
        int count = 0;
        const PointLight* const* tile = grid->get_tile_point_lights(column, row, count);
        for (int i = 0; i < count; ++i) {
          if (lightCount == kMaxGatheredLights) return;
          const PointLight* light = tile[i];
          if (light != nullptr && std::find(lights, lights + lightCount, light) == lights + lightCount) {
            lights[lightCount++] = light;
          }
        }
      }
    }
  }
};

void MeshInstance::free() {
  colours_.clear();
  colours_.shrink_to_fit();
  countdownHeap_.reset();
  std::fill(std::begin(countdownInline_), std::end(countdownInline_), uint8_t{0});
  entity_ = nullptr;
  anim_ = nullptr;
  bareLeaves_ = logoNodes_ = 0;
}

bool MeshInstance::model_bare_leaf(int node) const {
  const ConstMesh* mesh = anim_->node_mesh(node);
  return anim_->child_count(node) == 0 && (mesh == nullptr || mesh->vertex_count() <= 0);
}

bool MeshInstance::logo_node(int node) const {
  return node < 32 ? (logoNodes_ >> node & 1u) != 0 : IsLogoNodeName(anim_->node_name(node));
}

void MeshInstance::bind(DrawnObject* entity, const MeshEntityView& view) {
  free();
  entity_ = entity;
  if (entity == nullptr || view.model == nullptr) return;
  anim_ = view.model;
  const int nodes = anim_->node_count();
  size_t entries = static_cast<size_t>(nodes);
  for (int i = 0; i < nodes; ++i) {
    if (const ConstMesh* mesh = anim_->node_mesh(i)) entries += static_cast<size_t>(mesh->vertex_count());
  }
  colours_.assign(entries, 0xFFFFFFFFu);
  uint32_t running = static_cast<uint32_t>(nodes);
  for (int i = 0; i < nodes; ++i) {
    const ConstMesh* mesh = anim_->node_mesh(i);
    if (mesh != nullptr) {
      colours_[static_cast<size_t>(i)] = running;
      running += static_cast<uint32_t>(mesh->vertex_count());
    } else {
      colours_[static_cast<size_t>(i)] = 0;
    }
  }
  if (nodes > static_cast<int>(std::size(countdownInline_))) {
    countdownHeap_ = std::make_unique<uint8_t[]>(static_cast<size_t>(nodes));  // zeroed
  }
  for (int i = 0; i < nodes && i < 32; ++i) {
    if (model_bare_leaf(i)) bareLeaves_ |= 1u << i;
    if (IsLogoNodeName(anim_->node_name(i))) logoNodes_ |= 1u << i;
  }
}

uint32_t MeshInstance::countdown(int node) const {
  if (anim_ == nullptr || node < 0 || node >= anim_->node_count()) return 0;
  return countdowns()[node];
}

void MeshInstance::request_relight(int node, uint32_t frames) {
  if (anim_ == nullptr) return;
  const int nodes = anim_->node_count();
  if (node < 0 || node >= nodes) node = anim_->root_node();
  if (node < 0 || node >= nodes) return;
  uint8_t& countdown = countdowns()[node];
  if (frames < countdown) countdown = static_cast<uint8_t>(frames);
  // The hierarchy has no cycles and bounds the depth and the visits of a walk, so this ends;
  // a node under several parents is asked again under each.
  const int children = anim_->child_count(node);
  for (int j = 0; j < children; ++j) request_relight(anim_->child(node, j), frames);
}

namespace {

// The world matrix that loading the identity, translating to `position` and rotating by `rotation`
// make, with the same products: the translation times the identity is the translation with a
// negative zero made positive (x + 0), so the identity and its product are left out.
Matrix4 PlacedWorld(const Vector3& position, const Quaternion& rotation) {
  Matrix4 translation;
  Matrix4::SetIdentity(translation);
  if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
    translation.m[3][0] = position.x + 0.0f;
    translation.m[3][1] = position.y + 0.0f;
    translation.m[3][2] = position.z + 0.0f;
  } else {
    // Not a number or infinite: the products with the identity's zeros decide.
    Matrix4 t, identity;
    Matrix4::SetIdentity(t);
    t.m[3][0] = position.x;
    t.m[3][1] = position.y;
    t.m[3][2] = position.z;
    Matrix4::Multiply(t, Matrix4::SetIdentity(identity), translation);
  }
  Matrix4 r;
  rotation.ToMatrix(r);
  return Matrix4::Multiply(r, translation, r);
}

}  // namespace

void MeshInstance::draw(const MeshEntityView& entityView) {
  if (entity_ == nullptr || entityView.model == nullptr) return;
  // A model changed behind the instance's back gets its arrays first.
  if (entityView.model != anim_) {
    bind(entity_, entityView);
    if (anim_ != entityView.model) return;
  }
  const CrContext& cr = Cr();
  crMatrixMode(kCrSlotWorld);
  crLoadMatrix(PlacedWorld(entityView.position, entityView.rotation));
  if (entityView.tree) {
    draw_tree_billboard(entityView);
    return;
  }

  MeshDrawState& state = MeshDrawing();
  NodeContext context;
  context.view = entityView;
  context.grid = RunningGrid();
  context.materialMode = context.grid ? context.grid->get_material_mode() : kMaterialOff;
  context.secondPass = state.MeshSecondPass;

  const float d = Vector3::Length(entityView.position - cr.eye);
  state.MeshFogColour = static_cast<ArgbColor>(crDistanceFade(d)) << 24;

  const float detail = context.grid ? context.grid->get_detail_distance() : 0.0f;
  const float x = d - 2.0f * static_cast<float>(entityView.largestExtent);
  if (detail <= 0.0f) {
    state.MeshDetailFade = 0.0f;
  } else if (x < 0.0f) {
    state.MeshDetailFade = 1.0f;
  } else if (x > detail) {
    state.MeshDetailFade = 0.0f;
  } else {
    state.MeshDetailFade = 1.0f - x / detail;
  }

  if (context.materialMode == kMaterialOff && context.secondPass) return;

  state.MeshDetailFraction = 1.0f;
  if (entityView.infantry && entityView.panelSlideState == 0 && context.grid != nullptr) {
    const float view = static_cast<float>(context.grid->get_view_distance());
    if (view > 0.0f) {
      const float r = d / view;
      if (r >= 0.5f) {  // also beyond the view distance
        state.MeshDetailFraction = 0.0f;
      } else if (r <= 0.2f) {
        state.MeshDetailFraction = 1.0f;
      } else {
        state.MeshDetailFraction = 1.0f - (r - 0.2f) / 0.3f;
      }
    }
  }

  crApplyBaseMatrix();
  draw_node(context, anim_->root_node(), false);
}

namespace {

// The spread of the relights over the frames is a matter of drawing alone, so it draws from a
// sequence of its own: taken from the game's, it made what is on screen (how many parts the
// models in view have, whether a window shows them at all) move every later random choice of the
// rules and the computer players, so that two runs of one game went apart.
uint32_t g_relightSpread = 1;

}  // namespace

void SeedRelightSpread(uint32_t seed) { g_relightSpread = seed; }

void MeshInstance::relight_node(NodeContext& context, int node) {
  const ConstMesh* mesh = anim_->node_mesh(node);
  uint32_t delay = static_cast<uint32_t>(std::max(crGetFps(), 0)) +
                   static_cast<uint32_t>(platform::RandFrom(g_relightSpread) & 31) + 1;
  countdowns()[node] = static_cast<uint8_t>(std::min(delay, kMaxRelightDelay));

  // The sun into node space by the inverse rotation of the node's matrix.
  const Matrix4& current = crGetMatrix();
  Vector3 sun = GetEnvironmentLight().sunDirection;
  Matrix4 inverse;
  if (Matrix4::Invert3x3(current, inverse) == 0) Matrix4::TransformVector(inverse, sun, sun);

  context.GatherLights();
  const MeshMaterial& material = mesh->material();
  const LightColour base = ColourOf(material.ambient);
  const LightColour diffuse = ColourOf(material.diffuse);
  // Every vertex at its world position (through the node's matrix), alpha 255.
  uint32_t* out = colours_.data() + colours_[static_cast<size_t>(node)];
  LightMeshVertices(mesh->vertices(), mesh->vertex_count(), current, sun, context.lights, context.lightCount, base,
                    diffuse, out);
}

void MeshInstance::draw_node(NodeContext& context, int node, bool mirrored) {
  if (node < 0 || node >= anim_->node_count()) return;
  if (bare_leaf(node)) {
    // A leaf without a mesh (a target or emitter node) draws nothing: its matrix would be pushed,
    // multiplied and popped for nothing. The stack and the device's matrix end as they would.
    if (anim_->node_matrix(node, context.view.frame) == nullptr || crPushPopMatrix() != 0) return;
    uint8_t& countdown = countdowns()[node];
    if (!context.secondPass && countdown > 0) --countdown;
    return;
  }
  if (anim_->is_node_mirrored(node)) mirrored = !mirrored;
  const Matrix4* key = anim_->node_matrix(node, context.view.frame);
  if (key == nullptr) return;
  const ConstMesh* mesh = anim_->node_mesh(node);
  const int children = anim_->child_count(node);
  // A stack without room draws nothing of this branch rather than popping what it did not push.
  if (crPushMatrix() != 0) return;
  crMultMatrix(*key);
  if (context.view.overrides != nullptr) {
    if (const Matrix4* extra = context.view.overrides->get(node)) crMultMatrix(*extra);
  }
  MeshDrawState& state = MeshDrawing();
  uint8_t& countdown = countdowns()[node];
  if (!context.secondPass && countdown > 0) --countdown;

  if (mesh != nullptr && mesh->vertex_count() > 0) {
    if (countdown == 0) relight_node(context, node);
    const MeshMaterial& material = mesh->material();
    int texture = material.texture[kMeshBaseTexture];
    uint8_t src = material.src_blend(), dst = material.dst_blend();
    if (logo_node(node)) {
      // Without a logo of its owner (or without an owner) the node keeps its own material.
      if (const int logo = context.view.logoTexture; logo >= 0) {
        texture = logo;
        src = gfx::kBlendSrcAlpha;
        dst = gfx::kBlendInvSrcAlpha;
      }
    }
    uint32_t animFlags = material.anim_flags;
    if (!context.view.animates) animFlags &= ~MeshMaterial::kAnimScroll;
    uint32_t alpha = ArgbAlpha(material.ambient);
    float scrollU = 0.0f, scrollV = 0.0f;
    const bool scrolling = (animFlags & MeshMaterial::kAnimScroll) != 0;
    if (animFlags != 0) {
      const float t = context.view.gameTime;
      if (animFlags & MeshMaterial::kAnimFade) alpha = MaterialFadeAlpha(material, alpha, t);
      if (scrolling) MaterialScrollOffset(material, t, scrollU, scrollV);
    }
    const uint32_t* colours = colours_.data() + colours_[static_cast<size_t>(node)];
    const bool opaque = src == gfx::kBlendOne && dst == gfx::kBlendZero;
    if (opaque) {
      const int limit = static_cast<int>(static_cast<float>(mesh->vertex_count()) * state.MeshDetailFraction);
      const FaceOrder order = material.two_sided() ? FaceOrder::kReversedThenStored
                              : mirrored          ? FaceOrder::kReversed
                                                  : FaceOrder::kStored;
      if (limit <= 2) {
        // Nothing left of the model at this distance.
      } else if (!context.secondPass) {
        crSetTexture(texture, 0);
        StreamLit(*mesh, context.grid ? context.grid->get_single_texture_ring() : -1, limit, order, colours, 0,
                  state.MeshFogColour, 1.0f, scrollU, scrollV);
      } else if (material.texture[kMeshDetailTexture] >= 0 && material.detail_repeat != 0) {
        const ArgbColor diffuse = kDetailGrey | static_cast<ArgbColor>(FadeByte(state.MeshDetailFade)) << 24;
        const float scale = static_cast<float>(material.detail_repeat);
        if (context.materialMode == kMaterialDetail) {
          crSetTexture(material.texture[kMeshDetailTexture], 0);
          StreamLit(*mesh, context.grid ? context.grid->get_single_texture_ring() : -1, limit, order, nullptr, diffuse,
                    0xFF000000u, scale, scrollU, scrollV);
        } else if (context.materialMode == kMaterialBumpEnv) {
          crSetTexture(material.texture[kMeshDetailTexture], 1);
          StreamBumpEnvironment(*mesh, context.grid ? context.grid->get_two_texture_ring() : -1, limit, order,
                                diffuse, scale, scrollU, scrollV);
        }
        // The fourth material mode has no second pass.
      }
    } else if (Billboard* record = AllocBillboard()) {
      // Blended: queued in either pass for the far-to-near drawing, without level of detail.
      const uint32_t faceMode = material.two_sided() ? kFacesBothSides : mirrored ? kFacesReversed : kFacesAsStored;
      record->flags = BillboardFlags(scrolling, faceMode, alpha, state.MeshFogColour >> 24);
      record->world = crGetMatrix();
      Matrix4::SetIdentity(record->textureMatrix);
      if (scrolling) {
        record->textureMatrix.m[3][0] = scrollU;
        record->textureMatrix.m[3][1] = scrollV;
      }
      record->mesh = mesh;
      record->material = &material;
      record->srcBlend = src;
      record->dstBlend = dst;
      record->colours = colours;
      const Vector3 reference(record->world.m[3][0] + mesh->center().x, record->world.m[3][1] + mesh->center().y,
                              record->world.m[3][2] + mesh->center().z);
      record->eyeOffset = Cr().eye - reference;
      record->distance = Vector3::LengthSq(record->eyeOffset);
      record->texture = texture;
      record->customDrawer = nullptr;
    }
  }

  for (int j = 0; j < children; ++j) draw_node(context, anim_->child(node, j), mirrored);
  crPopMatrix();
}

void MeshInstance::draw_tree_billboard(const MeshEntityView& view) {
  Billboard* record = AllocBillboard();
  if (record == nullptr) return;
  const CrContext& cr = Cr();
  const Matrix4& world = crGetMatrix();
  const Vector3 at(world.m[3][0], world.m[3][1], world.m[3][2]);
  const Vector3 offset = cr.eye - at;
  const float d = Vector3::Length(offset);
  const uint32_t fade = crDistanceFade(d);
  // Trees fade out towards the fog distance by their alpha; their vertices carry no fog.
  record->flags = BillboardFlags(false, kFacesBothSides, fade, 255);
  record->world = world;
  Matrix4::SetIdentity(record->textureMatrix);
  record->mesh = nullptr;
  record->material = nullptr;
  record->srcBlend = gfx::kBlendSrcAlpha;
  record->dstBlend = gfx::kBlendInvSrcAlpha;
  record->colours = nullptr;
  record->eyeOffset = offset;
  record->distance = Vector3::LengthSq(offset);
  record->texture = -1;
  record->customDrawer = view.recordDrawer;
}

}  // namespace kvz
