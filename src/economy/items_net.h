// A player's items net: the technology tree. One item for every building, unit, research and
// upgrade level the templates define, linked by their requirements; each item knows whether it
// is done (built, created or researched), available (can be produced now) and one step away
// from available (on the next list). The player's economy builds it at every mission load; the
// places where something is completed report to it, list files allow or disable items by name,
// and the done marks are saved in eaiitm<player>.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvz {

class ChunkFileReader;
class Entity;
class PlayerRecord;
class ScenarioCondition;
class UnitTemplate;

enum ItemKind : int32_t {
  kItemNone = -1,
  kItemTechnologyBase = 1,  // never made: a technology has no base item
  kItemBuilding = 2,
  kItemUnit = 3,
  kItemResearch = 4,
  kItemUpgrade1 = 5,
  kItemUpgrade2 = 6,
  kItemUpgrade3 = 7,
};

// eaiitm<n>: a chunk container of the player's done items.
constexpr uint32_t kItemsFileType = 64000;
constexpr uint32_t kItemsFileVersion = 0x10000;
constexpr uint32_t kItemsKeyCount = 64001;
constexpr uint32_t kItemsKeyKind = 64002;
constexpr uint32_t kItemsKeyNameLength = 64003;
constexpr uint32_t kItemsKeyName = 64004;
// The longest template name an eaiitm entry may hold (the file's name field is 100 bytes with
// its terminator).
constexpr uint32_t kItemsFileNameMax = 99;
// The longest name of a list-file line.
constexpr size_t kItemListNameMax = 255;

struct ItemRequirement {
  uint8_t created = 0;  // the name asked for an upgrade "_created"
  int32_t item = -1;    // the required item
  const ScenarioCondition* term = nullptr;
  int32_t nameIndex = 0;
  uint8_t allowed = 0;
  uint8_t disabled = 0;
  // The name as the expression wrote it (empty without a term).
  const std::string& Name() const;
};

// One term of a requirement expression; requirements newest first (the first is the last match).
struct ItemRequirementGroup {
  std::vector<ItemRequirement> requirements;
  uint8_t negated = 0;
};

struct ItemDependentLink {
  int32_t item = -1;
  uint8_t created = 0;
};

struct ItemsNetItem {
  int32_t kind = kItemNone;
  int32_t bonus = 0;
  int32_t price = 0;
  uint8_t done = 0;
  uint8_t available = 0;
  uint8_t onNextList = 0;
  uint8_t created = 0;
  const UnitTemplate* unitTemplate = nullptr;
  int32_t producer = -1;
  int32_t firstProduced = -1;
  int32_t nextProduced = -1;
  int32_t chainNext = -1;
  int32_t prerequisite = -1;
  int32_t chainRoot = -1;
  const std::vector<std::string>* nameList = nullptr;  // head first; null for base items
  uint8_t allowed = 0;
  uint8_t disabled = 0;
  int32_t availableNext = -1;
  int32_t availablePrev = -1;
  int32_t nextNext = -1;
  int32_t nextPrev = -1;
  std::vector<ItemRequirementGroup> groups;       // newest first
  std::vector<ItemDependentLink> dependents;      // newest first

  // The head of the name list; empty when there is none.
  const std::string& Name() const;
};

// One accepted line of a list file.
struct ItemListEntry {
  uint8_t disable = 0;
  std::string name;
};

// One entry of an eaiitm file.
struct ItemsFileEntry {
  int32_t kind = kItemNone;
  std::string name;
};

class items_net {
 public:
  items_net() = default;

  // ------------------------------------------------------------ queries
  static int32_t kind_of_list(int32_t category);
  int32_t index_of(const UnitTemplate* t, int32_t kind) const;
  bool is_available(const UnitTemplate* t, int32_t kind) const;
  bool is_done(const UnitTemplate* t, int32_t kind) const;
  int32_t get_top_kind(const UnitTemplate* t) const;
  int32_t get_top_next_kind(const UnitTemplate* t) const;
  int32_t get_top_done_kind(const UnitTemplate* t) const;
  int32_t get_upgrade_level(const UnitTemplate* t) const;
  // An available item to produce on the way to `item`, or -1.
  int32_t find_next_step(int32_t item) const;

