// The mission editor's state as the game keeps it: the mode whose name the editor camera mode
// shows, the brush table and brush sets built at start, and the two small files of every save,
// state.bin (the camera) and goals.def (the goal list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

constexpr int kEditorModeCount = 109;

// state.bin: the camera eye x, y, z, pitch and yaw, a 32-bit 0, the half-day value and the
// camera's height above ground; eight little-endian 32-bit fields.
struct StateFile {
  static constexpr size_t kSize = 32;
  float cameraX = 0.0f;
  float cameraY = 0.0f;
  float cameraZ = 0.0f;
  float pitch = 0.0f;
  float yaw = 0.0f;
  float halfDay = 0.0f;
  float cameraHeight = 0.0f;

  std::string Encode() const;
  // False unless the bytes are exactly kSize long and every value is a finite number.
  static bool Decode(std::string_view bytes, StateFile& out);
};

class EditorState {
 public:
  EditorState();

  // The name of a mode (0..108), or "" for another index; GetModeName names the current one.
  static const char* ModeName(int32_t index);
  const char* GetModeName() const { return ModeName(modeIndex); }

  // state.bin into a folder: 0, or -1 when it cannot be written.
  int SaveStateFile(std::string_view folder) const;
  // The camera of a mission start: state.bin of save\work when it is there, else of the map
  // folder, else of the state folder. 0, or -1 (logged when the file is there but refused) with
  // nothing changed. The no-argument form takes both folders from the running world grid.
  int LoadStateFile(std::string_view mapFolder, std::string_view stateFolder);
  int LoadStateFile();
  // goals.def into a folder: every goal of the goal list, a goal without a name as "". 0, or
  // -1 when it cannot be written.
  int SaveGoals(std::string_view folder) const;

  // Mission unload: mode 0, the selection chain emptied.
  void Reset();
  // The falloff table of a square brush: size x size bytes, the strength at the centre falling
  // by one for every (size / 2 + 1) / strength of distance, never below 0.
  void BuildBrushTable(int32_t size, int32_t strength);
  const std::vector<uint8_t>& BrushTable() const { return brushTable_; }
  const std::string& BrushName() const { return brushName_; }
  // The two resource brush sets ("Iron Set", "Aldinium Set"): 4 x 4 names each.
  const std::string& BrushSetName(int set) const { return brushSets_[set & 1].name; }
  const std::string& BrushSetEntry(int set, int row, int column) const {
    return brushSets_[set & 1].names[static_cast<size_t>((row & 3) * 4 + (column & 3))];
  }

  // The half of a day of the day/night light, which the start of a mission's clocks sets.
  void SetHalfDayFromLight();

  int32_t modeIndex = 0;
  float halfDay = 0.0f;

 private:
  struct BrushSet {
    std::string name;
    std::vector<std::string> names;
  };
  std::vector<uint8_t> brushTable_;
  int32_t brushSize_ = 0;
  std::string brushName_;
  BrushSet brushSets_[2];
};

EditorState& GetEditorState();

}  // namespace kvz
