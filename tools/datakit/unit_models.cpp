// The land vehicles, the interception marker and the unit texts: see unit_models.h.
#include "datakit/unit_models.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datakit/def_writer.h"
#include "datakit/particle_writer.h"
#include "datakit/template_writer.h"
#include "datakit/text_writer.h"
#include "entities/unit_actions.h"

namespace kvz::datakit {
namespace {

using V = DefValue;

// The exhaust while the vehicle drives, and the darker burst of its engine's start.
ParticleParams UnitMoveSmoke() { return SmokeParams({}); }
// The figures are matched by position, so their order has to follow the parameter type of
// SmokeParams.
ParticleParams UnitStartSmoke() { return SmokeParams({12, 1.5f, 25.0f, 1.0f, 0.2f, 0x404040, 0.9f, 2.0f, 5.0f, 5.0f}); }

// What both vehicles have on the hull: the emitters at the rear and the aim point above it.
void AddHullNodes(ModelBuilder& b, int body) {
  // The guns point along +z, so z = -7 is the rear: one unit inside the tank's hull, which ends at
  // -8, and one unit behind the jeep's, which ends at -6.
  b.AddEmitter("_MoveSmoke01", body, UnitMoveSmoke(), TranslationMatrix(3, 3, -7));
  b.AddEmitter("_StartSmoke01", body, UnitStartSmoke(), TranslationMatrix(-3, 3, -7));
  b.AddEmpty("Target", body, TranslationMatrix(0, 3, 0));
}

// A barrel pointing along +z under `parent`, with the muzzle "_shot01" and on it the weapon
// mount "_smoke01".
void AddGun(ModelBuilder& b, int parent, const Matrix4& local, std::string_view texture) {
  // The barrel runs from z = 0 to 8 in its own space, and the muzzle below is set at 8, its mouth.
  // A change of length has to be made in both places.
  const int barrel = b.AddMesh("barrel", parent, BoxMesh({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 8}, SimpleMaterial(texture)),
                               local);
  const int muzzle = b.AddEmpty("_shot01", barrel, TranslationMatrix(0, 0, 8));
  b.AddEmitter("_smoke01", muzzle, SmokeParams({4, 0.5f, 10.0f, 0.8f, 0.2f, 0x707070, 0.6f, 0.5f, 2.0f, 2.0f}),
               TranslationMatrix(0, 0, 0));
}

// Starts from the commands of UnitCommands (range 220, no cargo space, cargo volume 40) and
// overwrites some of them in place, so the list keeps its order and gets no second command of the
// same keyword. The loop replaces but never adds: a figure whose keyword UnitCommands does not
// give would be dropped.
std::vector<DefNodeText> VehicleCommands(std::string_view unitType, int health, int attack) {
  std::vector<DefNodeText> commands = UnitCommands(unitType, health, attack, 220, 0, 40);
  // The movement figures replace those of a plain fighting unit.
  for (DefNodeText& command : commands) {
    if (command.keyword == "action_points") {
      command = DefCmd("action_points", {V::Float(kDemoVehicleActionPoints[0]), V::Float(kDemoVehicleActionPoints[1]),
                                         V::Float(kDemoVehicleActionPoints[2])});
    } else if (command.keyword == "energy_acc") {
      command = DefCmd("energy_acc", {V::Float(kDemoVehicleEnergy[0]), V::Float(0)});
    } else if (command.keyword == "energy_move") {
      command = DefCmd("energy_move", {V::Float(kDemoVehicleEnergy[1])});
    } else if (command.keyword == "energy_attack") {
      // Stored in tenths of the attack's energy.
      command = DefCmd("energy_attack", {V::Float(kDemoVehicleEnergy[2] * 10)});
    }
  }
  commands.push_back(DefCmd("movesnd_type", {V::Str("StartEndMix")}));
  commands.push_back(
      DefCmd("sound_movement", {V::Str("engine_start"), V::Str("engine_stop"), V::Str("engine_loop")}));
  return commands;
}

}  // namespace

SampleModel TurretTankModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  const int body = b.AddMesh("body", -1, BoxMesh({-6, 0, -8}, {6, 4, 8}, SimpleMaterial("panzer_body")),
                             TranslationMatrix(0, 0, 0));
  const int tower = b.AddMesh("tower", body, BoxMesh({-3.5f, 0, -3.5f}, {3.5f, 2.5f, 3.5f}, SimpleMaterial("panzer_tower")),
                              TranslationMatrix(0, 4, 0));
  AddGun(b, tower, TranslationMatrix(0, 1.2f, 3.5f), "panzer_tower");
  AddHullNodes(b, body);
  // The plate lies 0.05 above the hull's top at 4, so the two surfaces do not coincide, and ends
  // at z = -4, just behind the tower, which starts at -3.5.
  AddLogoPlate(b, body, -5, -7.5f, 5, -4, 4.05f);
  // The animation name is given twice, once for the template's "state" command and once for the
  // file itself; the two have to agree.
  SampleModel model{dir, "panzer.ani", b.Files(dir, "panzer.ani")};
  // The texture names have to be those given to SimpleMaterial above, or the meshes would name
  // pictures that are not in the folder.
  model.files.push_back(MaterialTexture(dir, "panzer_body", 94, 116, 54));
  model.files.push_back(MaterialTexture(dir, "panzer_tower", 78, 98, 44));
  model.files.push_back(LogoPlateTexture(dir));
  return model;
}

