// Models and templates the combat rules read: the scrap heaps a destroyed unit or building
// leaves ("scrap1_1" .. "scrap3_3" and "bscrap1_1" .. "bscrap3_3", footprints growing with the
// first digit), a tank whose model has the aim point "Target" and the smoke nodes "_smoke01" and
// "_smoke02", and an infantry man whose running animation has 26 frames.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// Footprint side of the scrap heaps of size 1, 2 and 3.
inline constexpr int kScrapFootprints[3] = {16, 24, 32};
// Frames of the infantry man's animation: its destruction lasts 0.04 x 25 + 36 = 37 seconds.
inline constexpr int kTrooperFrames = 26;

// A heap of the footprint side: a low box.
SampleModel ScrapHeapModel(std::string_view folder, int side);
// A tank: a "hull" box with "Target" above it and two smoke emitters "_smoke01" and "_smoke02".
SampleModel SmokingTankModel(std::string_view folder = "data\\units\\DemoSmoker");
// An infantry man: a "body" box that bobs through kTrooperFrames frames.
SampleModel TrooperModel(std::string_view folder = "data\\units\\DemoTrooper");

// The template folders: every scrap heap but "scrap1_1", which the template of every class
// already is (as a UnitScrap with a footprint of 16); the tank at "data\units\DemoSmoker" and
// the infantry man at "data\units\DemoTrooper", with their models.
GameFiles CombatTemplateFiles();

}  // namespace kvz::datakit
