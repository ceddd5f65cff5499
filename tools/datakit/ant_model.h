// The service vehicle's model and template: a hull with a "tower" turning about its vertical
// axis, and on it a jointed arm "arm1" to "arm4" whose tip "_zvar01" reaches a target point
// beside the vehicle; "_zvar02" to "_zvar04" are the arm's particle emitters, "_target" the end
// of the supply beam. Also the voices of the supply warnings.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

inline constexpr const char* kDemoAntTemplate = "DemoAnt";

// The lengths of the arm's links from the joint of "arm1" to the tip.
inline constexpr float kAntArmLinks[4] = {8.0f, 6.0f, 5.0f, 4.0f};

SampleModel AntModel(std::string_view folder);
// The template with its model and the voices "c010.wav" to "c012.wav" in data\sounds\voice.
GameFiles AntTemplateFiles();

}  // namespace kvz::datakit
