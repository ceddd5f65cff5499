// Immediate model drawing; see model_draw.h.
#include "render/model_draw.h"

#include <algorithm>

#include "render/const_anim.h"
#include "render/const_mesh.h"
#include "render/env_light.h"
#include "render/math_tables.h"
#include "render/mesh_instance.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kLitFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfTex1;                       // 322
// The specular slot carries the second colour that a VertexColourFunction writes; the lit format
// has room for the diffuse colour alone.
constexpr uint32_t kColouredFormat = gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1;
constexpr ArgbColor kTranslucentWhite = 0x80FFFFFFu;

// A direction into the space of the current matrix by the inverse of its rotation part.
Vector3 IntoNodeSpace(const Vector3& direction) {
  Matrix4 inverse;
  // Starting from the input means that when the matrix can't be inverted the direction comes back
  // unchanged. The result isn't normalised, so a scaled node changes its length.
  Vector3 out = direction;
  if (Matrix4::Invert3x3(crGetMatrix(), inverse) == 0) Matrix4::TransformVector(inverse, direction, out);
  return out;
}

// Pushes the node's key matrix at the frame; false (nothing pushed) when the node has none there
// or the stack is full.
bool EnterNode(const ConstAnim& model, int node, int frame) {
  const Matrix4* key = model.node_matrix(node, frame);
  // The key is tested before the push, so a node without one leaves the stack as it was. After a
  // true return the caller owes one crPopMatrix.
  if (key == nullptr || crPushMatrix() != 0) return false;
  crMultMatrix(*key);
  return true;
}

void Emit(const ConstMesh& mesh, uint32_t index, ArgbColor colour) {
  const MeshVertex& v = mesh.vertex(static_cast<int>(index));
  crDiffuse(colour);
  crTexCoord(v.u, v.v);
  crVertex3D(v.position.x, v.position.y, v.position.z);
}

}  // namespace

void DrawModelFaded(const ConstAnim* model, int frame, const Vector3& position, const Quaternion& rotation,
                    int alpha) {
  if (model == nullptr || alpha <= 0) return;
  const CrContext& cr = Cr();
  const uint32_t fade = crDistanceFade(Vector3::Length(cr.eye - position));
  // The smaller value wins, they aren't multiplied: alpha 300 is held to 255, and with a distance
  // fade of 90 the result is 90. The early return for alpha <= 0 keeps the cast to unsigned from
  // wrapping.
  const uint32_t a = std::min(fade, static_cast<uint32_t>(std::min(alpha, 255)));
  crMatrixMode(kCrSlotWorld);
  // Replaces the world matrix without saving it, so a caller that needs its own matrix afterwards
  // must set it again.
  crLoadIdentity();
  crTranslate(position);
  crRotate(rotation);
  crApplyBaseMatrix();
  DrawModelNodeLit(model, model->root_node(), false, frame, a << 24);
}

void DrawModelNodeLit(const ConstAnim* model, int node, bool mirrored, int frame, uint32_t alphaWord) {
  if (model == nullptr || node < 0 || node >= model->node_count()) return;
  // Mirroring accumulates down the tree: a mirrored node below a mirrored parent is back to normal
  // winding.
  if (model->is_node_mirrored(node)) mirrored = !mirrored;
  // Leaving here drops the whole subtree, since the children are placed relative to this node's
  // matrix.
  if (!EnterNode(*model, node, frame)) return;
  const ConstMesh* mesh = model->node_mesh(node);
  if (mesh != nullptr && !IsLogoNodeName(model->node_name(node))) {
    const EnvironmentLight& light = GetEnvironmentLight();
    // Turning the sun once into node space lets the faces use their stored normals directly. It
    // must follow EnterNode, which makes the node's matrix current.
    const Vector3 sun = IntoNodeSpace(light.sunDirection);
    const MeshMaterial& material = mesh->material();
    // The ambient colour gives the unlit base and the opacity, the diffuse colour the strength of
    // the sunlight added to it.
    const uint32_t second = material.ambient, first = material.diffuse;
    const int base[3] = {light.ambientTable[ArgbRed(second)], light.ambientTable[ArgbGreen(second)],
                         light.blueAmbientTable[ArgbBlue(second)]};
    const int gain[3] = {light.sunLightTable[ArgbRed(first)][0], light.sunLightTable[ArgbGreen(first)][1],
                         light.sunLightTable[ArgbBlue(first)][2]};
    const uint32_t alpha = std::min(ArgbAlpha(second), alphaWord >> 24);
    crBeginSorted(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha, gfx::kPtTriangleList, kLitFormat,
                  material.texture[kMeshBaseTexture], mirrored ? gfx::kCullCCW : gfx::kCullCW);
    const int faces = mesh->face_count();
    for (int f = 0; f < faces; ++f) {
      const float x = Vector3::Dot(mesh->face_normal(f), sun);
      int channel[3] = {base[0], base[1], base[2]};
      // Faces turned away from the sun keep the plain ambient base.
      if (x > 0.0f) {
        const int lit = static_cast<int>(255.0f * x);
        // With x = 0.5, lit is 127; a gain of 200 adds 127 * 200 / 256 = 99, so a base of 60
        // becomes 159. The cap keeps a channel within its byte.
        for (int c = 0; c < 3; ++c) channel[c] = std::min(255, base[c] + (lit * gain[c]) / 256);
      }
      const ArgbColor colour = MakeArgb(alpha, static_cast<uint32_t>(channel[0]), static_cast<uint32_t>(channel[1]),
                                        static_cast<uint32_t>(channel[2]));
      const MeshFace& face = mesh->face(f);
      // All three corners take the face's one colour, so vertices are written per face and not
      // shared through indices.
      for (uint32_t corner : face.index) Emit(*mesh, corner, colour);
    }
    crEnd(0);
  }
  const int children = model->child_count(node);
  // The children are drawn before the pop because their key matrices multiply onto this node's. A
  // logo node's children are still drawn, only its own mesh is left out.
  for (int j = 0; j < children; ++j) DrawModelNodeLit(model, model->child(node, j), mirrored, frame, alphaWord);
  crPopMatrix();
}

