// Saving and loading games, the work files of a won mission, TaiSave and generic_data; see
// save_game.h. The slot check is in save_check.cpp.
#include "mission/mission_events.h"
#include "mission/save_game.h"

#include <cmath>
#include <functional>
#include <string>

#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "economy/economy_install.h"
#include "game/folder_files.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "game/user_paths.h"
#include "mission/briefing_player.h"
#include "mission/editor_state.h"
#include "mission/game_data_file.h"
#include "mission/mission_files.h"
#include "mission/mission_services.h"
#include "mission/object_files.h"
#include "mission/scenario_script.h"
#include "mission/spawn_points.h"
#include "platform/sys.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

// generic_data is three short lines; anything longer is no such file.
constexpr uint32_t kGenericDataLimit = 4096;
// The largest experience pool a game gathers, with a wide margin.
constexpr double kMaxExperiencePool = 1.0e9;
// Isle records 0..10 have object files of their own; 11 and 12 go to no_isle.
constexpr int kLastIsleRecord = 10;

// Common exit of a failed save: the reason goes to the log, the player sees only a short message,
// and the code is handed back so that SaveGame can return the call directly.
int SaveFailed(const std::string& target, int code, const std::string& reason) {
  LogGeneral("SaveGame: %s not saved: %s\n", target.c_str(), reason.c_str());
  Ui().AddListMessage(MessageListId::kGame, "Game not saved !!!!", false);
  return code;
}

// The counterpart of SaveFailed for LoadGame, which calls it only before the pending load request
// is filled in.
int LoadRefused(const std::string& slot, int code, const std::string& reason) {
  LogGeneral("LoadGame: %s not loaded: %s\n", slot.c_str(), reason.c_str());
  Ui().AddListMessage(MessageListId::kGame, "Game not loaded !!!!", false);
  return code;
}

// The object files the running mission's players are written to. A player without entities
// writes none, so its files of an earlier save go first: they would bring its entities back.
void RemoveObjectFiles(const std::string& folder) {
  GameStateStruct& game = GetGameState();
  // The no_isle files are in the list from the start, so they are removed even when no isle record
  // has a folder.
  std::vector<std::string> isles = {"no_isle"};
  for (int record = 0; record <= kLastIsleRecord; ++record) {
    const PlayerRecord* isle = game.Player(record);
    // Names are built by IsleName from the isle's folder, the same way LoadAllObjects builds them
    // when it looks for saved files.
    if (isle != nullptr && !isle->isleFolder.empty()) isles.push_back(IsleName(isle->isleFolder));
  }
  for (int player = 0; player < kPlayerCount; ++player) {
    for (const std::string& isle : isles) {
      const std::string path = FolderFile(folder, ObjectFileName(isle, player));
      if (platform::FileExists(path)) platform::DeleteFile(path);
    }
  }
}

// The lines of a text without their line ends.
std::vector<std::string> TextLines(std::string_view text) {
  // Text that ends in a line feed gives one more, empty line: "a\nb\n" becomes "a", "b" and "".
  // Empty text gives a single empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  // The test includes equality so that the empty piece after a final line feed is still taken.
  // Without a further line feed, end becomes the size and start moves one past it, which ends the
  // loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // Only one carriage return is dropped, so files with Windows line ends give the same names as
    // those with plain line feeds.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    // The cast matters where char is signed: letters above 0x7F would be negative there and count
    // as control characters. A tab counts as one, 0x7F does not.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// A file of save\work.
std::string WorkFile(const char* name) { return FolderFile(kWorkFolder, name); }

}  // namespace

// ---------------------------------------------------------------- files

int32_t ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, uint32_t limit) {
  std::string bytes;
  out.clear();
  const PackedFileSystem::WholeRead read = FileSystem().ReadWholeFile(path, bytes, limit);
  // A missing file, a failed read and an empty file all return 0 with an empty buffer. Callers
  // that must tell a missing file apart ask Exists first.
  if (read == PackedFileSystem::WholeRead::kMissing || read == PackedFileSystem::WholeRead::kFailed) return 0;
  out.assign(bytes.begin(), bytes.end());
  return static_cast<int32_t>(out.size());
}

bool WriteWholeFile(std::string_view path, const void* data, size_t size) {
  // The write is atomic, so a failure is reported as false instead of leaving a half-written file
  // under the final name.
  return platform::WriteFileAtomic(path, std::string_view(static_cast<const char*>(data), size));
}

