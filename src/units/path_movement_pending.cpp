// Until the move paths are merged in, a unit cannot move: these bodies stand for the path
// movement and the game server's moves, which replace them together with this file.
#include "units/unit_base.h"

namespace kvz {

const float UnitSpeedTimeFactor[4] = {1.0f, 0.5f, 0.2f, 0.04f};

float NormalizeAngle(float angle) {
  constexpr float kTwoPi = 6.28318530717958f;
  if (!(angle == angle)) return 0.0f;
  while (angle < 0.0f) angle += kTwoPi;
  while (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}

int UnitBase::StartPathMovement(float, FRPath*, EntityID) { return 0; }
int UnitBase::UpdatePathMovement(float, MotionSample&) {
  state->flags &= ~static_cast<uint32_t>(kStateBusy);
  return -1;
}
void UnitBase::FinishPathMovement(float) {}
void UnitBase::OnMoveStart(float) {}
void UnitBase::OnMoveEnd(float) {}
void UnitBase::SetMovementEffects(bool, float) {}
void UnitBase::PublishSightings() {}
void ShowInterceptionMarker(Entity&, Entity&) {}

}  // namespace kvz