void DrawModelVertexColoured(const ConstAnim* model, int frame, const Vector3& light, VertexColourFunction colour,
                             void* context, int textureSwitch) {
  if (model == nullptr) return;
  crApplyBaseMatrix();
  // Set once for the whole tree; mirrored nodes below reverse their index order instead of
  // changing the cull mode.
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCW);
  DrawModelNodeColoured(model, model->root_node(), false, frame, light, colour, context, textureSwitch);
}

void DrawModelNodeColoured(const ConstAnim* model, int node, bool mirrored, int frame, const Vector3& light,
                           VertexColourFunction colour, void* context, int textureSwitch) {
  if (model == nullptr || node < 0 || node >= model->node_count()) return;
  if (model->is_node_mirrored(node)) mirrored = !mirrored;
  if (!EnterNode(*model, node, frame)) return;
  const ConstMesh* mesh = model->node_mesh(node);
  if (mesh != nullptr && !IsLogoNodeName(model->node_name(node))) {
    Vector3 local = IntoNodeSpace(light);
    // The inverse may have changed the length, and the colour function is promised a unit vector.
    Vector3::Normalize(local, local);
    const int texture = textureSwitch < 0 ? -1 : mesh->material().texture[kMeshBaseTexture];
    const CrTexture* record = crTGetTexture(texture);
    const int faces = mesh->face_count();
    // The caller's colour function isn't asked in this branch. Without a texture record the mesh
    // takes the indexed path below.
    if (record != nullptr && (record->Kind() == kCrKindAlpha || record->Kind() == kCrKindRgba)) {
      // Textures with alpha are drawn as a see-through white copy.
      crBeginSorted(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha, gfx::kPtTriangleList, kLitFormat, texture,
                    gfx::kCullNone);
      for (int f = 0; f < faces; ++f) {
        for (uint32_t corner : mesh->face(f).index) Emit(*mesh, corner, kTranslucentWhite);
      }
      crEnd(0);
    } else {
      crSetTexture(texture, 0);
      crBeginIndexed(kColouredFormat, gfx::kPtTriangleList);
      const int n = mesh->vertex_count();
      // Every vertex is written in mesh order before any index, so the face indices can be used as
      // they stand and the function runs once per vertex, however many faces share it.
      for (int i = 0; i < n; ++i) {
        const MeshVertex& v = mesh->vertex(i);
        // Opaque white without specular stands when there is no function, or for a colour the
        // function leaves unwritten.
        ArgbColor diffuse = 0xFFFFFFFFu, specular = 0;
        if (colour != nullptr) colour(v, local, context, &diffuse, &specular);
        crDiffuse(diffuse);
        crSpecular(specular);
        crTexCoord(v.u, v.v);
        crVertex3D(v.position.x, v.position.y, v.position.z);
      }
      for (int f = 0; f < faces; ++f) {
        const MeshFace& face = mesh->face(f);
        if (mirrored) {
          // Swapping the last two corners reverses the winding, which undoes the reversal by the
          // mirroring matrix.
          crIndex(face.index[0], face.index[2], face.index[1]);
        } else {
          crIndex(face.index[0], face.index[1], face.index[2]);
        }
      }
      crEnd(0);
    }
  }
  const int children = model->child_count(node);
  for (int j = 0; j < children; ++j) {
    DrawModelNodeColoured(model, model->child(node, j), mirrored, frame, light, colour, context, textureSwitch);
  }
  // Pairs with the push in EnterNode; a return added between the two would leave the stack one
  // deeper for the siblings.
  crPopMatrix();
}

}  // namespace kvz