// ---------------------------------------------------------------- generic_data

std::string GenericDataText(const GenericData& data) {
  // The line order must match ParseGenericData. With no scenario the first line is empty, which
  // the parser accepts: "\nmission\n12.5\n" is a valid text.
  return data.scenario + "\n" + data.mission + "\n" + FormatCFloat(data.pool) + "\n";
}

// Checks everything before it writes to out, so a refused text leaves the caller's values as they
// were. The reason may be null when the caller needs only the verdict.
bool ParseGenericData(std::string_view text, GenericData& out, std::string* reason) {
  auto refuse = [reason](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  if (text.size() > kGenericDataLimit) return refuse("longer than three lines of names");
  const std::vector<std::string> lines = TextLines(text);
  // The text that GenericDataText writes splits into four pieces, the last one empty. Lines after
  // the third are not looked at.
  if (lines.size() < 3) return refuse("fewer than three lines");
  const std::string& scenario = lines[0];
  const std::string& mission = lines[1];
  if (mission.empty()) return refuse("no mission name");
  // The names become the folders data\scenarios\<scenario or mission>\<mission>.
  if (!IsPlainFileName(mission) || HasControlCharacter(mission)) return refuse("a mission name that is no folder name");
  // An empty scenario is allowed, unlike an empty mission; a scenario that is given must pass the
  // same tests, as it also becomes part of a path.
  if (!scenario.empty() && (!IsPlainFileName(scenario) || HasControlCharacter(scenario))) {
    return refuse("a scenario name that is no folder name");
  }
  const char* begin = lines[2].c_str();
  const char* end = begin;
  // The C form of the number is read whatever the user's locale is, so a decimal point stays a
  // decimal point.
  const double pool = platform::StrToDoubleC(begin, &end);
  while (*end == ' ' || *end == '\t') ++end;
  // Three cases fail here: no number at all, text after the number such as "12 x", and a value
  // that is not finite as a float. The float is tested because that is what gets stored.
  if (end == begin || *end != '\0' || !std::isfinite(static_cast<float>(pool))) {
    return refuse("no experience pool on the third line");
  }
  // The pool holds what the units of a mission gathered, far below this either way.
  if (!(pool >= -kMaxExperiencePool && pool <= kMaxExperiencePool)) return refuse("an experience pool outside -1e9..1e9");
  // From here nothing can fail, so the three fields are set together.
  out.scenario = scenario;
  out.mission = mission;
  out.pool = static_cast<float>(pool);
  return true;
}

bool ReadGenericData(std::string_view folder, GenericData& out, std::string* reason) {
  const std::string path = FolderFile(folder, "generic_data");
  if (FileSystem().Exists(path) == 0) {
    // LoadExperiencePool compares against this exact word to tell an absent file from a bad one,
    // so both places must change together.
    if (reason != nullptr) *reason = "missing";
    return false;
  }
  std::vector<uint8_t> bytes;
  // One byte more than the limit is asked for, so that an oversized file reaches the parser as too
  // long instead of being cut to a length that passes.
  ReadWholeFile(path, bytes, kGenericDataLimit + 1);
  return ParseGenericData(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), out, reason);
}

void LoadExperiencePool() {
  GenericData data;
  std::string reason;
  if (!ReadGenericData(kWorkFolder, data, &reason)) {
    // An absent file is normal and passes silently; a damaged one is logged. Either way the
    // current pool is kept.
    if (reason != "missing") LogGeneral("LoadExperiencePool: %s not read: %s\n", WorkFile("generic_data").c_str(), reason.c_str());
    return;
  }
  CreateUnitPool() = data.pool;
}

// ---------------------------------------------------------------- TaiSave

std::string TaiSaveText(const TaiSaveValues& values) {
  // Gives four numbers on one line, the flag first: flag 1 with position 10, 20, 30 becomes "1 10
  // 20 30". ParseTaiSave reads them in the same order.
  return std::to_string(values.flag) + " " + std::to_string(values.position[0]) + " " +
         std::to_string(values.position[1]) + " " + std::to_string(values.position[2]);
}

