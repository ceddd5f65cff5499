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
// The height (world units; the open sea stands at 40) of height point (x, y), 0..63, of the demo
// archipelago's cluster (cx, cy) as its cluster file holds it; -1 for a cluster of open sea.
int DemoClusterHeight(int cx, int cy, int x, int y);
// The isle folders of the network demo mission, in player order (players 0-3).
std::vector<std::string> NetDemoIsleFolders();
// The network demo's four single-cluster isles in a row from west to east (clusters (100, 100),
// (102, 100), (104, 100) and (106, 100), open sea between them), each with a plateau at 60.
GameFiles NetDemoArchipelago();

}  // namespace kvz::datakit
