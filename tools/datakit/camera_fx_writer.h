// .cfx camera-effect text for fixtures and the demo: `move` and `wait` blocks in order, each
// command of a move written only when it is given.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvz::datakit {

struct CameraFxBlock {
  bool wait = false;
  std::optional<float> time;  // wait
  std::optional<std::string> destination;
  std::optional<float> speed;
  std::optional<std::pair<float, float>> distance;
  std::optional<std::pair<std::string, float>> direction;
  std::optional<std::pair<std::string, float>> yaw;
  std::optional<std::pair<float, float>> pitch;
  std::optional<std::pair<float, float>> altitude;
};

std::string CameraFxText(const std::vector<CameraFxBlock>& blocks);

}  // namespace kvz::datakit
