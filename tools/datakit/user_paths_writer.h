// user_paths text for fixtures and the demo mission: the path group list (the unit ids of each
// group) and the paths with their points and the indices of the groups travelling them, written
// line by line as a saved game writes them (no generated-file header).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvz::datakit {

struct UserPathsFile {
  struct Point {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 24.0f;
    uint32_t flags = 0;
    uint32_t target = 0xFFFFFFFFu;
  };
  struct Path {
    std::vector<Point> points;
    std::vector<uint32_t> groups;   // indices into `groups` of the forward groups
    std::vector<uint32_t> rgroups;  // and of the reverse groups
  };
  std::vector<std::vector<uint32_t>> groups;  // EntityIDs of each group's units
  std::vector<Path> paths;
};

std::string UserPathsText(const UserPathsFile& file);

// The demo mission's paths: a patrol across the ridge of the first isle and a route along its
// southern shore, no groups (the demo mission has no units on them).
UserPathsFile DemoUserPaths();

}  // namespace kvz::datakit
