// The combat classes' models and templates: see warship_models.h.
#include "datakit/warship_models.h"

#include <string>
#include <vector>

#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "render/particle.h"
#include "render/particle_params.h"

namespace kvz::datakit {
namespace {

// Builds simple box models for nine combat classes and wraps them into unit templates. Each model
// function creates its nodes from the root down, because adding a node returns the index its
// children name as their parent, and then hands the builder to FinishSampleModel. Shared hulls,
// turrets and emitter settings come from the helpers at the top. WarshipTemplateFiles goes through
// a table that pairs each model function with its template name, class, unit type and footprint,
// and gathers the resulting files in one list.
Matrix4 At(float x, float y, float z) { return TranslationMatrix(x, y, z); }

ParticleParams Spray() { return SmokeParams({10, 0.3f, 8.0f, 1.0f, 0.3f, 0xE0F0FF, 0.7f, 1.0f, 3.0f, 1.5f}); }
ParticleParams Smoke() { return SmokeParams({12, 0.5f, 20.0f, 1.5f, 0.3f, 0xA0A0A0, 0.8f, 1.0f, 4.0f, 2.0f}); }

// A ground vehicle's hull and aim point, and its turret "tower" with the muzzle "_shot01" on it.
struct Vehicle {
  // Both are node indices of the builder that made them and mean nothing to another builder.
  int hull;
  int tower;
};
// Pass false for muzzle when the class hangs "_shot01" on a node of its own, as SnakeModel does;
// otherwise the model would hold two nodes of that name.
Vehicle VehicleBody(ModelBuilder& b, const char* material, bool muzzle = true) {
  Vehicle v;
  // The parent -1 makes this node the root. Its box ends at y 4, the height at which the turret
  // and the aim point are placed.
  v.hull = b.AddMesh("body", -1, BoxMesh({-6, 0, -8}, {6, 4, 8}, SimpleMaterial(material)), At(0, 0, 0));
  b.AddEmpty("Target", v.hull, At(0, 4, 0));
  v.tower = b.AddMesh("tower", v.hull, BoxMesh({-3, 0, -3}, {3, 2, 3}, SimpleMaterial(material)), At(0, 4, 0));
  // Positions are relative to the parent, so the muzzle turns with the turret; at rest it lies at
  // (9, 5, 0) of the hull.
  if (muzzle) b.AddEmpty("_shot01", v.tower, At(9, 1, 0));
  return v;
}

// A ship's hull along x with its aim point.
int Hull(ModelBuilder& b, const char* material) {
  // The deck is at y 6, and the ships place their towers at that height. Changing the box means
  // moving them as well.
  const int hull = b.AddMesh("hull", -1, BoxMesh({-20, 0, -6}, {20, 6, 6}, SimpleMaterial(material)), At(0, 0, 0));
  b.AddEmpty("Target", hull, At(0, 5, 0));
  return hull;
}

}  // namespace

SampleModel VultureModel(std::string_view folder) {
  ModelBuilder b(1);
  // The returned indices aren't needed, as this class adds nothing to the common body.
  VehicleBody(b, "vulture_hull");
  return FinishSampleModel(b, folder, "vulture.ani", "vulture_hull", 90, 100, 80);
}

SampleModel TrogosModel(std::string_view folder) {
  ModelBuilder b(1);
  const Vehicle v = VehicleBody(b, "trogos_hull");
  // The rotor stands on the turret's top at y 2. The four arms below are children of the turret
  // and not of the rotor, so turning the rotor alone doesn't carry them along.
  b.AddMesh("ROTOR", v.tower, BoxMesh({-1, 0, -1}, {1, 3, 1}, SimpleMaterial("trogos_hull")), At(0, 2, 0));
  // The arms point out along +x, -z, -x and +z; each carries its beam end at its tip.
  const float arms[4][2] = {{4, 0}, {0, -4}, {-4, 0}, {0, 4}};
  for (int i = 0; i < 4; ++i) {
    const int arm = b.AddEmpty(NumberedName("KATODA_%d", i + 1), v.tower, At(arms[i][0], 2, arms[i][1]));
    // The offset is relative to the arm: _minus01 lies (2, 1, 0) from KATODA_1 at (4, 2, 0), so at
    // (6, 3, 0) of the turret.
    b.AddEmpty(NumberedName("_minus%02d", i + 1), arm, At(arms[i][0] / 2, 1, arms[i][1] / 2));
  }
  return FinishSampleModel(b, folder, "trogos.ani", "trogos_hull", 100, 90, 110);
}

SampleModel WreckerModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = Hull(b, "wrecker_hull");
  const int front = b.AddMesh("TOWER_1", hull, BoxMesh({-3, 0, -3}, {3, 3, 3}, SimpleMaterial("wrecker_hull")),
                              At(12, 6, 0));
  const int rear = b.AddMesh("TOWER_2", hull, BoxMesh({-3, 0, -3}, {3, 3, 3}, SimpleMaterial("wrecker_hull")),
                             At(-12, 6, 0));
  // The muzzles are numbered through both towers, 01 to 03 in front at z -1, 0 and 1, then 04 and
  // 05 at the rear. The rear ones lie towards -x, since that tower faces astern.
  for (int n = 1; n <= 3; ++n) b.AddEmpty(NumberedName("_shot%02d_tower1", n), front, At(7, 2, static_cast<float>(n - 2)));
  for (int n = 4; n <= 5; ++n) b.AddEmpty(NumberedName("_shot%02d_tower2", n), rear, At(-7, 2, n == 4 ? -0.5f : 0.5f));
  b.AddEmpty("RADAR", hull, At(0, 12, 0));
  // Torpedo tubes: 01 04 05 08 on one side, 13 16 17 19 on the other, 25 and 26 at the ends.
  const int tubes[] = {1, 4, 5, 8, 13, 16, 17, 19, 25, 26};
  for (int n : tubes) {
    // The remainder spreads the tubes along the side: 1, 4, 5 and 8 give x -6, 3, 6 and -9, and
    // 13, 16, 17 and 19 give 6, -9, -6 and 0. Numbers 25 and 26 skip the formula and sit at the
    // hull's two ends.
    const float x = n == 25 ? 20.0f : n == 26 ? -20.0f : static_cast<float>(n % 8) * 3.0f - 9.0f;
    const float z = n < 10 ? -6.0f : n < 20 ? 6.0f : 0.0f;
    b.AddEmpty(NumberedName("_respawn_%02d_torpedo", n), hull, At(x, 1, z));
  }
  const struct {
    const char* name;
    float x, z;
  } spray[] = {{"_spume01", 20, 0},    {"_spume_r03", -8, 6}, {"_spume_l02", 2, -6}, {"_spume_l01", 12, -6},
               {"_spume_l03", -8, -6}, {"_spume_r02", 2, 6},  {"_spume_r01", 12, 6}};
  // The emitters sit at y 0, the hull's bottom edge, with _spume01 at the bow and three more along
  // each side at z 6 and -6.
  for (const auto& p : spray) b.AddEmitter(p.name, hull, Spray(), At(p.x, 0, p.z));
  for (const char* death : {"_death01", "_death03", "_death02_explo"}) b.AddEmpty(death, hull, At(0, 6, 0));
  return FinishSampleModel(b, folder, "wrecker.ani", "wrecker_hull", 120, 120, 130);
}

