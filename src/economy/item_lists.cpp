// The items net's outside views: list files that allow or disable items by name, the
// requirement lines of the item tooltips, and eaiitm<n>, the file of a player's done items.
#include <cstring>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "economy/economy_files.h"
#include "economy/items_net.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "render/chunk_file.h"
#include "world/grid.h"

namespace kvz {

namespace {

// Bytes 33 to 127 make up names. Space, tab, carriage return and bytes from 128 up end a name, so
// a line ending in "\r\n" leaves no '\r' in it.
bool NameByte(unsigned char c) { return c >= 33 && c <= 127; }

const char* KindKey(int32_t kind) {
  switch (kind) {
    case kItemBuilding: return "sm_building";
    case kItemUnit: return "sm_unit";
    case kItemResearch: return "sm_research";
    case kItemUpgrade1: return "sm_upg1";
    case kItemUpgrade2: return "sm_upg2";
    case kItemUpgrade3: return "sm_upg3";
    default: return nullptr;
  }
}

std::string FileName(int player) { return "eaiitm" + std::to_string(player); }

// The next entry of the file when it has the key and exactly `size` bytes (any size for 0).
const ChunkDirEntry* NextOf(ChunkFileReader& reader, const ChunkDirEntry* after, uint32_t key, uint32_t size,
                            std::vector<uint8_t>& body) {
  // Passing null starts at the file's first entry. The key must be that of the directly following
  // entry; nothing is skipped to find it, so callers have to ask in the order of writing.
  const ChunkDirEntry* entry = reader.next_entry(after);
  if (entry == nullptr || entry->key != key || (size != 0 && entry->size != size)) return nullptr;
  body.clear();
  if (entry->size > 0 && reader.read_entry(body, entry) < 0) return nullptr;
  return entry;
}

}  // namespace

// ---------------------------------------------------------------- list files

void items_net::read_list_text(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without '\n', end is text.size() and pos goes one past it, which ends the
    // loop.
    pos = end + 1;
    size_t k = 0;
    while (k < line.size() && !NameByte(static_cast<unsigned char>(line[k]))) ++k;
    line.remove_prefix(k);
    if (line.empty() || line[0] == '#' || line.substr(0, 2) == "//") continue;
    ItemListEntry entry;
    // The '!' comes off before the name is cut: "  !tank_upg1 old" gives disable 1 and the name
    // "tank_upg1", and the rest of the line is ignored.
    if (line[0] == '!') {
      entry.disable = 1;
      line.remove_prefix(1);
    }
    size_t n = 0;
    while (n < line.size() && NameByte(static_cast<unsigned char>(line[n]))) ++n;
    entry.name.assign(line.substr(0, n));
    // Entries are appended, so several texts add up in reading order until clear() empties the
    // list.
    listEntries.push_back(std::move(entry));
  }
}

void items_net::load_list_file(std::string_view fileName) {
  std::string text;
  const PackedFileSystem::WholeRead read = FileSystem().ReadWholeFile(fileName, text);
  if (read != PackedFileSystem::WholeRead::kRead && read != PackedFileSystem::WholeRead::kShort) {
    LogEai(" items_net: list file %.*s not read\n", static_cast<int>(fileName.size()), fileName.data());
    return;
  }
  read_list_text(text);
}

void items_net::ApplyEntries(bool release) {
  // From the head of the stack down: the last line read is applied first, so an earlier line's
  // marks stand.
  for (auto it = listEntries.rbegin(); it != listEntries.rend(); ++it) {
    // A '!' line disables in both passes. A plain line enables in the normal pass; in the release
    // pass it merely lifts the disabling, along with that of the things the item needs.
    const int mode = it->disable != 0 ? 1 : release ? 2 : 0;
    Mark(it->name, mode);
    if (it->name.empty()) continue;
    // Mark compares whole names, and requirement names may carry these endings, so the plain name
    // alone would miss them.
    Mark(it->name + "_created", mode);
    Mark(it->name + "_researched", mode);
  }
  // Mark refreshes the items it matched, but an item's availability also reads its prerequisite's
  // allowed flag, so the followers need this pass. Index order will do, since availability is not
  // computed from other items' availability.
  for (int32_t i = 0; i < count(); ++i) update_availability(i);
}

void items_net::apply_list() { ApplyEntries(false); }
void items_net::apply_list_release() { ApplyEntries(true); }

// ---------------------------------------------------------------- requirement texts

uint32_t items_net::TextColor(int32_t item) const {
  // Done is tested first because a building or unit item can be done and available at once.
  if (items[item].done != 0) return Tooltip_NeededItemsReadyColor;
  if (items[item].available != 0) return Tooltip_NeededItemsAvailableColor;
  return Tooltip_NeededItemsFutureColor;
}

namespace {

void AppendLine(std::string& out, const char* indent, uint32_t color, const UnitTemplate* t, int32_t kind,
                bool created) {
  char colour[16];
  // The mask drops the top byte, which keeps the number at six digits: 0xFF00A0FF gives
  // "{00a0ff}{b}", 11 characters that fit the buffer with the closing zero.
  std::snprintf(colour, sizeof colour, "{%06x}{b}", color & 0xFFFFFFu);
  out += indent;
  out += colour;
  out += Texts().Get(t != nullptr ? t->nameKey : std::string());
  out += ' ';
  const char* key = KindKey(kind);
  if (key != nullptr) out += Texts().Get(key);
  if (created) out += "<created> ";
  out += "{p}\n";
}

}  // namespace

