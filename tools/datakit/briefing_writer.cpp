/*
 * Builds the lines of a briefing as plain records and turns a list of them into definition text.
 * Each helper sets a type number and the few fields that type uses, leaving the rest at their
 * defaults, and BriefingText writes the records in the order given.
 */
#include "datakit/briefing_writer.h"

#include "datakit/def_writer.h"

namespace kvz::datakit {

BriefingLine BriefCamera(float x, float height, float z, float pitch, float yaw, int32_t seconds, bool smooth) {
  BriefingLine l;
  l.type = 0;
  l.x = x, l.y = height, l.z = z;
  l.p4 = pitch, l.p5 = yaw;
  l.p6 = static_cast<uint32_t>(seconds);
  l.p8 = smooth ? 1 : 0;
  return l;
}

BriefingLine BriefText(int32_t slot, float a, float b, int32_t anchor, uint32_t colour, const std::string& text,
                       bool large) {
  BriefingLine l;
  l.type = large ? 8 : 2;
  l.x = a, l.z = b;
  // The slot travels in a float field, while the anchor below goes through an unsigned cast, so -1
  // would be written as 0xFFFFFFFF.
  l.p4 = static_cast<float>(slot);
  l.p6 = colour;
  l.p8 = static_cast<uint32_t>(anchor);
  l.text = text;
  return l;
}

BriefingLine BriefWait(float seconds) {
  BriefingLine l;
  l.type = 3;
  l.p4 = seconds;
  return l;
}

BriefingLine BriefFade(bool in, float seconds) {
  BriefingLine l;
  l.type = in ? 9 : 10;
  l.p4 = seconds;
  return l;
}

BriefingLine BriefTextOff(int32_t slot, float seconds) {
  BriefingLine l;
  l.type = 7;
  l.p4 = static_cast<float>(slot);
  l.p5 = seconds;
  return l;
}

BriefingLine BriefPicture(int32_t slot, float a, float b, int32_t anchor, const std::string& name) {
  BriefingLine l;
  l.type = 5;
  l.x = a, l.z = b;
  l.p4 = static_cast<float>(slot);
  l.p8 = static_cast<uint32_t>(anchor);
  l.text = name;
  return l;
}

BriefingLine BriefPictureOff(int32_t slot, float seconds) {
  // Picture-off and text-off lines share one field layout, so only the type differs.
  BriefingLine l = BriefTextOff(slot, seconds);
  l.type = 6;
  return l;
}

std::string BriefingText(const std::vector<BriefingLine>& lines) {
  using V = DefValue;
  std::vector<DefNodeText> commands;
  for (const BriefingLine& l : lines) {
    // Values are positional: all ten are written for every line, unused ones included.
    commands.push_back(DefCmd("briefing_cmnd", {V::Hex(static_cast<uint32_t>(l.type)), V::Float(l.x), V::Float(l.y),
                                                V::Float(l.z), V::Float(l.p4), V::Float(l.p5), V::Hex(l.p6),
                                                V::Hex(l.p7), V::Hex(l.p8), V::Str(l.text)}));
  }
  return DefFileText({DefBlk("resource", {}, commands)});
}

}  // namespace kvz::datakit