// Has no tower node: the gun hangs on the body itself and so turns only with the whole vehicle.
SampleModel FixedGunJeepModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  const int body = b.AddMesh("body", -1, BoxMesh({-4, 0, -6}, {4, 3, 6}, SimpleMaterial("jeep_body")),
                             TranslationMatrix(0, 0, 0));
  // The barrel is half a unit thick below its axis, so at height 3.5 it rests on the hull's top at
  // 3. Its muzzle comes to z = 2 + 8 = 10, four units before the hull's front.
  AddGun(b, body, TranslationMatrix(0, 3.5f, 2), "jeep_body");
  AddHullNodes(b, body);
  AddLogoPlate(b, body, -3.5f, -5.5f, 3.5f, -1.5f, 3.05f);
  SampleModel model{dir, "jeep.ani", b.Files(dir, "jeep.ani")};
  model.files.push_back(MaterialTexture(dir, "jeep_body", 168, 148, 100));
  model.files.push_back(LogoPlateTexture(dir));
  return model;
}

SampleModel CursorModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(kCursorFrames);
  // The pyramid's apex points down at the marked entity.
  const int arrow = b.AddMesh("arrow", -1, PyramidMesh({-3, 0, -3}, {3, 6, 3}, SimpleMaterial("cursor_arrow")),
                              RotationMatrix({1, 0, 0}, 3.14159265f, {0, 6, 0}));
  // The arrow rises and sinks once in 25 frames: the lift is 0 at frame 0, 2.4 at frames 12 and
  // 13, 0.2 at frame 24 and 0 again at frame 25. The movement closes without a jump when
  // kCursorFrames is a multiple of 25.
  for (int f = 0; f < kCursorFrames; ++f) {
    const float lift = static_cast<float>(f % 25) < 12.5f ? static_cast<float>(f % 25) * 0.2f
                                                           : static_cast<float>(25 - f % 25) * 0.2f;
    // A key holds the whole matrix, not a change to the node's first one, so the half turn has to
    // be repeated here or the pyramid would stand upright.
    b.SetKey(arrow, f, RotationMatrix({1, 0, 0}, 3.14159265f, {0, 6 + lift, 0}));
  }
  SampleModel model{dir, "cursor.ani", b.Files(dir, "cursor.ani")};
  model.files.push_back(MaterialTexture(dir, "cursor_arrow", 230, 40, 30));
  return model;
}

// Serves both the ship and the ferry. The folder goes into the path of each file, so the two
// templates get separate copies of the model and its textures.
SampleModel ShipModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  const int hull = b.AddMesh("hull", -1, BoxMesh({-5, 0, -14}, {5, 5, 14}, SimpleMaterial("ship_hull")),
                             TranslationMatrix(0, 0, 0));
  b.AddEmitter("_spume01", hull, SmokeParams({10, 0.8f, 12.0f, 0.6f, 0.2f, 0xF0F0FF, 0.7f, 1.0f, 3.0f, 3.0f}),
               TranslationMatrix(0, 1, 14));
  b.AddEmpty("Target", hull, TranslationMatrix(0, 6, 0));
  AddLogoPlate(b, hull, -4, -12, 4, -4, 5.05f);
  SampleModel model{dir, "ship.ani", b.Files(dir, "ship.ani")};
  model.files.push_back(MaterialTexture(dir, "ship_hull", 104, 120, 146));
  model.files.push_back(LogoPlateTexture(dir));
  return model;
}

