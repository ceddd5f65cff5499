// The demo's main menu: data\game\def with a main page (campaign, load and save pages, options
// pages with sliders and lists kept in save\config, credits, exit), its texts, the slider
// textures and the panel picture the pages lie on (the notice box's close mark is a cell of the
// status icons' sheet "buildbar", which mkdemo writes with the mission's overlays). mkdemo packs
// them; the menu's tests draw and drive the same files.
#pragma once

#include <vector>

#include "datakit/model_writer.h"

namespace kvz::datakit {

std::vector<GameFile> DemoMenuFiles();

}  // namespace kvz::datakit
