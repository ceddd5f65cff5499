// kvz-sim's fire commands: a rocket launched by the script and traced to its impact, the
// submarine's dive and surfacing as the player orders them, and the fire log of what the fire
// routines show (muzzle effects, emitters, beams, launches).
#include <cstdio>

#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/unit_actions.h"
#include "game/frame_state.h"
#include "sim.h"
#include "units/classes/unit_orca.h"
#include "units/classes/unit_rocket.h"
#include "units/fire_blocks.h"

namespace kvz::sim {
namespace {

// Turns each fire event it is told of into one line on standard output at once. It holds no data
// of its own, so one instance can be installed and removed repeatedly.
class FireLog : public FireObserver {
 public:
  void OnMuzzle(const char* node, int32_t row, float yaw, float pitch) override {
    std::printf("muzzle %s row=%d yaw=%.4f pitch=%.4f\n", node, row, D(yaw), D(pitch));
  }
  void OnEmitter(const char* node) override { std::printf("emitter %s\n", node); }
  void OnRay(int32_t style, uint32_t colour, float lifetime) override {
    std::printf("ray style=%d colour=%08x lifetime=%.3f\n", style, colour, D(lifetime));
  }
  void OnLaunch(const char* templateName, const RocketLaunch& l) override {
    std::printf(
        "launch %s %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n",
        templateName, D(l.start.x), D(l.start.y), D(l.start.z), D(l.direction.x), D(l.direction.y),
        D(l.direction.z), D(l.startSpeed), D(l.startAcceleration), D(l.hitPoint.x), D(l.hitPoint.y),
        D(l.hitPoint.z), D(l.totalTime), D(l.maneuverWeight), D(l.activeWeight), D(l.ballisticWeight),
        D(l.swimWeight), D(l.gravitation));
  }
};

}  // namespace

// A false result has two meanings, which `handled` separates: true with false is a fire command
// that failed, false with false is a word that belongs to no fire command. Reads w[0], so `w` must
// not be empty.
bool Simulation::FireCommand(const std::vector<std::string>& w, bool& handled) {
  const std::string& c = w[0];
  handled = true;
  if (c == "rocket") return Rocket(w);
  if (c == "firelog") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Fail("firelog on|off");
    if (w[1] == "on") {
      // Created on the first "on" and kept after "off", so a later "on" installs the same object
      // again.
      if (!fireLog_) fireLog_ = std::make_unique<FireLog>();
      SetFireObserver(fireLog_.get());
    } else if (GetFireObserver() == fireLog_.get()) {
      // Reached only while the installed observer is this log, so "off" leaves a different
      // observer in place.
      SetFireObserver(nullptr);
    }
    return true;
  }
  if (c == "submerge" || c == "emerge") {
    // As the player presses the HUD action.
    if (w.size() != 2) return Fail("%s NAME", c.c_str());
    UnitBase* unit = nullptr;
    if (!Unit(w[1], unit)) return false;
    // Narrows the command to UnitOrca; other units end here with a message and get no action.
    if (dynamic_cast<UnitOrca*>(unit) == nullptr) return Fail("\"%s\" is no submarine", w[1].c_str());
    unit->ExecuteAction(c == "submerge" ? kActionSubmerge : kActionEmerge);
    return true;
  }
  handled = false;
  return false;
}

// Expects 19 words: the command, the template and 17 numbers.
bool Simulation::Rocket(const std::vector<std::string>& w) {
  if (w.size() != 19) {
    return Fail("rocket TEMPLATE SX SY SZ DX DY DZ SPEED ACC HX HY HZ TOTAL WM WA WB WS GRAVITY");
  }
  float v[17];
  // Number i comes from word i + 2, so HX, word 10, lands in v[8].
  for (size_t i = 0; i < 17; ++i) {
    if (!Float(w[i + 2], v[i])) return false;
  }
  // These are the x and z of the start (0, 2) and of the hit point (8, 10). Both limits are
  // allowed: 65535 passes, 65535.5 is refused.
  for (size_t i : {0u, 2u, 8u, 10u}) {
    if (v[i] < -65536.0f || v[i] > 65535.0f) return Fail("%s lies outside the world", w[i + 2].c_str());
  }
  // Comes after the argument checks, so a malformed command fails before the world is asked for.
  if (!World()) return false;
  RocketLaunch launch;
  launch.start = Vector3(v[0], v[1], v[2]);
  launch.direction = Vector3(v[3], v[4], v[5]);
  launch.startSpeed = v[6];
  launch.startAcceleration = v[7];
  launch.hitPoint = Vector3(v[8], v[9], v[10]);
  launch.totalTime = v[11];
  launch.maneuverWeight = v[12];
  launch.activeWeight = v[13];
  launch.ballisticWeight = v[14];
  launch.swimWeight = v[15];
  launch.gravitation = v[16];
  UnitRocket* rocket = LaunchRocket(w[1].c_str(), launch);
  if (rocket == nullptr) return Fail("cannot launch a \"%s\"", w[1].c_str());
  // The name is built before the entry is added: with two rockets held, the next is "rocket3". The
  // id is kept instead of the pointer, because the rocket may be gone when it is traced.
  rockets_.emplace_back("rocket" + std::to_string(rockets_.size() + 1), rocket->Id());
  return true;
}

void Simulation::TraceRockets() {
  for (const auto& [name, id] : rockets_) {
    if (tracedRockets_.count(name) == 0) continue;
    // Looked up afresh on each call; a rocket that is gone or being destroyed prints nothing, so
    // its trace just ends.
    auto* rocket = dynamic_cast<UnitRocket*>(GetEntityTable().FindEntity(id));
    if (rocket == nullptr || rocket->IsBeingDestroyed()) continue;
    const float* p = rocket->state->floatPosition;
    std::printf("t=%.3f %s state=%d x=%.3f y=%.3f z=%.3f\n", D(Now()), name.c_str(), rocket->rocket_state, D(p[0]),
                D(p[1]), D(p[2]));
  }
}

}  // namespace kvz::sim