SampleModel OrcaModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = Hull(b, "orca_hull");
  // Two rocket launchers on the deck, their muzzles above water (01, 02) and below it (04, 03),
  // and the torpedo tubes 05 and 06 at the bow.
  for (int n = 1; n <= 2; ++n) {
    const float z = n == 1 ? -2.0f : 2.0f;
    // The launcher's number is added as a second part of the name, so n = 1 gives
    // "_respawn_01_rocket1".
    b.AddEmpty(NumberedName("_respawn_%02d_rocket", n) + std::to_string(n), hull, At(4, 6, z));
    b.AddEmpty(NumberedName("_shot%02d_rocket", n) + std::to_string(n), hull, At(4, 7, z));
    // The lower muzzles count backwards: launcher 1 has 01 above and 04 below, launcher 2 has 02
    // above and 03 below. Both muzzles of a launcher share its z.
    b.AddEmpty(NumberedName("_shot%02d_rocket", 5 - n) + std::to_string(n), hull, At(4, 1, z));
  }
  b.AddEmpty("_respawn_05_torpedo", hull, At(18, 1, -2));
  b.AddEmpty("_shot05_torpedo", hull, At(20, 1, -2));
  b.AddEmpty("_respawn_06_torpedo", hull, At(18, 1, 2));
  b.AddEmpty("_shot06_torpedo", hull, At(20, 1, 2));
  return FinishSampleModel(b, folder, "orca.ani", "orca_hull", 80, 90, 110);
}

