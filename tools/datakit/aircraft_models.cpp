// The armed aircraft's and the service ships' models and templates: see aircraft_models.h.
#include "datakit/aircraft_models.h"

#include <string>
#include <vector>

#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "datakit/unit_shapes.h"
#include "render/particle.h"
#include "render/particle_params.h"

namespace kvz::datakit {
namespace {

// Builds sample models node by node and gathers most of them, with their templates, into game
// files. Each model function starts a ModelBuilder, makes one root mesh (through Fuselage or Hull,
// or the drone's own box), hangs named nodes on the index it gets back and hands the builder to
// FinishSampleModel. A parent has to be added before its children, because they are attached by
// its index. AircraftTemplateFiles runs the model functions listed in its table and joins their
// files; CruxModel and DroneModel have no row there.
Matrix4 At(float x, float y, float z) { return TranslationMatrix(x, y, z); }

// Shared by the "_jet01" of each fuselage, the Crux's second jet and both jets of the drone, so a
// change here shows on all of them.
ParticleParams Jet() { return SmokeParams({8, 0.4f, 20.0f, 0.5f, 0.2f, 0xFFC060, 0.8f, 0.6f, 2.0f, 2.0f}); }
// Serves as the Crux's landing dust, the EID's shell emitters and the smoke under the Genom's
// wings; tuning it for one changes the others.
ParticleParams Smoke() { return SmokeParams({12, 0.5f, 20.0f, 1.5f, 0.3f, 0xA0A0A0, 0.8f, 1.0f, 4.0f, 2.0f}); }

// A fuselage along x (its nose at +x) with its wings, aim point and jet.
int Fuselage(ModelBuilder& b, const char* material) {
  // Parent -1 makes the fuselage the root; the nodes below pass its index and so are placed
  // relative to it.
  const int body = b.AddMesh("fuselage", -1, AircraftFuselageMesh(SimpleMaterial(material)), At(0, 0, 0));
  b.AddMesh("wings", body, AircraftWingsMesh(SimpleMaterial(material)), At(0, 0, 0));
  b.AddEmpty("Target", body, At(0, 2, 0));
  b.AddEmitter("_jet01", body, Jet(), At(-9, 1.5f, 0));
  return body;
}

// A ship's hull along x with its aim point.
int Hull(ModelBuilder& b, const char* material) {
  // The box is 32 long, 12 wide and 6 high with its bottom at y 0, so the aim point at y 5 lies
  // inside the hull, 1 below its top.
  const int hull = b.AddMesh("hull", -1, BoxMesh({-16, 0, -6}, {16, 6, 6}, SimpleMaterial(material)), At(0, 0, 0));
  b.AddEmpty("Target", hull, At(0, 5, 0));
  return hull;
}

// Puts all the named nodes at the same point, 3 above the parent's origin, in the order of the
// list. They differ by name alone, so the spelling is what counts.
void DeathPoints(ModelBuilder& b, int parent, std::initializer_list<const char*> names) {
  for (const char* name : names) b.AddEmpty(name, parent, At(0, 3, 0));
}

}  // namespace

SampleModel CruxModel(std::string_view folder) {
  ModelBuilder b(1);
  // The material name given here appears again in the FinishSampleModel call below; rename both
  // together. The other models repeat theirs in the same way.
  const int body = Fuselage(b, "crux_body");
  b.AddEmitter("_jet02", body, Jet(), At(-9, 1.5f, 1));
  b.AddEmitter("_land01", body, Smoke(), At(0, 0, 0));
  DeathPoints(b, body, {"_death01", "_death02_explo", "_death03"});
  return FinishSampleModel(b, folder, "crux.ani", "crux_body", 176, 182, 192);
}

SampleModel EidModel(std::string_view folder) {
  ModelBuilder b(1);
  const int body = Fuselage(b, "eid_body");
  for (int gun = 1; gun <= 2; ++gun) {
    // Gun 1 sits at z -2.5 and gun 2 at z 2.5.
    const float side = gun == 1 ? -2.5f : 2.5f;
    const int gatling = b.AddEmpty(NumberedName("GATLING_%d", gun), body, At(5, 0, side));
    // The muzzle hangs on the gatling, not on the body, so it follows the gun when that node
    // turns. At rest gun 1's muzzle is at x 5 + 3 = 8, z -2.5 in the body's frame.
    b.AddEmpty(NumberedName("_shot%02d", gun), gatling, At(3, 0, 0));
    b.AddEmitter(NumberedName("_shell%02d", gun), gatling, Smoke(), At(0, -0.5f, 0));
  }
  DeathPoints(b, body, {"_death01_explo"});
  return FinishSampleModel(b, folder, "eid.ani", "eid_body", 150, 160, 150);
}

SampleModel ExterminatorModel(std::string_view folder) {
  ModelBuilder b(1);
  const int body = Fuselage(b, "extermin_body");
  b.AddEmpty("_shot01", body, At(2, -1, 0));
  DeathPoints(b, body, {"_death01", "_death05", "_death02", "_death04", "_death03_explo"});
  return FinishSampleModel(b, folder, "exterminator.ani", "extermin_body", 140, 130, 150);
}

SampleModel GenomModel(std::string_view folder) {
  ModelBuilder b(1);
  const int body = Fuselage(b, "genom_body");
  // Mounts 1-5 under the left wing, 6-10 under the right, each side with its smoke.
  for (int m = 1; m <= 10; ++m) {
    // Both sides count outwards from the fuselage: mount 1 is at z -4 and mount 5 at -8, mount 6
    // at 4 and mount 10 at 8. The smoke emitters at z -6 and 6 are thus in the middle of their
    // rows.
    const float z = m <= 5 ? -3.0f - static_cast<float>(m) : 3.0f + static_cast<float>(m - 5);
    // The number is padded to two digits: mount 3 gives "_shot03_rocket" and mount 10
    // "_shot10_rocket". Its respawn node shares height and side but lies 2 further back.
    b.AddEmpty(NumberedName("_shot%02d_rocket", m), body, At(3, 0.5f, z));
    b.AddEmpty(NumberedName("_respawn_%02d_rocket", m), body, At(1, 0.5f, z));
  }
  b.AddEmitter("_normal_smoke01", body, Smoke(), At(-2, 0.5f, -6));
  b.AddEmitter("_normal_smoke02", body, Smoke(), At(-2, 0.5f, 6));
  b.AddEmpty("_shot11_gatling", body, At(9, 0, -1));
  b.AddEmpty("_shot12_gatling", body, At(9, 0, 1));
  DeathPoints(b, body, {"_death01", "_death03", "_death02_explo"});
  return FinishSampleModel(b, folder, "genom.ani", "genom_body", 120, 140, 110);
}

SampleModel GhostModel(std::string_view folder) {
  ModelBuilder b(1);
  const int body = Fuselage(b, "ghost_body");
  b.AddEmpty("_bomb", body, At(0, -0.5f, 0));
  DeathPoints(b, body, {"_death01", "_death03", "_death02_explo"});
  return FinishSampleModel(b, folder, "ghost.ani", "ghost_body", 90, 90, 100);
}

SampleModel SpiderModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = Hull(b, "spider_hull");
  // Not to be confused with the aim point "Target" that Hull adds at (0, 5, 0). This one is the
  // beam's end, 4 above the hull's top.
  b.AddEmpty("_target", hull, At(10, 10, 0));
  DeathPoints(b, hull, {"_death01", "_death03", "_death02_explo"});
  return FinishSampleModel(b, folder, "spider.ani", "spider_hull", 130, 140, 120);
}

