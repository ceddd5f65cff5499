// Models and templates of the beam tanks and the warships, with every node their classes look up:
// the Vulture's muzzle; the Trogos's rotor, four cathode arms with their beam ends and muzzle;
// the Wrecker's two towers with their muzzles, radar dish, torpedo tubes, seven spray emitters
// and death points; the Zenit's four towers with their muzzles, four rocket tubes with launch and
// smoke nodes, and death points. Every node is placed by a translation alone, so its rest axes are
// the model's own x, y and z.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The template names (the folders' last components under data\units).
inline constexpr const char* kDemoVultureTemplate = "DemoVulture";
inline constexpr const char* kDemoTrogosTemplate = "DemoTrogos";
inline constexpr const char* kDemoWreckerTemplate = "DemoWrecker";
inline constexpr const char* kDemoZenitTemplate = "DemoZenit";

SampleModel VultureModel(std::string_view folder);
SampleModel TrogosModel(std::string_view folder);
SampleModel WreckerModel(std::string_view folder);
SampleModel ZenitModel(std::string_view folder);

// The four templates with their models, each armed against every unit type.
GameFiles WarshipTemplateFiles();

}  // namespace kvz::datakit
