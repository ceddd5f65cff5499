// The demo's buildings as a player tells them apart: each class of building that has no model
// elsewhere gets a shape of its own (the headquarters' hall and tower with a flag, with its door
// model and the drones' "Creatorpos" before the door, a power plant's cooling tower, a mine's
// headframe, the steel works' chimneys, the academy's dome, ...), in colours of its own, with the
// owner's plate on its roof ("logo" nodes, which the game shows in the owner's logo).
#pragma once

#include <optional>
#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The model of a building class in the folder; none for classes without one here.
std::optional<SampleModel> BuildingClassModel(std::string_view folder, std::string_view className);

}  // namespace kvz::datakit
