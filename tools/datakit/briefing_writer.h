// briefing.def text for fixtures and the demo: one resource block of briefing_cmnd lines, the
// integer fields (type, p6, p8) in hexadecimal and the others in decimal, "-" for no text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz::datakit {

struct BriefingLine {
  int32_t type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float p4 = 0.0f;
  float p5 = 0.0f;
  uint32_t p6 = 0;
  uint32_t p7 = 0;
  uint32_t p8 = 0;
  std::string text = "-";
};

// A camera move to (x, height, z) with pitch and yaw over `seconds` (smooth) or at once (jump).
BriefingLine BriefCamera(float x, float height, float z, float pitch, float yaw, int32_t seconds, bool smooth);
// A text of font slot 3 (or 0 when `large`) in a slot at offsets (a, b) from an anchor corner.
BriefingLine BriefText(int32_t slot, float a, float b, int32_t anchor, uint32_t colour, const std::string& text,
                       bool large = false);
BriefingLine BriefWait(float seconds);
// A fade in (or out) over `seconds`.
BriefingLine BriefFade(bool in, float seconds);
// Text slot off, fading over `seconds` (0 at once).
BriefingLine BriefTextOff(int32_t slot, float seconds);
// The picture data\briefings\pictures\NAME in a slot at offsets (a, b) from an anchor corner.
BriefingLine BriefPicture(int32_t slot, float a, float b, int32_t anchor, const std::string& name);
// Picture slot off, fading over `seconds` (0 at once).
BriefingLine BriefPictureOff(int32_t slot, float seconds);

std::string BriefingText(const std::vector<BriefingLine>& lines);

}  // namespace kvz::datakit