// Accepts exactly four integers with blanks between them and sets out only when the whole text has
// passed.
bool ParseTaiSave(std::string_view text, TaiSaveValues& out) {
  const std::string copy(text.substr(0, text.find('\0')));
  // The scan below works on a C string and would stop at an embedded zero byte, leaving the rest
  // unchecked, so such a text is refused first.
  if (copy.size() != text.size()) return false;
  int32_t values[4] = {};
  const char* p = copy.c_str();
  for (int32_t& value : values) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    value = platform::StrToIntC(p, &end);
    // No digits were consumed, so a text with fewer than four numbers ends here.
    if (end == p) return false;
    p = end;
    // A number must be followed by a blank, a line end or the end of the text. This refuses "12x"
    // and "1.5", which would otherwise be read in part.
    if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  }
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  // After trailing blanks and line ends nothing may remain, so a fifth number is an error.
  if (*p != '\0') return false;
  out.flag = values[0];
  for (int i = 0; i < 3; ++i) out.position[i] = values[i + 1];
  return true;
}

int SaveTaiSave() {
  const GameStateStruct& game = GetGameState();
  TaiSaveValues values;
  // Any nonzero switch is written as 1, and LoadTaiSave reduces it the same way when reading.
  values.flag = game.aiEventSwitch != 0 ? 1 : 0;
  for (int i = 0; i < 3; ++i) values.position[i] = game.aiEventValues[i];
  return platform::WriteFileAtomic(WorkFile("TaiSave"), TaiSaveText(values)) ? 0 : -1;
}

int LoadTaiSave() {
  const std::string path = WorkFile("TaiSave");
  // No file is not an error: the switch and the values stay as they are and the result is 0.
  if (FileSystem().Exists(path) == 0) return 0;
  std::vector<uint8_t> bytes;
  ReadWholeFile(path, bytes, kGenericDataLimit);
  TaiSaveValues values;
  GameStateStruct& game = GetGameState();
  if (!ParseTaiSave(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), values)) {
    LogGeneral("LoadTaiSave: %s is not four numbers, the move-units marker stays off\n", path.c_str());
    // Only the switch is cleared; the values keep their old contents.
    game.aiEventSwitch = 0;
    return -1;
  }
  game.aiEventSwitch = values.flag != 0 ? 1 : 0;
  for (int i = 0; i < 3; ++i) game.aiEventValues[i] = values.position[i];
  return 0;
}

// ---------------------------------------------------------------- saving

