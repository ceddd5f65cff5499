// Writers of model files for tests and the demo folder: ".msh" meshes in both material forms,
// node files of every kind, ".ani" node hierarchies, a builder that assembles whole models, and
// a few simple models (a vehicle with a turret, a building, a tree) with their textures.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/const_mesh.h"
#include "render/math.h"
#include "render/particle_params.h"

namespace kvz::datakit {

// One file of a set, at a game path ('\' separators).
struct GameFile {
  std::string path;
  std::string bytes;
};
using GameFiles = std::vector<GameFile>;

// Writes every file of the set below `root`. False with a message on stderr when one fails.
bool WriteGameFiles(const std::string& root, const GameFiles& files);
// The file of a set at a game path (compared ignoring case), or null.
const GameFile* FindGameFile(const GameFiles& files, std::string_view path);

// ---------------------------------------------------------------- meshes

enum class MaterialForm {
  kNone,     // no material chunk: the loader's defaults
  kOld,      // chunk 514, 25 bytes: colours, base texture, flags
  kCurrent,  // chunk 517, 109 bytes
};

struct MeshFileSpec {
  uint32_t type = kMeshFileType;
  uint32_t version = 0x10001;
  std::array<uint8_t, kMeshHeaderSize> header = {};
  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
  std::vector<uint8_t> groups;  // one per face
  bool writeGroups = true;
  MaterialForm materialForm = MaterialForm::kCurrent;
  MeshMaterial material;        // names and fields as stored; texture indices are not stored
};

// The material chunks, field by field at their offsets.
std::string EncodeMeshMaterial(const MeshMaterial& material);     // 109 bytes
std::string EncodeOldMeshMaterial(const MeshMaterial& material);  // 25 bytes
std::string MakeMeshFile(const MeshFileSpec& spec);

// A material with the base texture `texture` (at most 15 characters) and the given factors.
MeshMaterial SimpleMaterial(std::string_view texture, uint8_t srcBlend = 2, uint8_t dstBlend = 1);
// Shapes with outward normals and texture coordinates 0..1 per side, faces wound (0, 1, 2)
// counter-clockwise on the screen seen from outside, as the game's models are (it draws them
// culling clockwise faces).
MeshFileSpec BoxMesh(const Vector3& min, const Vector3& max, const MeshMaterial& material);
// A four-sided pyramid over the rectangle min.x..max.x, min.z..max.z at height min.y, apex at
// (centre, max.y, centre).
MeshFileSpec PyramidMesh(const Vector3& min, const Vector3& max, const MeshMaterial& material);
// A flat rectangle in the plane z = z0 from (x0, y0) to (x1, y1), facing -z.
MeshFileSpec QuadMesh(float x0, float y0, float x1, float y1, float z0, const MeshMaterial& material);
// The solid between two convex polygons of as many corners, each in its own plane, corner i of
// the one joined to corner i of the other: the two end faces and a side face for every edge (a
// hull narrowing to its keel, a nose cone, a turret smaller at its top than at its foot).
MeshFileSpec LoftMesh(const std::vector<Vector3>& from, const std::vector<Vector3>& to, const MeshMaterial& material);
// A convex polygon (its corners in order around it, in one plane) swept along `offset`: a hull's
// side profile swept across its width, a deck's outline swept up to its height.
MeshFileSpec ExtrudedMesh(const std::vector<Vector3>& outline, const Vector3& offset, const MeshMaterial& material);
// One mesh of several (the material of the first): a part made of several solids.
MeshFileSpec MergedMesh(const std::vector<MeshFileSpec>& pieces);
// A round bar of `sides` flat faces from `from` to `to` (a gun barrel, a mast).
MeshFileSpec CylinderMesh(const Vector3& from, const Vector3& to, float radius, int sides, const MeshMaterial& material);
// Rings of a sphere around `centre`, seen from inside (normals inward): `rings` steps of the polar
// angle from straight up (v 0) to `polarEnd` (v 1; pi / 2 a half sphere, pi the whole), each of
// `segments` steps around (u 0..1). The faces in group 0; the material is the caller's.
MeshFileSpec InsideSphereMesh(const Vector3& centre, float radius, float polarEnd, int rings, int segments);

// ---------------------------------------------------------------- node files

// A node file that holds no chunks, of any type (258: empty node; others for the loader's
// refusals).
std::string MakeNodeFile(uint32_t type);
// The 280-byte emitter header, field by field.
std::string EncodeParticleHeader(const ParticleParamsHeader& header);
// An emitter node file (type 259): header, tracks and keys as given.
std::string MakeParticleNodeFile(const ParticleParams& params);

// ---------------------------------------------------------------- animations

struct AnimNodeSpec {
  std::string name;
  std::vector<uint32_t> children;
  std::vector<int32_t> frames;  // key-matrix index per frame, -1 none
  bool writeName = true;
  bool writeFrames = true;
  bool writeChildren = true;
};

// The type an animation file carries (the loader does not check it).
constexpr uint32_t kAnimFileType = 257;

struct AnimFileSpec {
  uint32_t type = kAnimFileType;
  uint32_t version = 0x10001;
  uint32_t frameCount = 1;
  uint32_t root = 0;
  std::optional<uint32_t> nodeCount;  // written instead of nodes.size()
  std::vector<AnimNodeSpec> nodes;
  std::vector<Matrix4> keys;          // rows 0..3, columns 0..2 are stored
};

// The 48 stored bytes of a key matrix: rows x, y, z axis and translation, three floats each.
std::string EncodeKeyMatrix(const Matrix4& m);
std::string MakeAnimFile(const AnimFileSpec& spec);

// Matrices for key frames.
Matrix4 TranslationMatrix(float x, float y, float z);
// Rotation by `angle` radians about a unit axis, then the translation.
Matrix4 RotationMatrix(const Vector3& axis, float angle, const Vector3& translation = {});
Matrix4 ScaleMatrix(float x, float y, float z, const Vector3& translation = {});

// Assembles a model: nodes in the order added (the first is the root), each with a key matrix
// per frame, and writes the ".ani" file and one node file per node.
class ModelBuilder {
 public:
  explicit ModelBuilder(int frameCount = 1) : frameCount_(frameCount) {}