SampleModel ZenitModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = Hull(b, "zenit_hull");
  const float towers[4] = {14, 7, -7, -14};
  for (int t = 0; t < 4; ++t) {
    const int tower = b.AddMesh(NumberedName("TOWER_%d", t + 1), hull,
                                BoxMesh({-2, 0, -2}, {2, 2, 2}, SimpleMaterial("zenit_hull")), At(towers[t], 6, 0));
    // The two towers at positive x point their muzzles forward and the two at negative x point
    // them backward.
    const float ahead = t < 2 ? 5.0f : -5.0f;
    for (int k = 0; k < 3; ++k) {
      // Three muzzles per tower are numbered in one run: t = 2 and k = 1 give 8, the middle muzzle
      // of TOWER_3. The last is 12, so the rockets below go on from 13.
      const int n = 3 * t + k + 1;
      b.AddEmpty(NumberedName("_shot%02d_tower_", n) + std::to_string(t + 1), tower, At(ahead, 1, static_cast<float>(k - 1)));
    }
  }
  for (int n = 13; n <= 16; ++n) {
    // Odd numbers go to z -4 and even ones to 4, the first pair at x 2 and the second at -2, so 13
    // stands at (2, -4) and 16 at (-2, 4). The muzzle, reload point and smoke of a number share
    // that spot at different heights.
    const float z = n % 2 == 0 ? 4.0f : -4.0f;
    const float x = n <= 14 ? 2.0f : -2.0f;
    b.AddEmpty(NumberedName("_shot%02d_rocket", n), hull, At(x, 7, z));
    b.AddEmpty(NumberedName("_respawn_%02d", n), hull, At(x, 8, z));
    b.AddEmitter(NumberedName("_normal_smoke%02d", n), hull, Smoke(), At(x, 6, z));
  }
  for (const char* death : {"_death01", "_death05", "_death02", "_death04", "_death03_explo"}) {
    b.AddEmpty(death, hull, At(0, 6, 0));
  }
  return FinishSampleModel(b, folder, "zenit.ani", "zenit_hull", 110, 115, 125);
}

SampleModel SamuraiModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = b.AddMesh("body", -1, BoxMesh({-7, 0, -9}, {7, 4, 9}, SimpleMaterial("samurai_hull")), At(0, 0, 0));
  b.AddEmpty("Target", hull, At(0, 4, 0));
  // One node serves as the base's "tower" and the class's "TOWER" (names compare without case).
  const int tower = b.AddMesh("TOWER", hull, BoxMesh({-4, 0, -4}, {4, 2, 4}, SimpleMaterial("samurai_hull")), At(0, 4, 0));
  // The gun and the launcher are separate nodes under the turret, so each can move by itself while
  // both follow the turret's turning.
  const int gatling = b.AddEmpty("BIG_GATLING", tower, At(4, 1, -2));
  b.AddEmpty("_shot01_biggatling", gatling, At(6, 0, 0));
  const int launcher = b.AddEmpty("LAUNCHER", tower, At(-1, 2, 2));
  // The rockets start at 03, because 01 belongs to the gatling. Their z of -1 to 2 is relative to
  // the launcher at z 2, so they lie at 1 to 4 of the turret, each reload point one unit behind
  // its muzzle.
  for (int n = 3; n <= 6; ++n) {
    b.AddEmpty(NumberedName("_shot%02d_rocket", n), launcher, At(2, 0.5f, static_cast<float>(n - 4)));
    b.AddEmpty(NumberedName("_respawn_%02d_rocket", n), launcher, At(1, 0.5f, static_cast<float>(n - 4)));
  }
  b.AddEmitter("_normal_smoke02", launcher, Smoke(), At(-1, 0, -1));
  b.AddEmitter("_normal_smoke03", launcher, Smoke(), At(-1, 0, 1));
  return FinishSampleModel(b, folder, "samurai.ani", "samurai_hull", 95, 105, 85);
}

SampleModel SnakeModel(std::string_view folder) {
  ModelBuilder b(1);
  const Vehicle v = VehicleBody(b, "snake_hull", false);
  // The muzzle ends up at (9, 1, 0) of the turret, the same place as in the common body, but as a
  // child of CANNON it follows that node's movement too.
  const int cannon = b.AddEmpty("CANNON", v.tower, At(0, 1, 0));
  b.AddEmpty("_shot01", cannon, At(9, 0, 0));
  return FinishSampleModel(b, folder, "snake.ani", "snake_hull", 85, 95, 75);
}

SampleModel VulkanumModel(std::string_view folder) {
  ModelBuilder b(1);
  const int hull = b.AddMesh("body", -1, BoxMesh({-6, 0, -8}, {6, 4, 8}, SimpleMaterial("vulkanum_hull")), At(0, 0, 0));
  b.AddEmpty("Target", hull, At(0, 4, 0));
  const int tower = b.AddMesh("TOWER", hull, BoxMesh({-3, 0, -3}, {3, 2, 3}, SimpleMaterial("vulkanum_hull")), At(0, 4, 0));
  // The nodes form a chain from TOWER through ENGINE and CANNON to the muzzle, whose offsets add
  // up to x 2 + 1 + 8 = 11 on the turret. Moving ENGINE therefore moves the cannon and its muzzle,
  // while _shell01 hangs on the turret and stays.
  const int engine = b.AddEmpty("ENGINE", tower, At(2, 1, 0));
  const int cannon = b.AddEmpty("CANNON", engine, At(1, 0, 0));
  b.AddEmpty("_shot01", cannon, At(8, 0, 0));
  b.AddEmitter("_shell01", tower, Smoke(), At(0, 1, 3));
  return FinishSampleModel(b, folder, "vulkanum.ani", "vulkanum_hull", 110, 95, 80);
}