SampleModel AircraftModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder b(1);
  const int fuselage = b.AddMesh("fuselage", -1, BoxMesh({-2, 0, -9}, {2, 3, 9}, SimpleMaterial("crux_body")),
                                 TranslationMatrix(0, 0, 0));
  // The wings pass through the fuselage as one box 20 units wide, sharing its texture.
  b.AddMesh("wings", fuselage, BoxMesh({-10, 1, -3}, {10, 1.5f, 3}, SimpleMaterial("crux_body")),
            TranslationMatrix(0, 0, 0));
  b.AddEmitter("_jet01", fuselage, SmokeParams({8, 0.4f, 20.0f, 0.5f, 0.2f, 0xFFC060, 0.8f, 0.6f, 2.0f, 2.0f}),
               TranslationMatrix(0, 1.5f, -9));
  b.AddEmitter("_land01", fuselage, SmokeParams({12, 1.2f, 15.0f, 1.0f, 0.2f, 0xA09070, 0.6f, 2.0f, 6.0f, 6.0f}),
               TranslationMatrix(0, 0, 0));
  b.AddEmpty("Target", fuselage, TranslationMatrix(0, 2, 0));
  // The fuselage stands above the wings and parts them, so each side gets its own plate, from 3 to
  // 9 units out and 0.05 above the wing's top at 1.5. The two node names differ to keep the plates
  // apart, while one logo texture serves both.
  AddLogoPlate(b, fuselage, -9, -2, -3, 2, 1.55f, "logo_wing_l");
  AddLogoPlate(b, fuselage, 3, -2, 9, 2, 1.55f, "logo_wing_r");
  SampleModel model{dir, "crux.ani", b.Files(dir, "crux.ani")};
  model.files.push_back(MaterialTexture(dir, "crux_body", 176, 182, 192));
  model.files.push_back(LogoPlateTexture(dir));
  return model;
}

SampleModel SoldierModel(std::string_view folder) {
  const std::string dir(folder);
  // Every animation moves the same body: it bobs through its frames.
  auto soldier = [](int frames, float bob) {
    // Each call builds the same nodes in the same order and varies just the frames and the bob.
    // The animations below are stored without node files and rely on those of the standing figure,
    // so a node added for one animation alone would have no file.
    ModelBuilder b(frames);
    const int body = b.AddMesh("body", -1, BoxMesh({-1, 0, -1}, {1, 5, 1}, SimpleMaterial("soldier_cloth")),
                               TranslationMatrix(0, 0, 0));
    b.AddEmpty("_shot", body, TranslationMatrix(0, 4, 1.5f));
    // The helmet in the owner's colour.
    AddLogoPlate(b, body, -1.3f, -1.3f, 1.3f, 1.3f, 5.05f);
    // The height climbs over five frames and then drops back: a bob of 0.1 gives 0, 0.1, 0.2, 0.3,
    // 0.4 and 0 again at frame 5. A negative bob, as in the death animation, sinks the body in the
    // same way.
    for (int f = 0; f < frames; ++f) b.SetKey(body, f, TranslationMatrix(0, bob * static_cast<float>(f % 5), 0));
    return b;
  };
  // The standing figure "soldier_base.ani" (the template's state "soldier_base" names it) with
  // the node files every animation shares, then the eight animations of the same nodes.
  SampleModel model{dir, "soldier_base.ani", soldier(1, 0.0f).Files(dir, "soldier_base.ani")};
  // Appends to model by reference, so it can be used only after the standing figure has been
  // built.
  auto add = [&](const std::string& name, int frames, float bob) {
    model.files.push_back(soldier(frames, bob).AnimationFile(dir, name));
  };
  // The three idle variants differ in their bob (0.02, 0.04 and 0.06); the three firing ones hold
  // the body still.
  for (int k = 1; k <= 3; ++k) {
    add("soldier_nude" + std::to_string(k) + ".ani", kSoldierLoopFrames, 0.02f * static_cast<float>(k));
    add("soldier_fire" + std::to_string(k) + ".ani", kSoldierFireFrames, 0.0f);
  }
  add("soldier_die.ani", kSoldierDeathFrames, -0.1f);
  add("soldier_run.ani", kSoldierLoopFrames, 0.1f);
  model.files.push_back(MaterialTexture(dir, "soldier_cloth", 160, 140, 96));
  model.files.push_back(LogoPlateTexture(dir));
  return model;
}

