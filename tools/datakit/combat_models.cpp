// Scrap heaps, the smoking tank and the infantry man: see combat_models.h.
#include "datakit/combat_models.h"

#include <string>
#include <vector>

#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "render/particle.h"
#include "render/particle_params.h"

namespace kvz::datakit {
namespace {

// The dark smoke of a hit tank.
ParticleParams TankSmoke() { return SmokeParams({8, 2.0f, 10.0f, 2.0f, 0.5f, 0x303030, 0.8f, 2.0f, 6.0f, 4.0f}); }

}  // namespace

// The box spans half the side each way about the origin and rises from 0 to 3, so side 24 gives x
// and z from -12 to 12. The half is taken in float, so an odd side keeps its half unit.
SampleModel ScrapHeapModel(std::string_view folder, int side) {
  const std::string dir(folder);
  const float h = static_cast<float>(side) / 2.0f;
  ModelBuilder b(1);
  b.AddMesh("heap", -1, BoxMesh({-h, 0, -h}, {h, 3, h}, SimpleMaterial("scrap_heap")), TranslationMatrix(0, 0, 0));
  SampleModel model{dir, "heap.ani", b.Files(dir, "heap.ani")};
  // The texture carries the same name as the material given to the box above; change both
  // together.
  model.files.push_back(MaterialTexture(dir, "scrap_heap", 110, 90, 70));
  return model;
}

SampleModel SmokingTankModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  // AddMesh returns the node's index, which the aim point and both emitters take as their parent;
  // -1 stands where a mesh has no parent. The hull therefore has to be added first.
  const int hull = b.AddMesh("hull", -1, BoxMesh({-6, 0, -8}, {6, 5, 8}, SimpleMaterial("smoker_hull")),
                             TranslationMatrix(0, 0, 0));
  b.AddEmpty("Target", hull, TranslationMatrix(0, 4, 0));
  b.AddEmitter("_smoke01", hull, TankSmoke(), TranslationMatrix(-3, 5, -4));
  b.AddEmitter("_smoke02", hull, TankSmoke(), TranslationMatrix(3, 5, 2));
  SampleModel model{dir, "smoker.ani", b.Files(dir, "smoker.ani")};
  model.files.push_back(MaterialTexture(dir, "smoker_hull", 80, 95, 60));
  return model;
}

SampleModel TrooperModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(kTrooperFrames);
  const int body = b.AddMesh("body", -1, BoxMesh({-1, 0, -1}, {1, 4, 1}, SimpleMaterial("trooper_body")),
                             TranslationMatrix(0, 0, 0));
  // Each half of the 26 frames is one bob: frames 0-5 are low and 6-12 raised by 0.3, then 13-18
  // low and 19-25 raised again.
  for (int f = 0; f < kTrooperFrames; ++f) {
    b.SetKey(body, f, TranslationMatrix(0, (f % 13) < 6 ? 0.0f : 0.3f, 0));
  }
  b.AddEmpty("Target", body, TranslationMatrix(0, 3, 0));
  SampleModel model{dir, "run.ani", b.Files(dir, "run.ani")};
  model.files.push_back(MaterialTexture(dir, "trooper_body", 60, 80, 50));
  AddInfantryAnimations(model, b, "run");
  return model;
}

// Two name prefixes times three sizes times three variants, less the one skipped, make 17 heaps;
// the tank and the infantry man follow.
GameFiles CombatTemplateFiles() {
  GameFiles files;
  auto add = [&files](GameFiles more) { files.insert(files.end(), more.begin(), more.end()); };
  // Sizes count from 1 but the table from 0, hence n - 1: size 2 reads entry 1, a side of 24. The
  // variant v changes only the name.
  for (int n = 1; n <= 3; ++n) {
    const int side = kScrapFootprints[n - 1];
    for (int v = 1; v <= 3; ++v) {
      const std::string suffix = std::to_string(n) + "_" + std::to_string(v);
      for (const std::string& name : {"scrap" + suffix, "bscrap" + suffix}) {
        // The test is on the whole name, so "bscrap1_1" is still written.
        if (name == "scrap1_1") continue;
        const std::vector<DefNodeText> commands = {DefCmd("unit_type", {DefValue::Str("StaticUnit")}),
                                                   DefCmd("state_points", {DefValue::Float(100)})};
        add(ModelTemplateFiles(ScrapHeapModel("data\\units\\" + name, side), "UnitScrap", commands,
                          RectFootprint(side, 0, 0, side - 1, side - 1, 8, true)));
      }
    }
  }
  add(ModelTemplateFiles(SmokingTankModel(), "UnitNashorn", UnitCommands("HeavyGroundUnit", 300, 40, 200, 0, 100),
                    RectFootprint(16, 4, 2, 11, 13, 48, true)));
  // The list is kept in a local so that one more command can be added to the common ones. Counted
  // from zero as in TrooperModel, frames 5 and 18 are the last low frames of its two bobs.
  std::vector<DefNodeText> trooper = UnitCommands("LightGroundUnit", 60, 12, 120, 0, 10);
  trooper.push_back(DefCmd("step_frames", {DefValue::Float(5), DefValue::Float(18)}));
  add(ModelTemplateFiles(TrooperModel(), "UnitLightInfantry", trooper, RectFootprint(8, 3, 3, 4, 4, 24, true)));
  return files;
}

}  // namespace kvz::datakit