  // Each returns the node index; `parent` -1 only for the first node. The local matrix is the
  // node's key in every frame until SetKey changes one.
  int AddMesh(std::string_view name, int parent, const MeshFileSpec& mesh, const Matrix4& local);
  int AddEmpty(std::string_view name, int parent, const Matrix4& local);
  int AddEmitter(std::string_view name, int parent, const ParticleParams& params, const Matrix4& local);
  // A node whose node file has another type (the loader logs and keeps it without an object).
  int AddOfType(std::string_view name, int parent, uint32_t nodeFileType, const Matrix4& local);

  void SetKey(int node, int frame, const Matrix4& local);
  void HideInFrame(int node, int frame);
  // The node's file goes to this folder instead of the model's (a sibling "common" folder).
  void SetNodeFolder(int node, std::string_view folder);

  int nodeCount() const { return static_cast<int>(nodes_.size()); }
  // The meshes the model shows in a frame, each placed by its node's key and those of its
  // parents (the root placed at the origin): what the game draws of it, for pictures that are
  // drawn without the game.
  struct Part {
    std::string name;
    MeshFileSpec mesh;
    Matrix4 world;
  };
  std::vector<Part> Parts(int frame = 0) const;
  // The animation file's description (identical key matrices are stored once).
  AnimFileSpec Anim() const;
  // The ".ani" file at "<folder>\<aniName>" and the node files beside it, one per node name (the
  // game reads one node file for every node of a name).
  GameFiles Files(std::string_view folder, std::string_view aniName) const;
  // Only the ".ani" file: a further animation of a model whose node files are written already.
  GameFile AnimationFile(std::string_view folder, std::string_view aniName) const;
  // The same model rising out of the ground over `frames` frames: the root's key goes from
  // `depth` below its first frame's place up to it, every other node keeps its first frame's key
  // (the build model of a structure, which shares the model's node files).
  ModelBuilder Rising(int frames, float depth) const;

 private:
  struct Node {
    std::string name;
    int parent = -1;
    uint32_t fileType = 258;
    std::string nodeFile;  // bytes of the node file
    std::optional<MeshFileSpec> mesh;  // what a mesh node's file holds
    std::string folder;    // "" for the model's folder
    std::vector<std::optional<Matrix4>> keys;
  };
  int Add(std::string_view name, int parent, uint32_t fileType, std::string nodeFile, const Matrix4& local);

