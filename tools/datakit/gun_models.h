// Models of the gun, artillery and radar vehicles (Nashorn, Ranger, Pulsar, BNR, Orion), of the
// rocket vehicles (Archimedes, Comet, Buggy), of the gun emplacements (Ionstar, Medusa, Pluton)
// and of the Alligator, carrying every node their classes look up: turrets, towers, launchers,
// cannons, gatlings, wheels, pillars and dishes, the muzzles "_shot..", the rocket tubes
// "_respawn_0N..", the shell, smoke, smoke-post and spray emitters and the beam node "_target";
// and of the foot soldiers, a standing figure with the muzzle "_shot". Every node that turns
// stands in an upright frame: its rest axis 2 is the world's vertical, rest axis 1 the horizontal
// (0, 0, -1) and rest axis 0 the x axis along its barrels.
#pragma once

#include <optional>
#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The upright frame of a turning node at a place of its parent.
Matrix4 Upright(float x, float y, float z);

// The model of one of those classes in the folder; none for any other class.
std::optional<SampleModel> GunClassModel(std::string_view folder, std::string_view className);

// The mine the grenadier lays: the template "_mine" (class UnitMine) whose flat model carries the
// marker emitter "_mine".
GameFiles MineTemplateFiles();

}  // namespace kvz::datakit
