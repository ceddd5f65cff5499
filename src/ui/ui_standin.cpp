// Stand-in body of the interface service not built yet: the selection, whose DeselectAll comes
// with the mouse input and orders of a mission. Nothing is selected through the interface yet.
#include "ui/interface_services.h"

namespace kvz {

void InterfaceServices::DeselectAll() {}

}  // namespace kvz