SampleModel EmplacementModel(std::string_view folder) {
  const std::string dir(folder);
  ModelBuilder standing(1);
  const int base = standing.AddMesh("base", -1, BoxMesh({-4, 0, -4}, {4, 4, 4}, SimpleMaterial("gun_base")),
                                    TranslationMatrix(0, 0, 0));
  standing.AddEmpty("_target", base, TranslationMatrix(0, 6, 0));
  // The gun's axis lies level with the top of the box, at 4, so the lower half of the barrel's
  // first three units is sunk into it.
  AddGun(standing, base, TranslationMatrix(0, 4, 1), "gun_base");
  SampleModel model{dir, "gun.ani", standing.Files(dir, "gun.ani")};
  // The build model rises out of the ground over its frames.
  ModelBuilder rising(kGunBuildFrames);
  // Starts lowered by the full height of the box, so that its top is level with the ground.
  const int part = rising.AddMesh("base", -1, BoxMesh({-4, 0, -4}, {4, 4, 4}, SimpleMaterial("gun_base")),
                                  TranslationMatrix(0, -4, 0));
  rising.AddEmpty("_target", part, TranslationMatrix(0, 6, 0));
  for (int f = 0; f < kGunBuildFrames; ++f) {
    // Dividing by the frame count less one makes the last frame reach exactly 0, the standing
    // height. The product is a float before the division, so no step is lost to whole numbers; the
    // count has to be above 1.
    rising.SetKey(part, f, TranslationMatrix(0, -4.0f + 4.0f * static_cast<float>(f) / (kGunBuildFrames - 1), 0));
  }
  // The same nodes as the standing model: only the animation is new.
  model.files.push_back(rising.AnimationFile(dir, "build"));
  model.files.push_back(MaterialTexture(dir, "gun_base", 110, 100, 90));
  return model;
}

