// The gun classes' models: see gun_models.h.
#include "datakit/gun_models.h"

#include <string>
#include <utility>
#include <vector>

#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "datakit/unit_shapes.h"

namespace kvz::datakit {

Matrix4 Upright(float x, float y, float z) {
  Matrix4 m;
  Matrix4::SetIdentity(m);
  m.m[1][1] = 0.0f;
  m.m[1][2] = 1.0f;
  m.m[2][1] = -1.0f;
  m.m[2][2] = 0.0f;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

uint32_t GunModelColour(std::string_view texture) {
  // The colour of a kind: tanks olive, rocket and radar vehicles sand, emplacements concrete,
  // soldiers khaki, ships steel blue.
  if (texture == "trooper") return 0xA08C5C;
  if (texture == "ionstar" || texture == "medusa" || texture == "pluton") return 0x8C8C84;
  if (texture == "alligator") return 0x6C7C94;
  if (texture == "nashorn" || texture == "pulsar" || texture == "ranger") return 0x5E7436;
  return 0xA89464;
}

namespace {

// The frames of an emplacement's build model.
constexpr int kEmplacementBuildFrames = 50;

ParticleParams Shells() { return SmokeParams({8, 0.3f, 40.0f, 0.6f, 0.1f, 0xC0A040, 1.0f, 0.3f, 0.3f, 6.0f}); }
ParticleParams GunSmoke() { return SmokeParams({6, 1.0f, 20.0f, 1.5f, 0.3f, 0x808080, 0.7f, 1.0f, 4.0f, 2.0f}); }

class GunModel {
 public:
  GunModel(std::string_view folder, std::string_view texture) : dir_(folder), texture_(texture) {}

  int Box(const char* name, int parent, const Vector3& from, const Vector3& to, const Matrix4& local) {
    return b_.AddMesh(name, parent, BoxMesh(from, to, SimpleMaterial(texture_)), local);
  }
  // A shaped part in the kind's own material, or in another one of the colour given (tracks,
  // a ship's superstructure).
  MeshMaterial Material() const { return SimpleMaterial(texture_); }
  MeshMaterial Material(const std::string& name, uint32_t rgb) {
    extraMaterials_.emplace_back(name, rgb);
    return SimpleMaterial(name);
  }
  int Mesh(const char* name, int parent, const MeshFileSpec& mesh, const Matrix4& local) {
    return b_.AddMesh(name, parent, mesh, local);
  }
  int Empty(const char* name, int parent, const Matrix4& local) { return b_.AddEmpty(name, parent, local); }
  void Emitter(const char* name, int parent, const ParticleParams& params, const Matrix4& local) {
    b_.AddEmitter(name, parent, params, local);
  }
  // The four smoke posts around the base.
  void SmokePosts(int parent) {
    const float at[4][2] = {{-4, -4}, {4, -4}, {-4, 4}, {4, 4}};
    for (int i = 0; i < 4; ++i) {
      const std::string name = "_smokepost0" + std::to_string(i + 1);
      Emitter(name.c_str(), parent, GunSmoke(), TranslationMatrix(at[i][0], 0.5f, at[i][1]));
    }
  }
  void InfantryAnimations(SampleModel& model, std::string_view base) const { AddInfantryAnimations(model, b_, base); }
  // The owner's plate on top of a node (its colour tells whose the unit is).
  void LogoPlate(int parent, float x0, float z0, float x1, float z1, float height) {
    AddLogoPlate(b_, parent, x0, z0, x1, z1, height);
    logo_ = true;
  }
  // The model's files; an emplacement's also its "build" model, the gun rising out of the ground
  // while it is built (a Klaywor's deploy shows it).
  SampleModel Take(const char* aniName, bool emplacement = false) {
    SampleModel model{dir_, aniName, b_.Files(dir_, aniName), b_.Parts()};
    if (emplacement) model.files.push_back(b_.Rising(kEmplacementBuildFrames, 4.0f).AnimationFile(dir_, "build"));
    const uint32_t rgb = GunModelColour(texture_);
    model.files.push_back(MaterialTexture(dir_, texture_, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                          static_cast<uint8_t>(rgb)));
    for (const auto& [name, colour] : extraMaterials_) {
      if (FindGameFile(model.files, dir_ + "\\" + name + ".tga") != nullptr) continue;
      model.files.push_back(MaterialTexture(dir_, name, static_cast<uint8_t>(colour >> 16),
                                            static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)));
    }
    if (logo_) model.files.push_back(LogoPlateTexture(dir_));
    return model;
  }

 private:
  bool logo_ = false;
  std::vector<std::pair<std::string, uint32_t>> extraMaterials_;

 public:

 private:
  std::string dir_;
  std::string texture_;
  ModelBuilder b_{1};
};

// A vehicle's hull on its tracks (front +x, where its guns point at rest) with the aim point and
// the owner's plate on its rear deck; its index.
int Hull(GunModel& m) {
  const int body = m.Mesh("body", -1, TankHullMesh(m.Material()), TranslationMatrix(0, 0, 0));
  m.Mesh("tracks", body, TankTracksMesh(m.Material("tracks", 0x3C3B36)), TranslationMatrix(0, 0, 0));
  m.Empty("Target", body, TranslationMatrix(0, 3, 0));
  m.LogoPlate(body, -6.6f, -3.4f, -3.9f, 3.4f, 4.05f);
  return body;
}

// An emplacement's base with the aim point and the beam node; its index.
int Base(GunModel& m) {
  const int base = m.Box("base", -1, {-4, 0, -4}, {4, 4, 4}, TranslationMatrix(0, 0, 0));
  m.Empty("Target", base, TranslationMatrix(0, 3, 0));
  m.Empty("_target", base, TranslationMatrix(0, 6, 0));
  m.LogoPlate(base, -4, -4, 4, -2.2f, 4.05f);
  return base;
}

SampleModel Nashorn(std::string_view folder) {
  GunModel m(folder, "nashorn");
  const int body = Hull(m);
  // The turret with its gun, whose muzzle "_shot01" lies at the barrel's end.
  const int tower = m.Mesh("tower", body, InUprightFrame(TankTurretMesh(m.Material())), Upright(0, 4, 0));
  m.Mesh("barrel", tower, InUprightFrame(GunBarrelMesh({3, 0.55f, 1}, {10, 0.55f, 1}, 0.42f, m.Material())),
         TranslationMatrix(0, 0, 0));
  m.Empty("_shot01", tower, TranslationMatrix(10, 1, 0));
  const int turret = m.Box("TURRET", body, {-1, 0, -1}, {1, 1, 1}, Upright(-4, 4, -5));
  const int gatling = m.Box("GATLING", turret, {0, -0.3f, -0.3f}, {4, 0.3f, 0.3f}, TranslationMatrix(0, 0, 1));
  m.Empty("_shot02", gatling, TranslationMatrix(4, 0, 0));
  return m.Take("nashorn.ani");
}

SampleModel Ranger(std::string_view folder) {
  GunModel m(folder, "ranger");
  const int body = Hull(m);
  for (int i = 0; i < 2; ++i) {
    const std::string gatling = "GATLING_" + std::to_string(i + 1);
    const int gun = m.Box(gatling.c_str(), body, {0, -0.3f, -0.3f}, {5, 0.3f, 0.3f}, Upright(0, 4, i == 0 ? -2 : 2));
    m.Empty(i == 0 ? "_shot01" : "_shot02", gun, TranslationMatrix(5, 0, 0));
    m.Emitter(i == 0 ? "_shell01" : "_shell02", gun, Shells(), TranslationMatrix(1, 0, 0));
    m.Box(i == 0 ? "wheel1" : "wheel2", body, {-1, -1, -0.5f}, {1, 1, 0.5f}, TranslationMatrix(0, 1, i == 0 ? -6 : 6));
  }
  return m.Take("ranger.ani");
}

SampleModel Pulsar(std::string_view folder) {
  GunModel m(folder, "pulsar");
  const int body = Hull(m);
  const int tower = m.Box("tower", body, {-3, 0, -3}, {3, 2, 3}, Upright(0, 4, 0));
  const int cannon = m.Box("cannon", tower, {0, -0.5f, -0.5f}, {2, 0.5f, 0.5f}, TranslationMatrix(2, 0, 1));
  const int barrel = m.Box("cannon2", cannon, {0, -0.4f, -0.4f}, {10, 0.4f, 0.4f}, TranslationMatrix(1, 0, 0));
  m.Empty("_shot", barrel, TranslationMatrix(10, 0, 0));
  m.Box("pillar", body, {-0.5f, -3, -0.5f}, {0.5f, 0, 0.5f}, TranslationMatrix(6, 2, 0));
  m.Box("Pillar2", body, {-0.5f, -3, -0.5f}, {0.5f, 0, 0.5f}, TranslationMatrix(-6, 2, -6));
  m.Box("Pillar3", body, {-0.5f, -3, -0.5f}, {0.5f, 0, 0.5f}, TranslationMatrix(-6, 2, 6));
  m.Box("radar", body, {-1.5f, 0, -0.2f}, {1.5f, 2, 0.2f}, Upright(-4, 4, 0));
  return m.Take("pulsar.ani");
}

SampleModel Dish(std::string_view folder, const char* node, const char* texture) {
  GunModel m(folder, texture);
  const int body = Hull(m);
  m.Box("tower", body, {-2, 0, -2}, {2, 1, 2}, Upright(0, 4, 2));
  m.Box(node, body, {-2, 0, -0.3f}, {2, 3, 0.3f}, Upright(0, 4, -3));
  return m.Take("dish.ani");
}

SampleModel Ionstar(std::string_view folder) {
  GunModel m(folder, "ionstar");
  const int base = Base(m);
  const int tower = m.Box("TOWER", base, {-2, 0, -2}, {2, 2, 2}, Upright(0, 4, 0));
  const int cannon = m.Box("CANNON", tower, {0, -0.5f, -0.5f}, {9, 0.5f, 0.5f}, TranslationMatrix(1, 0, 1));
  m.Empty("_shot01", cannon, TranslationMatrix(9, 0, 0));
  m.Emitter("_shell01", tower, Shells(), TranslationMatrix(0, 0, 1));
  m.SmokePosts(base);
  return m.Take("ionstar.ani", true);
}

// A launcher's rocket tubes in two halves, each with its launch point "_respawn_0N<suffix>" and
// muzzle "_shot0N<suffix>", and the smoke "_normal_smoke01" behind the first half and
// "_normal_smoke02" behind the second.
void RocketTubes(GunModel& m, int launcher, int tubes, const std::string& suffix) {
  const int half = tubes / 2;
  for (int n = 1; n <= tubes; ++n) {
    const float side = n <= half ? -1.5f : 1.5f;
    const float row = static_cast<float>((n - 1) % half) - 1.0f;
    const std::string digit = std::to_string(n);
    m.Empty(("_respawn_0" + digit + suffix).c_str(), launcher, TranslationMatrix(0, side + row * 0.2f, 1.5f + row));
    m.Empty(("_shot0" + digit + suffix).c_str(), launcher, TranslationMatrix(3, side + row * 0.2f, 1.5f + row));
  }
  m.Emitter("_normal_smoke01", launcher, GunSmoke(), TranslationMatrix(-3, -1.5f, 1.5f));
  m.Emitter("_normal_smoke02", launcher, GunSmoke(), TranslationMatrix(-3, 1.5f, 1.5f));
}

SampleModel Medusa(std::string_view folder) {
  GunModel m(folder, "medusa");
  const int base = Base(m);
  const int turret = m.Box("TURRET", base, {-3, -2, 0}, {3, 2, 3}, Upright(0, 4, 0));
  RocketTubes(m, turret, 6, "");
  m.SmokePosts(base);
  return m.Take("medusa.ani", true);
}

// The rocket vehicles: the Archimedes's four tubes on its "LAUNCHER", the Comet's six on its
// "TURRET", each beside the "tower", with the smoke posts around the hull.
SampleModel RocketVehicle(std::string_view folder, const char* launcherNode, int tubes, const char* texture) {
  GunModel m(folder, texture);
  const int body = Hull(m);
  m.Box("tower", body, {-2, 0, -2}, {2, 1, 2}, Upright(0, 4, 3));
  const int launcher = m.Box(launcherNode, body, {-3, -2, 0}, {3, 2, 3}, Upright(0, 4, -3));
  RocketTubes(m, launcher, tubes, "_rocket");
  m.SmokePosts(body);
  return m.Take("launcher.ani");
}

// The Buggy: two wheels and the rocket pod "rockets" with its muzzle "_shot".
SampleModel Buggy(std::string_view folder) {
  GunModel m(folder, "buggy");
  const int body = Hull(m);
  for (const char* wheel : {"WHEEL1", "WHEEL2"}) {
    m.Box(wheel, body, {-1, -1, -0.5f}, {1, 1, 0.5f}, TranslationMatrix(0, 1, wheel[5] == '1' ? -6 : 6));
  }
  const int pod = m.Box("rockets", body, {-1, -1, 0}, {3, 1, 1.5f}, Upright(0, 4, 0));
  m.Empty("_shot", pod, TranslationMatrix(3, 0, 0.75f));
  return m.Take("buggy.ani");
}

// The Alligator's hull with its gun's muzzle "_shot01", its sprays "_spume.." and the death
// effect's node "_death01".
SampleModel Alligator(std::string_view folder) {
  GunModel m(folder, "alligator");
  // The hull with a pointed bow, and on its deck the superstructure and the gun whose muzzle is
  // "_shot01".
  const int hull = m.Mesh("hull", -1, ShipHullMesh(m.Material()), TranslationMatrix(0, 0, 0));
  m.Mesh("superstructure", hull, ShipSuperstructureMesh({12.5f, 6, 0}, m.Material("deck", 0xC8CCD0)),
         TranslationMatrix(0, 0, 0));
  m.Empty("Target", hull, TranslationMatrix(0, 6, 0));
  m.Empty("_shot01", hull, TranslationMatrix(12, 6, 0));
  m.Empty("_death01", hull, TranslationMatrix(0, 5, 0));
  const struct {
    const char* name;
    float x, z;
  } sprays[] = {{"_spume01", 14, 0}, {"_spume_l01", 6, -5}, {"_spume_l02", -6, -5}, {"_spume_r01", 6, 5},
                {"_spume_r02", -6, 5}};
  for (const auto& spray : sprays) m.Emitter(spray.name, hull, GunSmoke(), TranslationMatrix(spray.x, 1, spray.z));
  return m.Take("alligator.ani");
}

SampleModel Pluton(std::string_view folder) {
  GunModel m(folder, "pluton");
  const int base = Base(m);
  const int turret = m.Box("TURRET", base, {-2, -2, 0}, {2, 2, 2}, Upright(0, 4, 0));
  const int engine = m.Box("ENGINE", turret, {0, -1, -1}, {2, 1, 1}, TranslationMatrix(1, 0, 1));
  const int gatling = m.Box("GATLING", engine, {0, -0.5f, -0.5f}, {6, 0.5f, 0.5f}, TranslationMatrix(2, 0, 0));
  m.Empty("_shot01", gatling, TranslationMatrix(6, 0, 0));
  m.Emitter("_shell01", engine, Shells(), TranslationMatrix(1, 0, 1));
  m.SmokePosts(base);
  return m.Take("pluton.ani", true);
}

// A soldier standing still, his weapon's muzzle "_shot" at his shoulder.
SampleModel Trooper(std::string_view folder) {
  GunModel m(folder, "trooper");
  const int body = m.Box("body", -1, {-1, 0, -1}, {1, 5, 1}, TranslationMatrix(0, 0, 0));
  m.Empty("_shot", body, TranslationMatrix(1.5f, 4, 0));
  m.Empty("Target", body, TranslationMatrix(0, 3, 0));
  // The helmet in the owner's colour.
  m.LogoPlate(body, -1.3f, -1.3f, 1.3f, 1.3f, 5.05f);
  SampleModel model = m.Take("trooper.ani");
  m.InfantryAnimations(model, "trooper");
  return model;
}

}  // namespace

std::optional<SampleModel> GunClassModel(std::string_view folder, std::string_view className) {
  if (className == "UnitNashorn") return Nashorn(folder);
  if (className == "UnitRanger") return Ranger(folder);
  if (className == "UnitPulsar") return Pulsar(folder);
  if (className == "UnitBNR") return Dish(folder, "BNR", "bnr");
  if (className == "UnitOrion") return Dish(folder, "TURRET", "orion");
  if (className == "UnitIonstar") return Ionstar(folder);
  if (className == "UnitMedusa") return Medusa(folder);
  if (className == "UnitArchimedes") return RocketVehicle(folder, "LAUNCHER", 4, "archimedes");
  if (className == "UnitComet") return RocketVehicle(folder, "TURRET", 6, "comet");
  if (className == "UnitBuggy") return Buggy(folder);
  if (className == "UnitAlligator") return Alligator(folder);
  if (className == "UnitPluton") return Pluton(folder);
  for (std::string_view soldier : {"UnitHeavyInfantry", "UnitGrenadeLauncher", "UnitLightInfantry", "UnitCommander",
                                   "UnitCommando", "UnitFlamethrower", "UnitGeneralHarkon", "UnitMajorVelsing",
                                   "UnitSpy"}) {
    if (className == soldier) return Trooper(folder);
  }
  return std::nullopt;
}

GameFiles MineTemplateFiles() {
  const std::string folder = "data\\units\\_mine";
  GameFiles files;
  ModelBuilder b(1);
  const int body = b.AddMesh("body", -1, BoxMesh({-1, 0, -1}, {1, 0.3f, 1}, SimpleMaterial("mine")),
                             TranslationMatrix(0, 0, 0));
  // A faint red glow over the mine.
  b.AddEmitter("_mine", body, SmokeParams({2, 0.2f, 5.0f, 1.0f, 0.1f, 0xC02020, 0.5f, 0.3f, 0.6f, 0.5f}),
               TranslationMatrix(0, 0.5f, 0));
  SampleModel model{folder, "mine.ani", b.Files(folder, "mine.ani")};
  model.files.push_back(MaterialTexture(folder, "mine", 70, 70, 60));
  return ModelTemplateFiles(model, "UnitMine", UnitCommands("LightGroundUnit", 10, 80, 12, 0, 0),
                            RectFootprint(8, 3, 3, 4, 4, 24, true));
}

}  // namespace kvz::datakit
