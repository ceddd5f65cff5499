// The demo world: the "default" tile set, the textures and models the world grid loads, and a
// small archipelago of three isle folders, as files for the demo folder and the tests.
#pragma once

#include <string>
#include <vector>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The tile set "default" of data\tiles and data\atiles with snow variants of its packs.
GameFiles DemoTileSet();
// "data\textures" (steepness, water, ray, ...), "data\layout" (brush, construction), the
// direction rose "data\layout\dirrose\ruza.ani" and the two moons.
GameFiles DemoWorldTextures();
// The isle folders of the demo mission, in player order.
std::vector<std::string> DemoIsleFolders();
// The demo archipelago's cluster files in DemoIsleFolders(): isle folder 0 holds a two-cluster
// isle with a ridge and a lake at level 60, folder 1 a single cluster with shallow water,
// deposits and overlays, folder 2 a two-cluster isle with detail textures.
GameFiles DemoArchipelago();

}  // namespace kvz::datakit
