// The editor state's files, brush table and mode names; see editor_state.h.
#include "mission/editor_state.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "mission/goal_list.h"
#include "mission/mission_files.h"
#include "mission/save_game.h"
#include "platform/sys.h"
#include "render/byte_fields.h"
#include "render/env_light.h"
#include "world/grid.h"

namespace kvz {
namespace {

// Indexed by mode number, so an entry's place matters and not only its text. Texts repeat ("Play
// sound" stands here twice), so a name does not identify a mode. A list shorter than
// kEditorModeCount would leave null pointers at the end.
constexpr const char* kModeNames[kEditorModeCount] = {
    "Editor active", "Terrain (Surface)", "Terrain (Textures)", "Terrain (Alpha Tex.)", "Terrain (Patches)",
    "Terrain (Alpha patches)", "Terrain (Coloring)", "Terrain (Texture sets)", "Terrain (Alpha sets)",
    "Terrain2 (Tile detail)", "Terrain (Water)", "Terrain2 (Detail textures)", "Terrain (Copy)",
    "Resource (Iron)", "Resource (Aldinium)", "Units", "Buildings", "Objects", "Visual settings",
    "Environment sounds", "Random sounds", "Special areas", "Global atmospheres", "Event scripts",
    "Unit scripts", "Mission", "Briefing", "Mission goals", "Probability", "Objects destroyed",
    "Objects created", "Object visible", "Turn", "Scenario text defined", "Objects in square", "Object Wounded",
    "Object Upgraded", "Object Destroyed", "Camera Foward", "Camera Back", "Camera Left", "Camera Right",
    "Camera Up", "Camera Down", "Camera Yaw Left", "Camera Yaw Right", "Camera Pitch Up", "Camera Pitch Down",
    "Button Pressed", "Unit Action", "Research Task", "Object Selected", "Event ended", "Enter pressed",
    "Space pressed", "Object deselected", "Play animation", "Play sound", "Bind script", "Change player",
    "Special AI", "Create objects", "Deactivate All Buttons", "Deactivate Mouse", "Activate Button",
    "Activate Mouse", "Highlight Button", "Highlight Object", "DisplayText Box", "Center Object",
    "Select Object", "Deselect Object", "Finish Research Task", "Goal reached", "Mission lost", "Change terrain",
    "Load goal file", "Remove THQ", "Move water units away", "Load units from files", "Activate Mouse Buttons",
    "Turn Off All Highlighted Buttons", "Mark event as done", "Destroy object", "Switch camera settings",
    "Sunny", "Cloudy", "Rainy", "Snowy", "Camera move", "Camera rotation", "Show text", "Wait", "Play sound",
    "Show picture", "Hide picture", "Hide text", "Show big text", "Fade In", "Fade Out", "Jump", "Fluent",
    "Left Up", "Right Up", "Right Up + Shift", "Right Down", "Right Down + Shift", "Left Down",
    "Left Down + Shift"};

// Writes the lowest byte first whatever the machine's byte order: 0x11223344 becomes 44 33 22 11.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFFu);
}

// Stores the float's bit pattern, not a rounded number: 1.0 is 0x3F800000 and is written 00 00 80
// 3F.
void PutF32(std::string& out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }

// A state.bin of a folder: kMissing when the file system has none, kRefused when it is there
// but is no camera record.
enum class StateRead { kRead, kMissing, kRefused };

StateRead ReadStateFile(const std::string& path, StateFile& out) {
  // Kept apart from a bad file because LoadStateFile goes on to another folder only when the file
  // is missing.
  if (FileSystem().Exists(path) == 0) return StateRead::kMissing;
  // One byte more than the record is enough to tell a long file from a good one.
  std::vector<uint8_t> bytes;
  ReadWholeFile(path, bytes, StateFile::kSize + 1);
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!StateFile::Decode(view, out)) {
    LogGeneral("EditorState::LoadStateFile: %s refused: not %u bytes of finite camera values\n", path.c_str(),
               static_cast<unsigned>(StateFile::kSize));
    return StateRead::kRefused;
  }
  return StateRead::kRead;
}

}  // namespace

