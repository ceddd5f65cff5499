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

// The template folders: the tank at "data\units\DemoPanzer", the jeep at "data\units\DemoJeep",
// the marker at "data\objects\Cursor" (an explosion-class object that lives as long as its
// animation), their models, and the movement sounds the vehicles name.
GameFiles UnitTemplateFiles();

// The English texts of the unit actions ("ua_*" and their help texts "hlua_*"), of
// "ic2_sendallout" and of "war_enemyinterc", as "data\texts\units.eng".
GameFile UnitTextFile();

}  // namespace kvz::datakit
