// Stand-in bodies of the interface services not built yet: the command buttons of the bottom bar
// and of the path action menu (taken and dropped until the command icons are laid out) and the
// entity hint windows.
#include "ui/interface_services.h"

namespace kvz {

void InterfaceServices::AddBottomBarButton(int32_t, int32_t, const char*, const char*, int (*)()) {}
void InterfaceServices::AddIconGridButton(const char*, int32_t, int32_t, int32_t, const char*, bool,
                                          void (*)(int32_t)) {}
void InterfaceServices::BringEntityHintToFront(Entity*) {}

}  // namespace kvz
