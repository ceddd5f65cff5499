// The writers of a save that belong to other parts of the missions: the players' object files
// and the user-drawn paths. The object files answer it (object_files.cpp); tests install their
// own writers.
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
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallSaveParts(SavePartsServices* parts);

}  // namespace kvz
