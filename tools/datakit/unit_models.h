// Models, templates and texts of the land units: a turret tank and a fixed-gun jeep whose models
// carry the nodes the unit framework looks up ("body", "tower", the movement smoke emitters
// "_MoveSmoke01" and "_StartSmoke01", the weapon mount "_smoke01", the muzzle "_shot01" and the
// aim point "Target"), the "Cursor" object that marks an enemy which cut a move short, the
// movement sounds, and the texts of the unit actions, the send-all-out icon and the
// interception message.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The template names (the folders' last components) and their parameters.
inline constexpr const char* kDemoTankTemplate = "DemoPanzer";  // UnitNashorn, a turret vehicle
inline constexpr const char* kDemoJeepTemplate = "DemoJeep";    // UnitBuggy, a fixed gun
inline constexpr const char* kCursorTemplate = "Cursor";        // the interception marker
inline constexpr const char* kDemoShipTemplate = "DemoShip";        // UnitSpider, a ship
inline constexpr const char* kDemoSoldierTemplate = "DemoSoldier";  // UnitLightInfantry
inline constexpr const char* kDemoGunTemplate = "DemoGun";          // UnitIonstar, an emplacement
inline constexpr const char* kDemoHarbourTemplate = "DemoHarbour";  // BHarbor
inline constexpr const char* kDemoShipyardTemplate = "DemoShipyard";  // BShipyard
inline constexpr const char* kDemoAircraftTemplate = "DemoCrux";      // UnitCrux, an aircraft
inline constexpr const char* kDemoFerryTemplate = "DemoFerry";        // UnitAlligator, a transport ship
// Frames of the soldier's animations: the idle loops and the run, the firing poses, the death.
inline constexpr int kSoldierLoopFrames = 20;
inline constexpr int kSoldierFireFrames = 10;
inline constexpr int kSoldierDeathFrames = 50;
// Frames of the emplacement's build animation (two seconds).
inline constexpr int kGunBuildFrames = 50;
// Action points (maximum, per move step, per attack) and energy (maximum, per move step, per
// attack) of both vehicles.
inline constexpr int kDemoVehicleActionPoints[3] = {100, 2, 30};
inline constexpr int kDemoVehicleEnergy[3] = {1000, 2, 100};
// Frames of the marker's animation at 25 a second: it shows for three seconds.
inline constexpr int kCursorFrames = 75;

// A tank: "body" with the exhaust "_MoveSmoke01", the start burst "_StartSmoke01" and the aim
// point "Target"; on it the turret "tower" with the barrel, whose muzzle "_shot01" carries the
// weapon mount "_smoke01".
SampleModel TurretTankModel(std::string_view folder);
// A jeep: "body" with the gun fixed in it, the same emitters, muzzle, mount and aim point, and
// no "tower".
SampleModel FixedGunJeepModel(std::string_view folder);
// The marker: an arrow pointing down that bobs through kCursorFrames frames.
SampleModel CursorModel(std::string_view folder);

// A ship: a "hull" with the bow spray emitter "_spume01" and the aim point "Target".
SampleModel ShipModel(std::string_view folder);
// An aircraft: a "fuselage" with the jet emitter "_jet01" under its tail, the landing-dust
// emitter "_land01" under its belly and the aim point "Target".
SampleModel AircraftModel(std::string_view folder);
// A soldier: the default model "soldier_base.ani" and beside it its eight animations
// "soldier_nude1..3.ani", "soldier_fire1..3.ani", "soldier_die.ani" and "soldier_run.ani".
SampleModel SoldierModel(std::string_view folder);
// An emplacement: the standing gun with the beam node "_target", and the 50-frame "build" model
// of it rising out of the ground.
SampleModel EmplacementModel(std::string_view folder);

// The template folders: the tank at "data\units\DemoPanzer", the jeep at "data\units\DemoJeep",
// the marker at "data\objects\Cursor" (an explosion-class object that lives as long as its
// animation), their models, and the movement sounds the vehicles name; the ship, the aircraft,
// the soldier (footsteps on run frames 5 and 15) and the emplacement under data\units, and the harbour and
// the shipyard under data\buildings, each with its dock picture "proj2.tga".
GameFiles UnitTemplateFiles();

// The English texts of the unit actions ("ua_*" and their help texts "hlua_*"), of
// "ic2_sendallout", of "war_enemyinterc" and of the reasons why an attack is refused
// ("war_atk_..."), as "data\texts\units.eng".
GameFile UnitTextFile();

}  // namespace kvz::datakit
