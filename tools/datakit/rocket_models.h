// Models and templates of the guided rockets: a slim body along x with a start-smoke and a
// move-smoke emitter, as the rocket templates "_rocket_basic", "_rocket_small", "_rocket_bighead",
// "_rocket_airattack", "_torpedo" and "_littleboy" (class UnitRocket), and the impact effect
// "ex_shotdetect_rocket_bighead" every rocket leaves.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The rocket templates in data\units, in the order named above.
inline constexpr const char* kRocketTemplates[] = {"_rocket_basic",     "_rocket_small", "_rocket_bighead",
                                                   "_rocket_airattack", "_torpedo",      "_littleboy"};

// A rocket: a "body" box 4 units long along x, "_startsmoke01" at its tail and "_movesmoke01"
// behind it.
SampleModel RocketModel(std::string_view folder);

// The six rocket templates with their models, and the impact effect in data\objects.
GameFiles RocketTemplateFiles();

}  // namespace kvz::datakit