// Eight fields of four bytes, 32 in all. Their order is the file format and has to match the
// offsets in Decode.
std::string StateFile::Encode() const {
  std::string out;
  out.reserve(kSize);
  PutF32(out, cameraX);
  PutF32(out, cameraY);
  PutF32(out, cameraZ);
  PutF32(out, pitch);
  PutF32(out, yaw);
  // Fills bytes 20..23, which Decode skips; without it halfDay would not stand at offset 24.
  PutU32(out, 0);
  PutF32(out, halfDay);
  PutF32(out, cameraHeight);
  return out;
}

bool StateFile::Decode(std::string_view bytes, StateFile& out) {
  if (bytes.size() != kSize) return false;
  const ByteFields f(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Filled aside and copied at the end, so a refused record leaves `out` as it was.
  StateFile s;
  s.cameraX = f.F32(0);
  s.cameraY = f.F32(4);
  s.cameraZ = f.F32(8);
  s.pitch = f.F32(12);
  s.yaw = f.F32(16);
  s.halfDay = f.F32(24);
  s.cameraHeight = f.F32(28);
  // One NaN or infinity refuses the whole record, before it could reach the camera.
  for (float v : {s.cameraX, s.cameraY, s.cameraZ, s.pitch, s.yaw, s.halfDay, s.cameraHeight}) {
    if (!std::isfinite(v)) return false;
  }
  out = s;
  return true;
}

EditorState::EditorState() {
  // Starts with an 11 by 11 brush that has strength 3 at its centre.
  BuildBrushTable(11, 3);
  const char* setNames[2] = {"Iron Set", "Aldinium Set"};
  const char* prefixes[2] = {"iron", "aldinium"};
  for (int set = 0; set < 2; ++set) {
    brushSets_[set].name = setNames[set];
    for (int i = 0; i < 16; ++i) {
      char name[32];
      // Gives iron_0000 to iron_0015 for the first set and aldinium_0000 to aldinium_0015 for the
      // second.
      std::snprintf(name, sizeof name, "%s_%04d", prefixes[set], i);
      brushSets_[set].names.emplace_back(name);
    }
  }
}

// An index out of range gives an empty text, not null.
const char* EditorState::ModeName(int32_t index) {
  return index >= 0 && index < kEditorModeCount ? kModeNames[index] : "";
}

// Takes the view from the frame state and halfDay from the editor itself. Returns 0 when the file
// was written, else -1.
int EditorState::SaveStateFile(std::string_view folder) const {
  const FrameState& frame = GetFrameState();
  StateFile file;
  file.cameraX = frame.CameraX();
  file.cameraY = frame.CameraY();
  file.cameraZ = frame.CameraZ();
  file.pitch = frame.pitch;
  file.yaw = frame.yaw;
  file.halfDay = halfDay;
  file.cameraHeight = frame.GetCameraHeight();
  const std::string bytes = file.Encode();
  return WriteWholeFile(FolderFile(folder, "state.bin"), bytes.data(), bytes.size()) ? 0 : -1;
}

// Looks in the work folder, then the map folder, then the state folder. Returns 0 when a record
// was applied, else -1.
int EditorState::LoadStateFile(std::string_view mapFolder, std::string_view stateFolder) {
  std::string path = FolderFile(kWorkFolder, "state.bin");
  if (FileSystem().Exists(path) == 0) path = FolderFile(mapFolder, "state.bin");
  StateFile file;
  StateRead read = ReadStateFile(path, file);
  // The last folder is tried only when no file was found; one that is there but refused ends the
  // search.
  if (read == StateRead::kMissing) read = ReadStateFile(FolderFile(stateFolder, "state.bin"), file);
  // Nothing has been changed up to here, so a failed load keeps the current camera and halfDay.
  if (read != StateRead::kRead) return -1;
  FrameState& frame = GetFrameState();
  CameraRecord camera;
  camera.x = file.cameraX;
  camera.y = file.cameraY;
  camera.z = file.cameraZ;
  camera.pitch = file.pitch;
  camera.yaw = file.yaw;
  frame.RestoreCamera(camera, file.cameraHeight);
  halfDay = file.halfDay;
  frame.RestampRealClock();
  return 0;
}

// Needs a running world, whose mission folder is searched before its data folder; -1 without one.
int EditorState::LoadStateFile() {
  const Grid* grid = RunningWorldGrid();
  if (grid == nullptr) return -1;
  return LoadStateFile(grid->mission_dir(), grid->data_dir());
}

// Writes a single resource block with one command per goal, in list order: the name, then 1 for
// done or 0. A goal without a name is written with an empty one.
int EditorState::SaveGoals(std::string_view folder) const {
  const GoalList& goals = GetGoalList();
  DefWriter writer;
  writer.Raw("resource {\n");
  for (int32_t i = 0; i < goals.Count(); ++i) {
    const Goal* goal = goals.Get(i);
    writer.Command(MissionKeyword(defkw::mission_resource::kAddGoal))
        .Str(goal->name ? *goal->name : std::string())
        .Int(goal->done ? 1 : 0)
        .End();
  }
  // Closes the block opened by the first Raw call; the writer is given both braces by hand.
  writer.Raw("}");
  return writer.Save(FolderFile(folder, "goals.def")) ? 0 : -1;
}

void EditorState::Reset() {
  // Back to the first mode, with nothing selected. The brush and halfDay keep their values.
  modeIndex = 0;
  GetGameState().selectionHead = nullptr;
}

// Builds a square table, row by row, that is highest in the middle and falls off with distance
// from it.
void EditorState::BuildBrushTable(int32_t size, int32_t strength) {
  brushTable_.clear();
  // A negative size counts as 0 and gives an empty table.
  brushSize_ = size > 0 ? size : 0;
  brushTable_.assign(static_cast<size_t>(brushSize_) * static_cast<size_t>(brushSize_), 0);
  const int32_t c = brushSize_ / 2;
  // Without strength every entry stays 0 (and no distance is divided by nothing).
  if (strength > 0) {
    // The distance over which the value drops by one. Using c + 1 keeps the ends of the middle row
    // and column of an odd-sized brush at 1 or more. Size 11 and strength 3 give k = 2: the centre
    // holds 3, distance 5 holds 3 - 2 = 1 and a corner, 7.07 away, holds 0.
    const float k = static_cast<float>(c + 1) / static_cast<float>(strength);
    // An even size has no middle cell: size 4 runs from -2 to 1, so the peak lies at index 2.
    for (int32_t i = -c; i + c < brushSize_; ++i) {
      for (int32_t j = -c; j + c < brushSize_; ++j) {
        const int32_t value = strength - static_cast<int32_t>(std::sqrt(static_cast<float>(i * i + j * j)) / k);
        // Entries are bytes, so the strength has to stay within 255.
        brushTable_[static_cast<size_t>((i + c) * brushSize_ + (j + c))] = static_cast<uint8_t>(value > 0 ? value : 0);
      }
    }
  }
  char name[64];
  // Gives, for example, "Default - 11x11", with the size after negative values were raised to 0.
  std::snprintf(name, sizeof name, "%s%dx%d", "Default - ", brushSize_, brushSize_);
  brushName_ = name;
}

// A day length of 600 gives 300. SaveStateFile stores this value, and LoadStateFile replaces it.
void EditorState::SetHalfDayFromLight() { halfDay = GetEnvironmentLight().dayLength * 0.5f; }

EditorState& GetEditorState() {
  // Created on the first call, so the default brush and the two name sets are there from then on.
  static EditorState state;
  return state;
}

}  // namespace kvz
