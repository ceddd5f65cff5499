// Models and templates of the transports: a carrier whose model has the exit nodes "_UnitPos"
// and "_UnitPos01", and harbours with and without the water exit "_waterpos", with a ship to
// send out of them.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// Where the exit nodes of the sample models lie, in model coordinates (x, height, z).
inline constexpr float kTransportExit[3] = {0.0f, 0.0f, -30.0f};    // "_UnitPos", behind the hull
inline constexpr float kTransportExit01[3] = {30.0f, 0.0f, 0.0f};   // "_UnitPos01", beside it
inline constexpr float kHarborLandExit[3] = {0.0f, 0.0f, -40.0f};   // "_UnitPos", on the land side
inline constexpr float kHarborWaterExit[3] = {0.0f, 0.0f, 60.0f};   // "_waterpos", on the water side

// A carrier: a "hull" box with a "Target" above it and the exits "_UnitPos" and "_UnitPos01".
SampleModel TransportModel(std::string_view folder = "data\\units\\DemoTransport");
// A harbour: a "quay" box with the land exit "_UnitPos" and, when asked, the water exit
// "_waterpos".
SampleModel HarborModel(std::string_view folder, bool withWaterExit);

// Template folders with these models: the carrier (a heavy ground unit with cargo space 60) at
// "data\units\DemoTransport", the harbours (cargo space 120) at "data\buildings\DemoHarbor"
// (with "_waterpos") and "data\buildings\DemoHarborDry" (without), a ship that fits into them
// at "data\units\DemoBoat" and the models' files.
GameFiles CargoTemplateFiles();

}  // namespace kvz::datakit
