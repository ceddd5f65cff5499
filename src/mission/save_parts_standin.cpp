// The stand-in of the save's object-file and user-path writers until they are built: no
// mission loader places objects and no user path can be drawn yet, so there is nothing to write.
#include "mission/save_parts_services.h"

namespace kvz {
namespace {

class SavePartsStandIn final : public SavePartsServices {
 public:
  int SavePlayerObjects(int, const char*, bool) override { return 0; }
  int SaveUserPaths(const char*) override { return 0; }
};

SavePartsServices*& Installed() {
  static SavePartsServices* installed = nullptr;
  return installed;
}

}  // namespace

SavePartsServices& SaveParts() {
  static SavePartsStandIn standIn;
  SavePartsServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallSaveParts(SavePartsServices* parts) { Installed() = parts; }

}  // namespace kvz