// Gathers the files of the demo units and two harbour buildings in one flat list and writes
// nothing to disk. ModelTemplateFiles turns each model into a complete template folder, whose last
// path component becomes the type name; files it does not make, such as the dock pictures, the
// creation model and the sounds, are added by hand.
GameFiles UnitTemplateFiles() {
  GameFiles files;
  auto add = [&files](GameFiles more) { files.insert(files.end(), more.begin(), more.end()); };
  const std::string units = "data\\units\\";
  // The footprint covers columns 4 to 11 and rows 2 to 13 of a 16 x 16 grid, 8 by 12 cells, longer
  // along the driving direction. The value 48 stands for a height of 48 / 4 = 12.
  add(ModelTemplateFiles(TurretTankModel(units + kDemoTankTemplate), "UnitNashorn",
                         VehicleCommands("HeavyGroundUnit", 400, 60), RectFootprint(16, 4, 2, 11, 13, 48, true)));
  add(ModelTemplateFiles(FixedGunJeepModel(units + kDemoJeepTemplate), "UnitBuggy",
                         VehicleCommands("LightGroundUnit", 200, 35), RectFootprint(16, 5, 3, 10, 12, 32, true)));
  // A value of 0 leaves all 64 cells free, so the marker has a footprint picture but takes up no
  // ground. Its commands are written out here because it needs none of a fighting unit's.
  add(ModelTemplateFiles(CursorModel(std::string("data\\objects\\") + kCursorTemplate), "Explosion",
                         {DefCmd("unit_type", {V::Str("StaticUnit")}), DefCmd("state_points", {V::Float(1)})},
                         RectFootprint(8, 0, 0, 7, 7, 0, false)));
  add(ModelTemplateFiles(ShipModel(units + kDemoShipTemplate), "UnitSpider",
                         VehicleCommands("WaterUnit", 300, 50), RectFootprint(32, 12, 2, 19, 29, 40, true)));
  // The ferry: a ship with a hold for two tanks, small enough (60) for a harbour's hold, and
  // action points for the two steps a computer player's group sails in a turn.
  std::vector<DefNodeText> ferry = VehicleCommands("WaterUnit", 400, 20);
  // Has to run after VehicleCommands, which sets action points of its own and a cargo of 0 space
  // and 40 volume; both commands are replaced whole.
  for (DefNodeText& command : ferry) {
    if (command.keyword == "cargo") command = DefCmd("cargo", {V::Float(200), V::Float(60)});
    if (command.keyword == "action_points") command = DefCmd("action_points", {V::Float(1500), V::Float(2), V::Float(30)});
  }
  add(ModelTemplateFiles(ShipModel(units + kDemoFerryTemplate), "UnitAlligator", ferry,
                         RectFootprint(32, 12, 2, 19, 29, 40, true)));
  add(ModelTemplateFiles(AircraftModel(units + kDemoAircraftTemplate), "UnitCrux",
                         VehicleCommands("AirUnit", 250, 40), RectFootprint(24, 3, 3, 20, 20, 16, true)));
  // Built on UnitCommands directly, so the soldier keeps the plain movement figures and gets no
  // engine sounds. Its cargo volume of 1 compares with 40 for a vehicle.
  std::vector<DefNodeText> soldier = UnitCommands("LightGroundUnit", 60, 20, 150, 0, 1);
  soldier.push_back(DefCmd("step_frames", {V::Float(5), V::Float(15)}));
  add(ModelTemplateFiles(SoldierModel(units + kDemoSoldierTemplate), "UnitLightInfantry", soldier,
                         RectFootprint(4, 1, 1, 2, 2, 24, true)));
  add(ModelTemplateFiles(EmplacementModel(units + kDemoGunTemplate), "UnitIonstar",
                         UnitCommands("StaticUnit", 300, 50, 250, 0, 0), RectFootprint(12, 2, 2, 9, 9, 32, true)));
  // The harbour and the shipyard: a quay of land with the water of a dock before it, whose
  // picture is "proj2.tga". The shipyard's quay has two buoys on the dock and the point
  // "Center" in its water where ships are launched; while it builds a Wrecker it shows the ship
  // rising out of the dock over the 25 frames of "create\A_Shipyard_wrecker.ani".
  const std::string buildings = "data\\buildings\\";
  for (const auto& [name, className] : {std::pair{kDemoHarbourTemplate, "BHarbor"}, {kDemoShipyardTemplate, "BShipyard"}}) {
    const std::string folder = buildings + name;
    // Comparing through a string_view compares the characters; two plain char pointers would be
    // compared by address.
    const bool shipyard = std::string_view(className) == "BShipyard";
    // Used for the standing quay and again for the creation animation, so that both show the same
    // quay and buoys. The base has to stay the first node added, because the creation model names
    // it by its index.
    auto quayModel = [shipyard](int frames) {
      ModelBuilder quay(frames);
      const int base =
          quay.AddMesh("base", -1, BoxMesh({-24, 0, -24}, {24, 6, 0}, SimpleMaterial("quay")), TranslationMatrix(0, 0, 0));
      if (shipyard) {
        // The quay's box fills z from -24 to 0, which leaves 0 to 24 as water; z = 12 is the
        // middle of it.
        quay.AddEmpty("Center", base, TranslationMatrix(0, 0, 12));
        const int buoys = quay.AddEmpty("bojkynebojtesa", base, TranslationMatrix(0, 0, 0));
        // (placed by their meshes: the waves replace the buoys' own matrices)
        quay.AddMesh("buoy1", buoys, BoxMesh({-21, 0, 21}, {-19, 2, 23}, SimpleMaterial("quay")), TranslationMatrix(0, 0, 0));
        quay.AddMesh("buoy2", buoys, BoxMesh({19, 0, 21}, {21, 2, 23}, SimpleMaterial("quay")), TranslationMatrix(0, 0, 0));
      }
      return quay;
    };
    SampleModel model{folder, "quay.ani", quayModel(1).Files(folder, "quay.ani")};
    if (shipyard) {
      constexpr int kCreationFrames = 25;
      ModelBuilder creation = quayModel(kCreationFrames);
      // Parent 0 is the quay's base, the first node quayModel adds. The hull starts 4 units down,
      // its own height, at z = 12, the place of "Center".
      const int hull = creation.AddMesh("hull", 0, BoxMesh({-6, 0, -3}, {6, 4, 3}, SimpleMaterial("quay")),
                                        TranslationMatrix(0, -4, 12));
      for (int f = 0; f < kCreationFrames; ++f) {
        // Rises evenly to the water's level: -4 at frame 0, -2 at frame 12 and 0 at frame 24. The
        // z of 12 is repeated because the key replaces the whole matrix.
        creation.SetKey(hull, f, TranslationMatrix(0, -4.0f + 4.0f * static_cast<float>(f) / (kCreationFrames - 1), 12));
      }
      // These go straight into the result, not into model.files, as a second model in the
      // subfolder "create" with node files of its own. It gets its own copy of the quay texture
      // there too.
      for (GameFile& file : creation.Files(folder + "\\create", "A_Shipyard_wrecker.ani")) files.push_back(std::move(file));
      files.push_back(MaterialTexture(folder + "\\create", "quay", 140, 130, 120));
    }
    model.files.push_back(MaterialTexture(folder, "quay", 140, 130, 120));
    // The land picture covers rows 0 to 23 over the full width, and the dock picture below it
    // covers rows 24 to 47 in columns 16 to 31, so the two share no cell. Their heights are 60 / 4
    // = 15 and 8 / 4 = 2.
    add(ModelTemplateFiles(model, className, BuildingCommands(800), RectFootprint(48, 0, 0, 47, 23, 60, true)));
    files.push_back({folder + "\\proj2.tga", FootprintFile(RectFootprint(48, 16, 24, 31, 47, 8, true))});
  }
  // Added once after the templates, since all the vehicles, ships and aircraft name the same three
  // sounds.
  for (const char* sound : {"engine_start", "engine_stop", "engine_loop"}) {
    files.push_back({"data\\sounds\\u_movement\\" + std::string(sound) + ".wav", SilentWaveFile()});
  }
  return files;
}