  // ------------------------------------------------------------ changes
  // Builds the net over the template lists (the record is not read; null is fine).
  void build(PlayerRecord* player);
  void mark_existing_entities(PlayerRecord* player);
  void set_done_by_template(const UnitTemplate* t, int32_t kind, uint8_t value);
  void set_done(int32_t item, uint8_t value);
  void set_available(int32_t item, uint8_t value);
  void update_availability(int32_t item);
  void update_next_state(int32_t item);
  // The list-file marks by name; the list files pass their mode to Mark, so nothing calls these three.
  void enable(std::string_view name);
  void disable(std::string_view name);
  void undisable(std::string_view name);
  void release_prerequisites(int32_t item);
  // Orders in `academy` what keeps research of `t` waiting.
  void queue_prerequisite_research(const UnitTemplate* t, Entity* academy);
  void clear();

  // ------------------------------------------------------------ list files and texts
  // Reads a list file through the packed file system; a missing or empty file adds nothing.
  void load_list_file(std::string_view fileName);
  // Pushes the entries of a list file's text.
  void read_list_text(std::string_view text);
  void apply_list();
  void apply_list_release();
  // The requirement lines of the item of that template and kind (empty when there is none).
  void get_requirements_text(const UnitTemplate* t, int32_t kind, std::string& out) const;
  bool append_item_text(int32_t item, std::string& out) const;
  bool append_requirement_text(const ItemRequirement* requirement, std::string& out) const;

  // ------------------------------------------------------------ eaiitm
  // Writes eaiitm<player> into "save\work" (nothing when no item is done). False when a write
  // failed.
  bool save(const PlayerRecord* player) const;
  bool save_to(const char* folder, const char* name) const;
  // Reads eaiitm<player> from "save\work" when it is there, else from the mission folder.
  void load(const PlayerRecord* player);
  // Applies a read file's entries; false (and no change) when the file is refused.
  bool load_from(ChunkFileReader& reader, std::string* reason = nullptr);

  // ------------------------------------------------------------ fields
  std::vector<ItemListEntry> listEntries;  // the stack: the head is the last entry
  std::vector<ItemsNetItem> items;         // the item count is items.size()
  int32_t availableHead = -1;
  int32_t nextHead = -1;

  int32_t count() const { return static_cast<int32_t>(items.size()); }

 private:
  enum class GroupTest { kAvailability, kNextList, kStep };
  bool GroupSatisfied(const ItemRequirementGroup& group, GroupTest test) const;
  bool GroupResult(const ItemRequirementGroup& group, GroupTest test) const;
  bool Met(const ItemRequirement& r) const;
  bool Reachable(const ItemRequirement& r) const;
  void add_requirement(int32_t item, const UnitTemplate* u, int32_t kind, uint8_t created);
  int32_t FirstItemOf(const UnitTemplate* t) const;
  int32_t LaterFollower(int32_t item, int32_t after = -1) const;
  void Mark(std::string_view name, int mode);
  void ApplyEntries(bool release);
  uint32_t TextColor(int32_t item) const;

  // The first item of every template that has one (made by build).
  std::unordered_map<const UnitTemplate*, int32_t> firstItems_;
};

// Reads the entries of an eaiitm file: false with a reason when it is not one (nothing kept);
// a file that ends before its count keeps the entries read so far. Names of more than
// kItemsFileNameMax bytes are kept whole (they match no template).
bool ReadItemsFile(ChunkFileReader& reader, std::vector<ItemsFileEntry>& entries, std::string* reason);

// The player's items net, null when the player has no economy or no net.
items_net* ItemsNetOf(int player);
// The owner's items-net upgrade level of an entity's template (0 without a net).
int ItemsNetUpgradeLevel(const Entity* entity);

}  // namespace kvz
