// The demo sky and weather: cloud textures, the sky hemisphere, the rain and snow drops, the
// environment map of the bump-mapped detail, the detail textures the demo archipelago names,
// and two procedural tree templates, as files for the demo folder and the tests.
#pragma once

#include "datakit/model_writer.h"

namespace kvz::datakit {

// "cloud_top_0" .. "cloud_top_3" and "dcloud_top_0" .. "dcloud_top_3" in data\textures\sky,
// the hemisphere "data\objects\sky\hemi\hemi.ani", and "rain", "snow" and "embm_env" in
// data\textures.
GameFiles DemoSkyFiles();
// The detail textures of the demo archipelago ("1Pebbles", "2Grass") in data\tiles\detail, each
// with its "_embm" height map.
GameFiles DemoDetailTextures();
// Two BaseTree templates ("DemoPine" with tints and "DemoBirch" with a wind_move sway) in
// data\objects, with their summer and snow textures in data\textures\tree.
GameFiles DemoTreeTemplates();

}  // namespace kvz::datakit
