// A renderer on the recording back end for the command-line tools, benchmarks and fuzz targets:
// a device that draws nowhere, made without reading or writing the capability cache file.
#pragma once

namespace kvz {

// Installs a recording back end with its call log off, takes the driver list from its
// description, selects the first device and creates a windowed 32-bit device of the given size
// (textures forced to 32 bits, as start-up does). False when any step fails.
bool StartHeadlessRenderer(int width, int height);

}  // namespace kvz
