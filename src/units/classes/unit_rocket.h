// A rocket or torpedo in flight: purely visual, it flies from its launcher to the shot's impact
// point in exactly the shot's flight time along a path solved once at the launch (a curved
// manoeuvre, a powered straight flight, a fall, a swim on the water), then leaves the impact
// effect and goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entities/static_objects.h"
#include "render/math.h"

namespace kvz {

class ConstAnim;

enum RocketState : int32_t {
  kRocketIdle = 0,
  kRocketLaunched = 1,
  kRocketManeuver = 2,
  kRocketActive = 3,
  kRocketBallistic = 4,
  kRocketSwim = 5,
  kRocketImpact = 6,
};

// The impact effect every rocket leaves.
constexpr const char* kRocketImpactTemplate = "ex_shotdetect_rocket_bighead";

class UnitRocket : public LightEntity {
 public:
  UnitRocket() = default;

  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void RebaseTimes(float now) override;
  // A rocket that is not launched yet is not shown.
  void Draw() override;
  void DrawTranslucent(float time, int alpha) override;

  // Solves the whole path (see the class comment) and waits for the next update to fly. A total
  // time or manoeuvre weight that is not positive, or weights that give no time, make the
  // impact follow at the next update.
  void Launch(const Vector3& start, const Vector3& direction, float startSpeed, float startAcceleration,
              const Vector3& hitPoint, float totalTime, float maneuverWeight, float activeWeight,
              float ballisticWeight, float swimWeight, float gravitation);

  void SetMoveSmoke(bool on);
  void SetStartSmoke(bool on);

  // Not launched: out of sight (not drawn, its position left alone).
  bool IsHidden() const { return rocket_state == kRocketIdle; }

  int32_t rocket_state = kRocketIdle;
  Vector3 start_point;
  Vector3 hit_point;
  Vector3 start_acceleration;
  float gravitation = 0.0f;
  float timeline[5] = {};  // phase start, then the manoeuvre, active, ballistic and swim durations
  Vector3 maneuver_end;
  Vector3 active_end;
  Vector3 ballistic_end;
  Vector3 start_speed;
  Vector3 work_speed;
  Vector3 coef[4];  // a, b, c, d of the manoeuvre curve

  std::vector<int32_t> move_smoke_nodes;
  std::vector<int32_t> start_smoke_nodes;
  bool move_smoke_on = false;
  bool start_smoke_on = false;
  ConstAnim* fly_model = nullptr;   // shared, not owned
  ConstAnim* swim_model = nullptr;  // shared, not owned

 private:
  void SetSmoke(const std::vector<int32_t>& nodes, bool& flag, bool on);
  // Ends the current phase at time t and enters the next state.
  void EnterState(int32_t next, float t);
  void Impact();
};

}  // namespace kvz