SampleModel TitanModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = Hull(b, "titan_hull");
  // The deck rests on the hull's top at y 6 and juts out 2 on either side (z 8 against 6). It uses
  // the hull's material, so no further texture has to be added.
  b.AddMesh("deck", hull, BoxMesh({-16, 6, -8}, {16, 7, 8}, SimpleMaterial("titan_hull")), At(0, 0, 0));
  DeathPoints(b, hull, {"_death01", "_death05", "_death02", "_death04", "_death03_explo"});
  return FinishSampleModel(b, folder, "titan.ani", "titan_hull", 110, 110, 120);
}

SampleModel DroneModel(std::string_view folder) {
  ModelBuilder b(1);
  const int body = b.AddMesh("body", -1, BoxMesh({-3, 0, -3}, {3, 3, 3}, SimpleMaterial("creator_body")), At(0, 0, 0));
  b.AddEmitter("_jet1", body, Jet(), At(-3, 1.5f, -2));
  b.AddEmitter("_jet2", body, Jet(), At(-3, 1.5f, 2));
  // The work effects: two bright streams down onto the site.
  const ParticleParams plasma = SmokeParams({10, 0.3f, 30.0f, 0.6f, 0.2f, 0x60C0FF, 0.9f, 0.5f, 1.5f, 1.0f});
  // Both emitters take the same parameters and differ only in their side, z -2 and 2.
  b.AddEmitter("_plasma01", body, plasma, At(0, 0, -2));
  b.AddEmitter("_plasma02", body, plasma, At(0, 0, 2));
  // The last argument, 3.05, is just above the top of the body's box at y 3.
  AddLogoPlate(b, body, -2.5f, -2.5f, 2.5f, 2.5f, 3.05f);
  SampleModel model = FinishSampleModel(b, folder, "creator.ani", "creator_body", 230, 200, 60);
  // The plate's texture is appended by hand, after FinishSampleModel has returned the model's own
  // files.
  model.files.push_back(LogoPlateTexture(folder));
  return model;
}

GameFiles AircraftTemplateFiles() {
  // One table row per template; the model is held as a function pointer, so it is built only when
  // the loop below reaches its row.
  struct Row {
    SampleModel (*model)(std::string_view);
    const char* templateName;
    const char* className;
    std::vector<DefNodeText> commands;
    FootprintPicture footprint;
  };
  const FootprintPicture plane = RectFootprint(24, 3, 3, 20, 20, 16, true);
  const FootprintPicture ship = RectFootprint(32, 4, 0, 27, 31, 40, true);
  const Row rows[] = {
      {EidModel, kDemoEidTemplate, "UnitEID", ArmedUnitCommands("AirUnit", 400, 30, 60), plane},
      {ExterminatorModel, kDemoExterminatorTemplate, "UnitExterminator", ArmedUnitCommands("AirUnit", 400, 30, 60), plane},
      {GenomModel, kDemoGenomTemplate, "UnitGenom", ArmedUnitCommands("AirUnit", 400, 30, 60), plane},
      {GhostModel, kDemoGhostTemplate, "UnitGhost", ArmedUnitCommands("AirUnit", 400, 30, 60), plane},
      {SpiderModel, kDemoSpiderTemplate, "UnitSpider", UnitCommands("WaterUnit", 600, 0, 0, 60, 0), ship},
      {TitanModel, kDemoTitanTemplate, "UnitTitan", UnitCommands("WaterUnit", 1200, 0, 0, 120, 0), ship},
  };
  GameFiles files;
  for (const Row& row : rows) {
    GameFiles more = ModelTemplateFiles(row.model(std::string("data\\units\\") + row.templateName), row.className,
                                        row.commands, row.footprint);
    files.insert(files.end(), more.begin(), more.end());
  }
  return files;
}

}  // namespace kvz::datakit
