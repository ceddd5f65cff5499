// A fire observer that keeps everything the fire routines report, in order: muzzle effects with
// their effect row, yaw and pitch, emitters, beams, and rockets with their launch values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "units/fire_blocks.h"

namespace kvz::test {

struct FireRecord : FireObserver {
  struct Ray {
    int32_t style;
    uint32_t colour;
    float lifetime;
  };
  void OnMuzzle(const char* node, int32_t row, float yaw, float pitch) override {
    muzzles.push_back(node);
    rows.push_back(row);
    yaws.push_back(yaw);
    pitches.push_back(pitch);
  }
  void OnEmitter(const char* node) override { emitters.push_back(node); }
  void OnRay(int32_t style, uint32_t colour, float lifetime) override { rays.push_back({style, colour, lifetime}); }
  void OnLaunch(const char* templateName, const RocketLaunch& launch) override {
    templates.push_back(templateName);
    launches.push_back(launch);
  }
  std::vector<std::string> muzzles;
  std::vector<int32_t> rows;
  std::vector<float> yaws;
  std::vector<float> pitches;
  std::vector<std::string> emitters;
  std::vector<Ray> rays;
  std::vector<std::string> templates;
  std::vector<RocketLaunch> launches;
};

}  // namespace kvz::test
