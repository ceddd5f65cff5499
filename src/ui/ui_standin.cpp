// Stand-in bodies of the interface services not built yet: the selection (DeselectAll comes with
// the mouse input and orders of a mission), the command buttons of the bottom bar and of the
// path action menu (taken and dropped until the command icons are laid out), the entity hint
// windows, the visibility cheat and the camera helpers of the input, which leave the camera as
// it is.
#include "game/frame_state.h"
#include "ui/interface_services.h"

namespace kvz {

void InterfaceServices::DeselectAll() {}
void InterfaceServices::AddBottomBarButton(int32_t, int32_t, const char*, const char*, int (*)()) {}
void InterfaceServices::AddIconGridButton(const char*, int32_t, int32_t, int32_t, const char*, bool,
                                          void (*)(int32_t)) {}
void InterfaceServices::BringEntityHintToFront(Entity*) {}
bool InterfaceServices::VisibilityCheat() { return false; }
void InterfaceServices::MoveCameraBehindEntity(Entity*, bool) {}
void InterfaceServices::OrbitCameraAroundEntity(Entity*, float) {}
void InterfaceServices::AimCameraAtEntity(Entity*, float*, float*) {}
void InterfaceServices::CameraZoomStep(float, Entity*, float out[3]) {
  const FrameState& frame = GetFrameState();
  out[0] = frame.CameraX();
  out[1] = frame.GetCameraHeight();
  out[2] = frame.CameraZ();
}

}  // namespace kvz
