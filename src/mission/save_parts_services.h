// The writers of a save that belong to parts not built yet: the players' object files (the
// object files of the missions) and the user-drawn paths. Those parts implement it; until then
// a stand-in writes nothing, as no mission can be started that would have such state.
#pragma once

namespace kvz {

class SavePartsServices {
 public:
  virtual ~SavePartsServices() = default;

  // SavePlayerObjects (player, folder, carry-over): 0, or -11 when a file cannot be created.
  virtual int SavePlayerObjects(int player, const char* folder, bool carryOver) = 0;
  // UserPaths::Save into the file of that path: 0, or -1 when it cannot be written.
  virtual int SaveUserPaths(const char* path) = 0;
};

SavePartsServices& SaveParts();
// Installs the writers (not owned); null puts the stand-in back.
void InstallSaveParts(SavePartsServices* parts);

}  // namespace kvz
