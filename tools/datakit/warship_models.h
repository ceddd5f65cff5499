// Models and templates of the combat classes that fire their own weapons, with every node their
// classes look up: the Vulture's muzzle; the Trogos's rotor, four cathode arms with their beam ends
// and muzzle; the Wrecker's two towers with their muzzles, radar dish, torpedo tubes, seven spray
// emitters and death points; the Zenit's four towers with their muzzles, four rocket tubes with
// launch and smoke nodes, and death points; the Samurai's tower, big gatling and launcher with
// tubes 3 to 6 and their smoke; the Snake's cannon; the Vulkanum's tower, engine, cannon and
// shell emitter; the Skull's turret, cannons, aim beam, shells and smoke posts; the Orca's two
// rocket launchers with their muzzles above and below water and its two torpedo tubes. Every node
// is placed by a translation alone, so its rest axes are the model's own x, y and z.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The template names (the folders' last components under data\units).
inline constexpr const char* kDemoVultureTemplate = "DemoVulture";
inline constexpr const char* kDemoTrogosTemplate = "DemoTrogos";
inline constexpr const char* kDemoWreckerTemplate = "DemoWrecker";
inline constexpr const char* kDemoZenitTemplate = "DemoZenit";
inline constexpr const char* kDemoSamuraiTemplate = "DemoSamurai";
inline constexpr const char* kDemoSnakeTemplate = "DemoSnake";
inline constexpr const char* kDemoVulkanumTemplate = "DemoVulkanum";
inline constexpr const char* kDemoSkullTemplate = "DemoSkull";
inline constexpr const char* kDemoOrcaTemplate = "DemoOrca";

SampleModel VultureModel(std::string_view folder);
SampleModel TrogosModel(std::string_view folder);
SampleModel WreckerModel(std::string_view folder);
SampleModel ZenitModel(std::string_view folder);
SampleModel SamuraiModel(std::string_view folder);
SampleModel SnakeModel(std::string_view folder);
SampleModel VulkanumModel(std::string_view folder);
SampleModel SkullModel(std::string_view folder);
SampleModel OrcaModel(std::string_view folder);

// The nine templates with their models, each armed against every unit type.
GameFiles WarshipTemplateFiles();

}  // namespace kvz::datakit
