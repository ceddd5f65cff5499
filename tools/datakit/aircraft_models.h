// Models and templates of the armed aircraft and the two service ships, with every node their
// classes look up: the EID's gatlings "GATLING_1" and "GATLING_2" with the muzzles "_shot01" and
// "_shot02" on them and the shell emitters; the Exterminator's downward muzzle; the Genom's ten
// rocket mounts ("_shotNN_rocket", "_respawn_NN_rocket"), the smoke of either side and its two
// gatling muzzles; the Ghost's bomb bay "_bomb"; the water service unit's beam end "_target";
// each with its jets and death points. Every node is placed by a translation alone.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The template names (the folders' last components under data\units).
inline constexpr const char* kDemoEidTemplate = "DemoEID";
inline constexpr const char* kDemoExterminatorTemplate = "DemoExterminator";
inline constexpr const char* kDemoGenomTemplate = "DemoGenom";
inline constexpr const char* kDemoGhostTemplate = "DemoGhost";
inline constexpr const char* kDemoSpiderTemplate = "DemoSpider";
inline constexpr const char* kDemoTitanTemplate = "DemoTitan";

SampleModel EidModel(std::string_view folder);
SampleModel ExterminatorModel(std::string_view folder);
SampleModel GenomModel(std::string_view folder);
SampleModel GhostModel(std::string_view folder);
SampleModel SpiderModel(std::string_view folder);
SampleModel TitanModel(std::string_view folder);
// The Crux, the demo's fighter aircraft: the fuselage with its wings, its jets "_jet01" and
// "_jet02", the landing dust "_land01", the aim point and its death points "_death01",
// "_death02_explo" and "_death03".
SampleModel CruxModel(std::string_view folder);
// The builder drone: a small body with its two jets and its two plasma emitters.
SampleModel DroneModel(std::string_view folder);

// The six templates with their models: the aircraft armed against every unit type, the service
// ships with cargo space.
GameFiles AircraftTemplateFiles();

}  // namespace kvz::datakit