int SaveGame(const char* target, bool carryOver) {
  // First writes the running game into save\work, then copies that folder to the slot. A null
  // target counts as an empty one and is refused before anything is touched.
  const std::string slot = target != nullptr ? target : "";
  if (slot.empty()) return SaveFailed(slot, kSaveGameNothing, "no folder to save into");
  GameStateStruct& game = GetGameState();
  if (game.missionName.empty()) return SaveFailed(slot, kSaveGameNothing, "no mission is loaded");

  // save\work as a folder of the game's own: a link in its place is replaced (never written
  // through), and a slot that is a link (or reached through one) is not saved into.
  platform::CreateDirectory("save");
  if (!MakeOwnFolder(kWorkFolder)) return SaveFailed(slot, kSaveGameWriteFailed, "save\\work cannot be made a folder");
  // A slot that is save\work itself skips the link test and the copy at the end. For other slots
  // the test comes before the deletions below, so a refusal here leaves the earlier work files in
  // place.
  if (!SameFolder(slot, kWorkFolder)) {
    if (const std::string link = platform::LinkInGamePath(slot); !link.empty()) {
      return SaveFailed(slot, kSaveGameSlotIsLink, platform::LinkRefusal(link));
    }
  }
  // The whole work folder is copied to the slot later, so an old units_to_move must go now or it
  // could travel into the new save.
  platform::DeleteFile(WorkFile("units_to_move"));
  RemoveObjectFiles(kWorkFolder);
  const GenericData data{CurrentScenarioName(), game.missionName, CreateUnitPool()};
  if (!platform::WriteFileAtomic(WorkFile("generic_data"), GenericDataText(data))) {
    return SaveFailed(slot, kSaveGameWriteFailed, WorkFile("generic_data") + " cannot be written");
  }
  for (int player = 0; player < kPlayerCount; ++player) {
    // This must follow RemoveObjectFiles, which would otherwise delete the files just written. The
    // carryOver choice is passed on here and to the game data writer below.
    if (SavePlayerObjects(player, kWorkFolder, carryOver) != 0) {
      return SaveFailed(slot, kSaveGameWriteFailed, "the object files of player " + std::to_string(player));
    }
  }
  // Without a running world grid there are no clusters to write, and the save goes on.
  if (Grid* grid = RunningWorldGrid(); grid != nullptr && grid->save_clusters(kWorkFolder) != 0) {
    return SaveFailed(slot, kSaveGameWriteFailed, "the cluster files");
  }
  for (int player = 0; player < kPlayerCount; ++player) {
    if (ProgramEconomy().SaveEconomy(player, kWorkFolder) != 0) {
      return SaveFailed(slot, kSaveGameWriteFailed, "the economy files of player " + std::to_string(player));
    }
  }
  const EditorState& editor = GetEditorState();
  // The other writers in the order the files are written; the first failure ends the save.
  const struct {
    // This text is used only in the failure message, so it may be a description instead of a file
    // name. Each writer returns 0 for success.
    const char* file;
    std::function<int()> write;
  } writers[] = {
      {"state.bin", [&] { return editor.SaveStateFile(kWorkFolder); }},
      {"game_data.def", [&] { return SaveEngineAndGameData(kWorkFolder, carryOver); }},
      {"event_flags.def", [] { return SaveEventsFlags(kWorkFolder); }},
      {"goals.def", [&] { return editor.SaveGoals(kWorkFolder); }},
      {"scenario_pos", [] { return SaveScenarioPos(WorkFile("scenario_pos").c_str()); }},
      {"user_paths", [] { return GetUserPaths().Save(WorkFile("user_paths").c_str()); }},
      {"the spawn-point files", [] { return SpawnPoint_Save(kWorkFolder); }},
      {"TaiSave", [] { return SaveTaiSave(); }},
  };
  for (const auto& writer : writers) {
    // Ending here leaves save\work partly updated, but the slot is still untouched because the
    // copy comes after all writers.
    if (writer.write() != 0) return SaveFailed(slot, kSaveGameWriteFailed, std::string(writer.file) + " cannot be written");
  }

  if (!SameFolder(slot, kWorkFolder)) {
    const int copied = CopyFolderFiles(kWorkFolder, slot);
    // The slot was tested at the start, but the copy can still report a link. If the path search
    // then finds none, the slot itself is named in the message.
    if (copied == kFolderIsLink) {
      const std::string link = platform::LinkInGamePath(slot);
      return SaveFailed(slot, kSaveGameSlotIsLink, platform::LinkRefusal(link.empty() ? slot : link));
    }
    if (copied != kFolderOk) return SaveFailed(slot, kSaveGameCopyFailed, "save\\work could not be put in its place");
    // The slot's name is written only after the copy has succeeded, and never for save\work
    // itself.
    Ui().WriteSaveSlotName(slot.c_str());
  }
  Ui().AddListMessage(MessageListId::kGame, "Game saved !!!!", false);
  return kSaveGameOk;
}

// Which files go depends partly on the flags in the player records, so the records must still be
// those of the mission in question when this is called. A null folder does nothing.
void DeleteMissionWorkFiles(const char* folder) {
  if (folder == nullptr) return;
  const std::string f(folder);
  for (const char* name : {"goals.def", "event_flags.def", "event_counts.def", "state.bin", "TaiSave"}) platform::DeleteFile(FolderFile(f, name));
  GameStateStruct& game = GetGameState();
  if (const PlayerRecord* local = game.LocalPlayer();
      local != nullptr && (local->missionFlags & kPlayerInitializeGameData) != 0) {
    platform::DeleteFile(WorkFile("game_data.def"));
  }
  // The objects of players 11 and 12 belong to the map that placed them.
  std::vector<std::string> names;
  for (int player : {11, 12}) {
    PackedFileFind* find = nullptr;
    // The empty isle name after the star makes the pattern match the player's object files of
    // every isle. The find pointer starts as null and carries the search from one call to the
    // next.
    while (FileSystem().FindNextFile(f, "*" + ObjectFileName("", player), &find)) {
      // A name that a game path reads as several components would delete another file than
      // the one found (the load's check keeps such names out of save\\work).
      if (IsPlainFileName(find->currentName)) names.push_back(find->currentName);
    }
  }
  // Deleting waits until both searches are finished, so the folder does not change while it is
  // being listed.
  for (const std::string& name : names) platform::DeleteFile(FolderFile(f, name));
  for (int player = 0; player < kPlayerCount; ++player) {
    const PlayerRecord* record = game.Player(player);
    // Economy files go only for players whose record carries the erase flag; players without a
    // record are skipped.
    if (record == nullptr || (record->missionFlags & kPlayerEraseInfrastructure) == 0) continue;
    for (const char* file : {"eaibldpl", "eaipthpl", "eaipaths"}) {
      // The player number is appended to the prefix, so player 3 loses "eaibldpl3", "eaipthpl3"
      // and "eaipaths3". The "eaiitm" files are not in this list and stay.
      platform::DeleteFile(WorkFile((file + std::to_string(player)).c_str()));
    }
  }
}

