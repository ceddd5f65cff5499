/*
 * Turns camera-effect blocks into definition text, one `wait` or `move` node per block in the
 * order given. Optional fields that are unset produce no command, so a block with none set still
 * yields an empty node.
 */
#include "datakit/camera_fx_writer.h"

#include "datakit/def_writer.h"

namespace kvz::datakit {

std::string CameraFxText(const std::vector<CameraFxBlock>& blocks) {
  using V = DefValue;
  std::vector<DefNodeText> out;
  for (const CameraFxBlock& b : blocks) {
    std::vector<DefNodeText> commands;
    // The flag alone picks the kind: a wait block ignores any move fields, and a move block
    // ignores `time`.
    if (b.wait) {
      if (b.time) commands.push_back(DefCmd("time", {V::Float(*b.time)}));
      out.push_back(DefBlk("wait", {}, commands));
      continue;
    }
    if (b.destination) commands.push_back(DefCmd("destination", {V::Str(*b.destination)}));
    if (b.speed) commands.push_back(DefCmd("speed", {V::Float(*b.speed)}));
    if (b.distance) commands.push_back(DefCmd("distance", {V::Float(b.distance->first), V::Float(b.distance->second)}));
    if (b.direction) {
      commands.push_back(DefCmd("direction", {V::Str(b.direction->first), V::Float(b.direction->second)}));
    }
    if (b.yaw) commands.push_back(DefCmd("yaw", {V::Str(b.yaw->first), V::Float(b.yaw->second)}));
    if (b.pitch) commands.push_back(DefCmd("pitch", {V::Float(b.pitch->first), V::Float(b.pitch->second)}));
    if (b.altitude) commands.push_back(DefCmd("altitude", {V::Float(b.altitude->first), V::Float(b.altitude->second)}));
    out.push_back(DefBlk("move", {}, commands));
  }
  return DefFileText(out);
}

}  // namespace kvz::datakit