  int frameCount_;
  std::vector<Node> nodes_;
};

// ---------------------------------------------------------------- layout scenes

// The nodes every layout scene has, in the order LayoutSceneBuilder adds them.
enum LayoutSceneNode : int { kLayoutRoot = 0, kLayoutCamera = 1, kLayoutCameraTarget = 2, kLayoutLight = 3 };

// A layout scene (the animated backdrop of a menu screen): an empty root "scene" with the empty
// nodes "camera", "camera_target" and "light" at the given places, which the screens look up
// every frame (the light's position read as a direction from the origin). Callers add meshes
// under the root and move any node with SetKey.
ModelBuilder LayoutSceneBuilder(int frameCount, const Vector3& camera, const Vector3& cameraTarget,
                                const Vector3& light);

// ---------------------------------------------------------------- sample models

// A model with the textures its materials name (TGA files beside the model).
struct SampleModel {
  std::string folder;
  std::string aniName;
  GameFiles files;
  // What the model shows in its first frame (ModelBuilder::Parts), where its writer keeps it: the
  // demo's pictures drawn without the game draw the units from it.
  std::vector<ModelBuilder::Part> parts = {};
};

// A box vehicle: "body" with a turret "tower" turning about its vertical axis, a "barrel" with
// the muzzle "_fire01", a "Target" point and an exhaust emitter "_exhaust". One frame.
SampleModel BoxVehicleModel(std::string_view folder = "data\\units\\DemoTank");
// A building: "base", "roof", a "radar" turning through 8 frames, wings "wing_l" and the
// mirrored "wing_r", an owner-logo plate "logo_front", the exit "_UnitPos" and a "lamp" whose
// mesh lives in the sibling "common" folder, or with `lampInCommon` false in the building's own
// folder (the demo's buildings, each with every file it names in its folder).
SampleModel BuildingModel(std::string_view folder = "data\\buildings\\DemoDepot", bool lampInCommon = true);
// A tree: "trunk" and a two-sided, blended "crown". One frame.
SampleModel TreeModel(std::string_view folder = "data\\objects\\DemoTree");
// The builder's files as the model `file` in `folder`, with a check texture of the colour for
// its one material.
SampleModel FinishSampleModel(ModelBuilder& b, std::string_view folder, const char* file, const char* material, int r,
                              int g, int bl);
// A node name from a printf pattern with one number ("_shot%02d", 3 gives "_shot03").
std::string NumberedName(const char* pattern, int n);
// A small picture for a material: a two-colour check of 16 x 16 in the colour, with alpha when
// `alpha` is below 255, at "<folder>\<name>.tga".
GameFile CheckTexture(std::string_view folder, std::string_view name, uint8_t r, uint8_t g, uint8_t b,
                      uint8_t alpha = 255);
// The eight animations a foot soldier's model needs beside it, "<base>_nude1..3.ani" (standing),
// "<base>_fire1..3.ani" (firing poses), "<base>_die.ani" and "<base>_run.ani", as poses of the
// model's nodes (whose node files the model has written already).
void AddInfantryAnimations(SampleModel& model, const ModelBuilder& b, std::string_view base);
// An owner plate: a flat mesh node named `name` (a "logo" node, which the game shows in the
// owner's logo) lying level at `height` over x0..x1, z0..z1 of its parent, seen from both sides,
// with the neutral picture "logo_plate" of the model's folder (LogoPlateTexture).
int AddLogoPlate(ModelBuilder& b, int parent, float x0, float z0, float x1, float z1, float height,
                 std::string_view name = "logo_top");
GameFile LogoPlateTexture(std::string_view folder);
// The picture of a model's material: plates of the colour (32 x 32) with darker seams and a
// lighter edge, so that a model reads as one solid thing of its colour, at "<folder>\<name>.tga".
// The name must fit the 15 characters a mesh keeps of a texture name.
GameFile MaterialTexture(std::string_view folder, std::string_view name, uint8_t r, uint8_t g, uint8_t b);

}  // namespace kvz::datakit
