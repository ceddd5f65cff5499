// The per-player object files of a mission and of its saves.
//
// PENDING (removed when the object files land): only the declaration the mission loader needs;
// the loader of all object files is built with the object creation.
#pragma once

namespace kvz {

// Loads every object file of the running mission: the saved isle files of save\work before the
// isle folders' own, no_isle files, and while the mission starts afresh the map's player files
// and units_to_move. `flag` is not used; `progressShare` is spread over the files. Returns 0.
int LoadAllObjects(const char* stateFolder, int flag, float progressShare);

}  // namespace kvz
