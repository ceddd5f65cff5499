// Cursor sets; see cursor_set.h.
#include "ui/cursor_set.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/registry_key.h"
#include "base/def_reader.h"
#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity_services.h"
#include "platform/window/cursor.h"
#include "ui/window_manager.h"

namespace kvz {
namespace {

// Cursor files are a few kilobytes; reading stops here.
constexpr uint32_t kMaxCursorFileSize = 1u << 20;

}  // namespace

// The colour option matters only to the hardware loader; a drawn set has one "res" file and
// ignores it.
int LoadCursorSet(std::string_view folder) {
  const DisplayOptions& options = CurrentDisplayOptions();
  return options.UseHwCursor ? LoadHardwareCursorSet(folder, options.UseColorCursor) : LoadDrawnCursorSet(folder);
}

int LoadHardwareCursorSet(std::string_view folder, bool colour) {
  WindowManager& wm = GetWindowManager();
  // Emptied first so that a slot whose file is missing does not keep a cursor of the previous set.
  wm.FreeCursors();
  const std::string base(folder);
  for (int slot = 0; slot < kCursorSlotCount; ++slot) {
    // For slot 4 with colour set, the path is the folder followed by \color\attack.cur.
    const std::string path = base + (colour ? "\\color\\" : "\\bw\\") + CursorSlotName(slot) + ".cur";
    std::string bytes;
    platform::CursorHandle handle = platform::kNoCursor;
    if (FileSystem().ReadWholeFile(path, bytes, kMaxCursorFileSize) == PackedFileSystem::WholeRead::kRead && !bytes.empty()) {
      // Made straight from the bytes: no temporary file is written.
      handle = platform::CreateCursorFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      if (handle == platform::kNoCursor) LogGeneral("Cursor file %s is not a usable cursor\n", path.c_str());
    }
    if (handle == platform::kNoCursor) {
      // Slot 0 is tried first, so when it fails no other slot has been filled yet. A later slot
      // that fails just stays empty, and SetCursorType ignores requests for it.
      if (slot == 0) return 1;
      continue;
    }
    auto record = std::make_unique<CursorRecord>();
    // From here on the record owns the handle and destroys it.
    record->hardware = handle;
    wm.SetCursor(slot, std::move(record));
  }
  // Has to follow the loop, since SetCursorType does nothing for an empty slot.
  wm.SetCursorType(0);
  return 0;
}

namespace {

// Steps after the "res" file was read (`loaded` is the reader's result).
int ApplyCursorRes(DefReader& reader, int loaded, const std::string& base) {
  if (loaded != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", reader.GetErrorText());
    return 1;
  }
  if (reader.Validate() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", reader.GetErrorText());
    return 1;
  }
  const DefBlock* block = reader.GetBlock(0);
  if (reader.GetBlockCount() != 1 || !block || block->paramCount != 0) {
    LogGeneral("res file has invalid block count or block params: bc = %d\n", reader.GetBlockCount());
    return 1;
  }
  WindowManager& wm = GetWindowManager();
  // The checks on the file as a whole come before this line, so a file that fails them leaves the
  // current set untouched. After it, a bad entry is logged and skipped and the others still load.
  wm.FreeCursors();
  for (int c = 0; c < block->ChildCount(); ++c) {
    const DefNode* node = block->Child(c);
    if (!node->IsCommand()) {
      LogGeneral(" <block ignored> ");
      continue;
    }
    const int line = node->Line();
    const int column = node->Column();
    // An entry holds the two hotspot fractions, a frame name, and at least one more value for the
    // frames.
    if (node->paramCount < 4 || !node->Param(0).IsNum() || !node->Param(1).IsNum() || !node->Param(2).IsStr()) {
      LogGeneral(" <%d:%d cursor syntax error> ", line, column);
      continue;
    }
    auto record = std::make_unique<CursorRecord>();
    record->hotspotX = node->Param(0).AsFloat();
    record->hotspotY = node->Param(1).AsFloat();
    int loop = 0;
    // Each number adds a frame with that delay, and a string marks the next frame as the loop
    // start. The values 10, 10, a string and 20 give three frames that loop from frame 2. If there
    // are several strings, the last one counts.
    for (int p = 3; p < node->paramCount && record->FrameCount() < kMaxCursorFrames; ++p) {
      const DefToken& token = node->Param(p);
      if (token.IsNum()) {
        record->delays.push_back(TruncToInt(token.AsFloat()));
        // Holds the place until the textures are fetched below. Both lists must stay equally long,
        // because DrawCursor indexes them with the same frame number.
        record->frames.push_back(-1);
      } else if (token.IsStr()) {
        loop = record->FrameCount();
      } else {
        LogGeneral(" <%d:%d token ignored> ", line, column);
      }
    }
    // A cursor needs a frame, and its loop must start at one of its frames.
    if (record->FrameCount() == 0) {
      LogGeneral(" <%d:%d cursor syntax error> ", line, column);
      continue;
    }
    // A string after the last delay would point one past the end: with three frames, 3 becomes 2.
    record->loopFrame = std::min(loop, record->FrameCount() - 1);
    const std::string name(node->Param(2).Text());
    for (int i = 0; i < record->FrameCount(); ++i) {
      char suffix[16];
      // Frames are numbered from 00, so the name "arrow" gives arrow00, arrow01 and so on. The
      // limit of 100 frames keeps the number at two digits.
      std::snprintf(suffix, sizeof suffix, "%02d", i);
      record->frames[static_cast<size_t>(i)] = GetUiTexture(base, name + suffix, kTextureGroupPermanent);
    }
    // The keyword's index serves as the slot number. A second entry with the same keyword replaces
    // the first, and SetCursor drops an index outside the slots.
    wm.SetCursor(node->KeywordIndex(), std::move(record));
  }
  LogGeneral("OK\n");
  wm.SetCursorType(0);
  return 0;
}

}  // namespace

// Differs from LoadDrawnCursorSetText only in where the text comes from. Both set the grammar
// before loading and share ApplyCursorRes, so the same checks apply to either source.
int LoadDrawnCursorSet(std::string_view folder) {
  const std::string base(folder);
  DefReader reader;
  reader.SetCursorGrammar();
  const int loaded = reader.Load(base + "\\res");
  return ApplyCursorRes(reader, loaded, base);
}

int LoadDrawnCursorSetText(std::string_view folder, std::string_view resText) {
  DefReader reader;
  reader.SetCursorGrammar();
  const int loaded = reader.LoadText(resText);
  return ApplyCursorRes(reader, loaded, std::string(folder));
}

}  // namespace kvz