SampleModel SkullModel(std::string_view folder) {
  ModelBuilder b(1);
  const int base = b.AddMesh("base", -1, BoxMesh({-5, 0, -5}, {5, 3, 5}, SimpleMaterial("skull_base")), At(0, 0, 0));
  b.AddEmpty("Target", base, At(0, 4, 0));
  b.AddEmitter("_target", base, Smoke(), At(0, 8, 0));
  const int turret = b.AddMesh("TURRET", base, BoxMesh({-3, 0, -3}, {3, 2, 3}, SimpleMaterial("skull_base")), At(0, 3, 0));
  // Both muzzles and the four smoke emitters hang on CANNONS and move with it, while the shell
  // emitters stay with the turret. The smoke emitters lie at z -1.5, -0.5, 0.5 and 1.5, around the
  // muzzles at -1 and 1.
  const int cannons = b.AddEmpty("CANNONS", turret, At(2, 1, 0));
  b.AddEmpty("_shot01", cannons, At(7, 0, -1));
  b.AddEmpty("_shot02", cannons, At(7, 0, 1));
  b.AddEmitter("_shell01", turret, Smoke(), At(0, 1, -3));
  b.AddEmitter("_shell02", turret, Smoke(), At(0, 1, 3));
  for (int n = 1; n <= 4; ++n) b.AddEmitter(NumberedName("_smokepost%02d", n), cannons, Smoke(), At(7, 0, static_cast<float>(n) - 2.5f));
  // The model is kept in a variable because a second animation file is still to be added to its
  // list, in the same folder.
  SampleModel model = FinishSampleModel(b, folder, "skull.ani", "skull_base", 100, 100, 100);
  // An emplacement: its build model, the gun rising out of the ground.
  model.files.push_back(b.Rising(50, 3.0f).AnimationFile(model.folder, "build"));
  return model;
}

GameFiles WarshipTemplateFiles() {
  // The land classes stand on a 16-cell hull, the ships on one 40 high, the emplacement on 12.
  struct Row {
    // A pointer to the model function, so filling the table builds nothing; the loop below calls
    // it with the template's folder.
    SampleModel (*model)(std::string_view);
    const char* templateName;
    const char* className;
    const char* unitType;
    FootprintPicture footprint;
  };
  const FootprintPicture land = RectFootprint(16, 4, 0, 11, 15, 12, true);
  const FootprintPicture ship = RectFootprint(16, 4, 0, 11, 15, 40, true);
  const Row rows[] = {
      {VultureModel, kDemoVultureTemplate, "UnitVulture", "HeavyGroundUnit", land},
      {TrogosModel, kDemoTrogosTemplate, "UnitTrogos", "HeavyGroundUnit", land},
      {WreckerModel, kDemoWreckerTemplate, "UnitWrecker", "WaterUnit", ship},
      {ZenitModel, kDemoZenitTemplate, "UnitZenit", "WaterUnit", ship},
      {SamuraiModel, kDemoSamuraiTemplate, "UnitSamurai", "HeavyGroundUnit", land},
      {SnakeModel, kDemoSnakeTemplate, "UnitSnake", "HeavyGroundUnit", land},
      {VulkanumModel, kDemoVulkanumTemplate, "UnitVulkanum", "HeavyGroundUnit", land},
      {SkullModel, kDemoSkullTemplate, "UnitSkull", "StaticUnit", RectFootprint(12, 2, 2, 9, 9, 32, true)},
      {OrcaModel, kDemoOrcaTemplate, "UnitOrca", "DeepWaterUnit", ship},
  };
  GameFiles files;
  for (const Row& row : rows) {
    // The folder string is a temporary passed as a view. It lives until the end of this whole
    // statement, so a model function may read the view while it runs but must copy what it keeps.
    GameFiles more = ModelTemplateFiles(row.model(std::string("data\\units\\") + row.templateName), row.className,
                                        ArmedUnitCommands(row.unitType, 500, 40, 60), row.footprint);
    // The files are appended row by row, so the table's order is also the order of the returned
    // list.
    files.insert(files.end(), more.begin(), more.end());
  }
  return files;
}

}  // namespace kvz::datakit
