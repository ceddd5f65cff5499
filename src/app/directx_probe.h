// The graphics version check of start-up: which version of the display interface the machine
// offers, as a number with the major version in bits 8-15 and the minor in bits 0-7. Start-up
// refuses anything below 7.0.
#pragma once

#include <cstdint>

namespace kvz {

constexpr uint32_t kRequiredDisplayVersion = 0x700;

// Platform values of the probe: 0 not determined, 1 the older consumer systems, 2 the others.
// Reports 0x700 and platform 2 when the graphics device layer can draw (the main window was
// given its OpenGL 3.3 core device); otherwise 0 and 0. Start-up asks it once the window and
// its device exist, so that no second context is made for the question.
void DetectDirectXVersion(uint32_t& version, uint32_t& platformId);

}  // namespace kvz