// Builds the file in memory for the caller to store. Action texts are keyed by the name
// UnitActionName gives for the id, so a renamed action takes its texts along; the war_ messages
// have their keys written out.
GameFile UnitTextFile() {
  // The English names of the unit actions, with a line of help each.
  struct ActionText {
    int32_t id;
    const char* name;
    const char* help;
  };
  static constexpr ActionText kTexts[] = {
      {kActionMove, "Move", "Click a place in the move range to drive there."},
      {kActionAttack, "Attack", "Click an enemy within range to fire at it."},
      {kActionRecharge, "Recharge", "Refills the unit's own energy."},
      {kActionGetIn, "Get in", "Click a transport in reach to board it."},
      {kActionService, "Service", "Repairs, recharges or upgrades the unit clicked next."},
      {kActionRepair, "Repair", "Repairs the unit clicked next."},
      {kActionUpgrade, "Upgrade", "Upgrades the unit clicked next."},
      {kActionRechargeTarget, "Recharge target", "Recharges the unit clicked next."},
      {kActionTransform, "Transform", "Deploys the unit as the structure it carries."},
      {kActionTakeScrap, "Take scrap", "Collects the scrap heap clicked next."},
      {kActionLand, "Land", "Lands the aircraft here."},
      {kActionTakeOff, "Take off", "The aircraft takes off."},
      {kActionSubmerge, "Submerge", "The submarine dives."},
      {kActionEmerge, "Emerge", "The submarine surfaces."},
      {kActionAimTarget, "Select", "Selects the unit."},
      {kActionSendAllOut, "Send all out", "Every carried unit leaves the transport."},
  };
  // Made with the default line end, so the file has CRLF ends.
  TextFileWriter texts;
  for (const ActionText& t : kTexts) {
    // Each row gives two entries, the name under the action's key and the help under the same key
    // with "hl" before it: 16 rows make 32 entries.
    const std::string key = UnitActionName(t.id);
    texts.Add(key, t.name).Add("hl" + key, t.help);
  }
  texts.Add("war_enemyinterc", "Enemy contact: the move was cut short");
  texts.Add("war_noenergyinhq", "No energy left in the headquarters");
  texts.Add("war_noapleft", "No action points left");
  texts.Add("war_noerpnearby", "No energy relay point nearby");
  // Why a unit cannot attack the enemy under the pointer (its tooltip) or clicked.
  texts.Add("war_atk_unseen", "Cannot attack: not in sight");
  texts.Add("war_atk_nodamage", "Cannot attack: its weapons cannot harm this target");
  texts.Add("war_atk_range", "Cannot attack: out of range");
  texts.Add("war_atk_arc", "Cannot attack: it cannot turn towards the target here");
  texts.Add("war_atk_ap", "Cannot attack: not enough action points");
  texts.Add("war_atk_energy", "Cannot attack: not enough energy");
  texts.Add("war_atk_blocked", "Cannot attack: no line of fire");
  texts.Add("war_atk_landed", "Cannot attack: an aircraft fires only in the air");
  texts.Add("war_atk_none", "Cannot attack this");
  return {"data\\texts\\units.eng", texts.str()};
}

}  // namespace kvz::datakit
