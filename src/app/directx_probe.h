// The graphics version check of start-up: which version of the display interface the machine
// offers, as a number with the major version in bits 8-15 and the minor in bits 0-7. Start-up
// refuses anything below 7.0.
#pragma once

#include <cstdint>

namespace kvz {

constexpr uint32_t kRequiredDisplayVersion = 0x700;

// Platform values of the probe: 0 not determined, 1 the older consumer systems, 2 the others.
// Reports 0x700 and platform 2 when the graphics device layer can draw (an OpenGL 3.3 core
// context can be made); otherwise 0 and 0.
void DetectDirectXVersion(uint32_t& version, uint32_t& platformId);

}  // namespace kvz
