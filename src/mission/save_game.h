// Save games: the complete state written into save\work and put into a slot only when all of it
// was written, a slot checked before it replaces save\work and filed as the next tick's mission
// start, the work files a won mission leaves behind, the move-units marker's TaiSave and the
// generic_data file that names a save's scenario, mission and experience pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

enum SaveGameResult : int {
  kSaveGameOk = 0,
  kSaveGameNothing = -1,      // no mission is loaded, or no target was given
  kSaveGameWriteFailed = -2,  // a file of save\work could not be written; the target is untouched
  kSaveGameCopyFailed = -3,   // save\work could not be put into the target; the target is untouched
  kSaveGameSlotIsLink = -4,   // the target is a link (or reached through one): nothing is written there
};

// Writes the state of the running mission into save\work and, for another target, puts the
// files of save\work into it in one swap, then names the slot. "Game saved !!!!" in the game
// messages on success; on failure an error there and in the log, and the target keeps its files.
// `carryOver`: the save of a won scenario mission that the next mission starts from.
int SaveGame(const char* target, bool carryOver);

enum LoadGameResult : int {
  kLoadGameFiled = 0,        // save\work holds the slot and the next tick starts the mission
  kLoadGameRefused = -1,     // no slot, save\work itself, or a slot that fails the check
  kLoadGameCopyFailed = -2,  // the slot could not be copied; save\work is as it was
};

// Checks a slot, copies its files into save\work (which holds exactly them afterwards) and files
// the load request of the next tick. A refused slot leaves save\work and the running game as
// they were, with a message in the game messages and the log.
int LoadGame(const char* slot);

// The files a won mission must not hand to the next one: goals.def, event_flags.def, state.bin,
// TaiSave and the object files of players 11 and 12 of the folder; game_data.def of save\work
// when the local player has "initiliaze_game_data"; the tube files of players with
// "erase_infrastructure".
void DeleteMissionWorkFiles(const char* folder);

// save\work\TaiSave: the move-units marker's flag and position as "%d %d %d %d". LoadTaiSave
// leaves the marker as it is when the file is missing and off when it is no such line.
int LoadTaiSave();
int SaveTaiSave();
struct TaiSaveValues {
  int32_t flag = 0;
  int32_t position[3] = {};
};
std::string TaiSaveText(const TaiSaveValues& values);
// Four integers separated by blanks (blanks may end the text); false otherwise.
bool ParseTaiSave(std::string_view text, TaiSaveValues& out);

// generic_data: the scenario's name (an empty line without one), the mission's name and the
// experience pool of CreateUnit, one a line.
struct GenericData {
  std::string scenario;
  std::string mission;
  float pool = 0.0f;
};
std::string GenericDataText(const GenericData& data);
// False with the reason when the text is not three such lines: a mission name and a scenario
// name that stay inside the scenarios folder, and a number.
bool ParseGenericData(std::string_view text, GenericData& out, std::string* reason = nullptr);
// Reads generic_data of a folder: false with the reason when it is missing or does not parse.
bool ReadGenericData(std::string_view folder, GenericData& out, std::string* reason = nullptr);
// The experience pool of CreateUnit from the third line of save\work\generic_data; nothing
// happens without one.
void LoadExperiencePool();

// A whole file through the packed file system, at most `limit` bytes: its size, 0 when it is
// missing or empty (out is emptied then).
int32_t ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, uint32_t limit = 0x7FFFFFFF);
// A disk file created or replaced with the bytes (through a temporary name): false on failure.
bool WriteWholeFile(std::string_view path, const void* data, size_t size);

// The check of a save folder before it is loaded: every file the game writes into a save reads
// as its writer left it. `file` names the first file that does not, with the reason.
struct SaveFolderCheck {
  bool ok = true;
  std::string file;
  std::string reason;
};
SaveFolderCheck CheckSaveFolder(std::string_view folder);
// The files of a save folder, as the check reads them and the load copies them: the folder must
// be a folder (not a link, nor reached through one) and every entry an ordinary file with a
// plain name (no link, folder, device, FIFO or socket, no '\\', '/' or ".."), none larger than
// MaxSaveFileBytes and all together no more than kMaxSaveSlotBytes. Refused with the entry and
// why.
SaveFolderCheck ListSaveFolder(std::string_view folder, std::vector<std::string>& files);
// The check LoadGame makes of a slot: no slot, save\work itself (the file is then the slot) or
// a save folder that fails CheckSaveForLoad is refused.
SaveFolderCheck CheckSlotForLoad(std::string_view slot);
// Its two halves: the slot's name (no slot, or save\work itself), and what a folder holds (the
// files as CheckSaveFolder reads them, a mission and scenario position this game has). LoadGame
// checks the name of the slot and the holdings of its copy staged beside save\work, so that
// what is loaded is what was checked.
SaveFolderCheck CheckSlotName(std::string_view slot);
SaveFolderCheck CheckSaveForLoad(std::string_view folder);

// The largest file of a save (the largest object file the readers take).
uint64_t MaxSaveFileBytes();
// The files of a save together: above what the game writes for the largest mission its file
// bounds allow (16,384 units in each object file of the thirteen players take about 64 MB an
// isle as the game writes them, 763 MB for eleven isles and the objects on none), and far below
// the 48 MB of each of a hundred and more files that a hand-made slot could hold, which a load
// would otherwise copy whole into save\work.
inline constexpr uint64_t kMaxSaveSlotBytes = uint64_t{1} << 30;

}  // namespace kvz