// ---------------------------------------------------------------- loading

int LoadGame(const char* slot) {
  // Does not load the mission itself: it checks the slot, brings its files into save\work and
  // files a request. kLoadGameFiled therefore means the load is requested, not finished.
  const std::string folder = slot != nullptr ? slot : "";
  const SaveFolderCheck name = CheckSlotName(folder);
  if (!name.ok) return LoadRefused(folder, kLoadGameRefused, name.reason);
  // The slot's files as its folder lists them (through descriptors, no link followed), copied
  // from the descriptors opened in that folder into a staging folder beside save\work within the
  // same limits, and the staged copy is what the check reads: a file changed in the slot after
  // the check can no longer reach save\work.
  std::vector<std::string> files;
  const SaveFolderCheck listing = ListSaveFolder(folder, files);
  // When the folder as a whole is at fault, the listing names the folder itself. LoadRefused
  // already prints that name, so only the reason is passed on.
  if (!listing.ok && listing.file == folder) return LoadRefused(folder, kLoadGameRefused, listing.reason);
  if (!listing.ok) return LoadRefused(folder, kLoadGameRefused, listing.file + ": " + listing.reason);
  if (!MakeOwnFolder(kWorkFolder)) return LoadRefused(folder, kLoadGameCopyFailed, "save\\work cannot be made a folder");
  SaveFolderCheck staged;
  FolderCopyOptions copy;
  copy.fileBytes = MaxSaveFileBytes();
  copy.totalBytes = kMaxSaveSlotBytes;
  // The copy calls this on the staged folder, and a false result comes back as kFolderCheckFailed.
  // The result is kept outside the lambda so that the case below can tell which file failed and
  // why.
  copy.checkStaged = [&staged](const std::string& stagedFolder) {
    staged = CheckSaveForLoad(stagedFolder);
    return staged.ok;
  };
  switch (CopyFolderFiles(folder, kWorkFolder, files, copy)) {
    case kFolderOk:
      break;
    case kFolderCheckFailed:
      return LoadRefused(folder, kLoadGameRefused, staged.file + ": " + staged.reason);
    case kFolderTooLarge:
      return LoadRefused(folder, kLoadGameRefused,
                         "a file grew larger than any file of a save (" + std::to_string(MaxSaveFileBytes() >> 20) +
                             " MB), or the files together larger than any save (" +
                             std::to_string(kMaxSaveSlotBytes >> 20) + " MB), while it was copied");
    case kFolderIsLink:
      // In this case the link named is save\work, the target of the copy.
      return LoadRefused(folder, kLoadGameCopyFailed, platform::LinkRefusal(kWorkFolder));
    default:
      return LoadRefused(folder, kLoadGameCopyFailed, "it could not be copied into save\\work");
  }
  GenericData data;
  std::string reason;
  // Read again from save\work, because the check used its own local values and the request needs
  // the names of the files now in place.
  if (!ReadGenericData(kWorkFolder, data, &reason)) return LoadRefused(folder, kLoadGameRefused, "generic_data: " + reason);
  // The request is filled only after the last possible refusal, so a refused slot never leaves a
  // half-filled one behind.
  PendingLoadRequest& request = GetGameTickState().pendingLoad;
  request.scenario = data.scenario;
  request.mission = data.mission;
  request.saveFolder = kWorkFolder;
  request.flag = 1;
  // The pool comes from the save along with the request, replacing that of the running game.
  CreateUnitPool() = data.pool;
  Ui().ForgetMainMenu();
  // With this flag at zero LoadAllObjects leaves out the state folder's player files; otherwise
  // the mission's starting objects would be added to the saved ones.
  FreshStartFlag() = 0;
  GetBriefingPlayer().Stop();
  return kLoadGameFiled;
}

}  // namespace kvz
