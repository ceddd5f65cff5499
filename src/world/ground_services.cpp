// The running ground: none until a mission's grid is built, which installs itself.
#include "world/ground_services.h"

namespace kvz {
namespace {

GroundServices*& Running() {
  static GroundServices* ground = nullptr;
  return ground;
}

// Asks the ground running at each look-up, so that one object serves every mission.
class RunningGroundLines final : public LineGround {
 public:
  float HeightAt(float x, float z) const override {
    GroundServices* ground = RunningGround();
    return ground ? ground->get_ground_height(x, z) : 0.0f;
  }
};

}  // namespace

GroundServices* RunningGround() { return Running(); }

void SetRunningGround(GroundServices* ground) { Running() = ground; }

const LineGround& RunningLineGround() {
  static const RunningGroundLines lines;
  return lines;
}

}  // namespace kvz