bool items_net::append_item_text(int32_t item, std::string& out) const {
  if (item < 0 || item >= count()) return false;
  const int32_t p = items[item].prerequisite;
  // A prerequisite that a list file allowed no longer holds the item back, so it gets no line.
  if (p < 0 || items[p].allowed != 0) return false;
  AppendLine(out, "   ", TextColor(p), items[p].unitTemplate, items[p].kind, false);
  return true;
}

bool items_net::append_requirement_text(const ItemRequirement* r, std::string& out) const {
  if (r == nullptr || r->allowed != 0 || r->item < 0 || r->item >= count()) return false;
  const ItemsNetItem& it = items[r->item];
  AppendLine(out, "  ", TextColor(r->item), it.unitTemplate, it.kind, r->created != 0);
  return true;
}

void items_net::get_requirements_text(const UnitTemplate* t, int32_t kind, std::string& out) const {
  out.clear();
  const int32_t i = index_of(t, kind);
  if (i < 0) return;
  append_item_text(i, out);
  for (const ItemRequirementGroup& g : items[i].groups) {
    for (const ItemRequirement& r : g.requirements) {
      // append_item_text has dealt with the prerequisite already; without this test it could be
      // listed twice.
      if (r.item >= 0 && r.item == items[i].prerequisite) continue;
      append_requirement_text(&r, out);
    }
  }
}

// ---------------------------------------------------------------- eaiitm

bool ReadItemsFile(ChunkFileReader& reader, std::vector<ItemsFileEntry>& entries, std::string* reason) {
  entries.clear();
  if (!reader.is_open()) return RefuseEconomyFile(reason, "missing");
  if (reader.type() != kItemsFileType) return RefuseEconomyFile(reason, "not an items file");
  if (reader.version() != kItemsFileVersion) return RefuseEconomyFile(reason, "wrong version");
  std::vector<uint8_t> body;
  const ChunkDirEntry* entry = NextOf(reader, nullptr, kItemsKeyCount, 4, body);
  if (entry == nullptr) return RefuseEconomyFile(reason, "no count");
  const uint32_t count = ReadLe32(body.data());
  // The file's end stops the reading whatever the count says.
  for (uint32_t n = 0; n < count; ++n) {
    // An item is three entries in a row: kind, name length, name. It is pushed after the third has
    // passed, so a break drops a half-read item and keeps those before it.
    const ChunkDirEntry* kind = NextOf(reader, entry, kItemsKeyKind, 4, body);
    if (kind == nullptr) break;
    ItemsFileEntry item;
    item.kind = static_cast<int32_t>(ReadLe32(body.data()));
    const ChunkDirEntry* length = NextOf(reader, kind, kItemsKeyNameLength, 4, body);
    if (length == nullptr) break;
    const uint32_t size = ReadLe32(body.data());
    const ChunkDirEntry* name = NextOf(reader, length, kItemsKeyName, 0, body);
    // The length is stored twice, in its own entry and as the size of the name entry; a mismatch
    // ends the reading.
    if (name == nullptr || name->size != size) break;
    item.name.assign(reinterpret_cast<const char*>(body.data()), body.size());
    entries.push_back(std::move(item));
    entry = name;
  }
  return true;
}

bool items_net::load_from(ChunkFileReader& reader, std::string* reason) {
  std::vector<ItemsFileEntry> entries;
  if (!ReadItemsFile(reader, entries, reason)) return false;
  for (const ItemsFileEntry& e : entries) {
    if (e.name.empty()) continue;
    for (ItemsNetItem& it : items) {
      // Sets the flag directly, without set_done's spreading to other items; the loop below then
      // works out availability for the whole table. Flags are raised here and not cleared, and the
      // net must have been built before.
      if (it.kind == e.kind && it.unitTemplate != nullptr && it.unitTemplate->name == e.name) it.done = 1;
    }
  }
  for (int32_t i = 0; i < count(); ++i) update_availability(i);
  return true;
}

void items_net::load(const PlayerRecord* player) {
  if (player == nullptr) return;
  const std::string name = FileName(player->Index());
  const std::string folder = EconomyLoadFolder(name);
  ChunkFileReader reader(folder.c_str(), name.c_str());
  // A missing file returns quietly here, since load_from would have it logged as refused.
  if (!reader.is_open()) return;
  std::string reason;
  if (!load_from(reader, &reason)) LogEai(" items_net: %s refused: %s\n", name.c_str(), reason.c_str());
}

bool items_net::save_to(const char* folder, const char* name) const {
  uint32_t done = 0;
  for (const ItemsNetItem& it : items) done += it.done != 0 ? 1 : 0;
  if (done == 0) return true;
  ChunkFileWriter writer(folder, name);
  if (!writer.is_open()) return false;
  writer.set_type(kItemsFileType);
  writer.set_version(kItemsFileVersion);
  // The count is taken with the same test as the loop below, so it equals the number of entry
  // triples that follow.
  writer.add_chunk(kItemsKeyCount, 4, &done);
  for (const ItemsNetItem& it : items) {
    if (it.done == 0) continue;
    // Both branches make a temporary string, a copy of the name or an empty one; binding it to the
    // reference keeps it alive to the end of the loop body.
    const std::string& templateName = it.unitTemplate != nullptr ? it.unitTemplate->name : std::string();
    const int32_t kind = it.kind;
    const uint32_t length = static_cast<uint32_t>(templateName.size());
    writer.add_chunk(kItemsKeyKind, 4, &kind);
    writer.add_chunk(kItemsKeyNameLength, 4, &length);
    writer.add_chunk(kItemsKeyName, length, templateName.data());
  }
  return writer.finish();
}

bool items_net::save(const PlayerRecord* player) const {
  if (player == nullptr) return true;
  return save_to(kEconomySaveFolder, FileName(player->Index()).c_str());
}

}  // namespace kvz
