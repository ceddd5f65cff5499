// The thirteen grammars of the game's definition files and the keyword lookup they share.
#include "base/def_grammars.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/def_reader.h"
#include "base/power_of_two.h"

namespace kvz {

namespace {

// Turns compact constant tables into grammar objects that tell a reader which words are keywords,
// what parameters they take and which blocks may hold them. Each accessor builds its grammar on
// the first call: Table expands the rows, and the constructor turns parent names into bit masks
// and fills an open-addressing hash table. After that a word goes through Classify, which yields a
// kind and a row number, and that row number goes to BlockAllowedIn or CommandAllowedIn together
// with the enclosing block's row. A keyword's row number is its position in its table, so the
// order of rows matters as much as their text.
constexpr int32_t kS = kDefParamStr;
// Stands for every kind letter other than S, because ParseKinds tests for S alone.
constexpr int32_t kN = kDefParamNum;

// One row of a grammar table as written below: the keyword; its parameters ("" none, "*" any
// tokens, "S*" strings, "N*" numbers, else exactly the kinds listed: S a string, N a number, a
// count after a letter repeating it, so "SN3" is a string and three numbers); the blocks that
// may hold it, separated by blanks. Plain constant rows keep this file quick to compile.
struct DefGrammarRow {
  // Compared byte for byte with the words of a file, case included. A changed spelling here makes
  // the old word an ordinary string to Classify.
  const char* keyword;
  // Only the letters S and N, each with an optional decimal count, or one of the three starred
  // forms alone. A star inside a longer text has no special meaning.
  const char* kinds;
  // Names of blocks from the same grammar, with exactly one blank between two names. An empty text
  // means that no block may hold the keyword, which is how outermost blocks are written.
  const char* parents;
};

// Reads the text from left to right and appends one entry to kinds for each expected parameter.
// "N6S2N3" becomes six numbers, two strings and three numbers, so count ends as 11. An empty text
// skips the loop and leaves a count of 0, meaning no parameters.
DefParamSpec ParseKinds(std::string_view text) {
  DefParamSpec spec;
  // The starred forms must be tested before the loop, which would read the star as one more
  // number: "S*" would come out as a string followed by a number. They carry a marker in place of
  // a count and leave kinds empty.
  if (text == "*") return {DefParamSpec::kAnyTokens, {}};
  if (text == "S*") return {DefParamSpec::kStrList, {}};
  if (text == "N*") return {DefParamSpec::kNumList, {}};
  for (size_t i = 0; i < text.size();) {
    // The index moves past the letter here, so the digit loop below starts right behind it and the
    // outer loop always makes progress.
    const int32_t kind = text[i++] == 'S' ? kS : kN;
    // Zero means that no digits followed. The insertion below then adds one entry, so "SN" gives
    // one string and one number; a written count of 0 would also give one.
    size_t count = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') count = count * 10 + static_cast<size_t>(text[i++] - '0');
    spec.kinds.insert(spec.kinds.end(), count == 0 ? 1 : count, kind);
  }
  // For the fixed forms count always equals the length of kinds, so the two can be used together
  // as size and content.
  spec.count = static_cast<int32_t>(spec.kinds.size());
  return spec;
}

// Taking the array by reference lets the compiler deduce N, so a table can grow without a separate
// length to keep in step. Entries come out in row order, which makes the index in the vector the
// row number noted beside each row.
template <size_t N>
std::vector<DefGrammarEntry> Table(const DefGrammarRow (&rows)[N]) {
  std::vector<DefGrammarEntry> table;
  table.reserve(N);
  for (const DefGrammarRow& row : rows) {
    DefGrammarEntry entry{row.keyword, ParseKinds(row.kinds), {}};
    // Cuts one name off the front in each pass. For "object object2" the first blank is at 6,
    // giving "object"; the rest has no blank and gives "object2"; then the view is empty and the
    // loop ends. An empty parent text adds no names at all.
    for (std::string_view parents = row.parents; !parents.empty();) {
      const size_t blank = parents.find(' ');
      // When no blank is left, blank is npos and substr takes everything up to the end, so the
      // last name needs no case of its own.
      entry.parents.emplace_back(parents.substr(0, blank));
      // The npos test is what ends the loop: npos + 1 wraps to 0, and substr(0) would hand back
      // the same name for ever.
      parents = blank == std::string_view::npos ? std::string_view() : parents.substr(blank + 1);
    }
    table.push_back(std::move(entry));
  }
  return table;
}

// FNV-1a: the keywords are short, and the table is sparse enough that most lookups of a word
// that is no keyword end at the first empty slot.
uint32_t HashWord(std::string_view word) {
  // The starting value and the multiplier below are the standard 32-bit FNV constants. An empty
  // word returns this starting value unchanged.
  uint32_t h = 2166136261u;
  for (char c : word) {
    // The cast keeps bytes from 0x80 up in the range 128 to 255. Where char is signed they would
    // otherwise be sign-extended and flip the upper bits of the hash too.
    h ^= static_cast<uint8_t>(c);
    // Overflow is part of the scheme: unsigned arithmetic keeps the product modulo 2^32.
    h *= 16777619u;
  }
  return h;
}

}  // namespace

// Works on the members in its body, since the parameters have been moved from by then. The masks
// need the finished block table, and the hash table needs both tables for its size. Nothing is
// reported for a wrong row: an unknown parent name just adds no bit.
DefGrammar::DefGrammar(std::string name, std::vector<DefGrammarEntry> blocks, std::vector<DefGrammarEntry> commands,
                       uint32_t maxFileBytes)
    : name_(std::move(name)), maxFileBytes_(maxFileBytes), blocks_(std::move(blocks)), commands_(std::move(commands)) {
  // Parent sets become bit masks over the block rows; a name that is no block of this grammar
  // can never match, as a parent list naming it could never be satisfied.
  auto masks = [this](const std::vector<DefGrammarEntry>& rows) {
    // One mask for each row, in the same order, so that a row number from Classify indexes the
    // mask vector directly.
    std::vector<uint64_t> out;
    out.reserve(rows.size());
    for (const DefGrammarEntry& row : rows) {
      uint64_t m = 0;
      for (const std::string& parent : row.parents) {
        // A mask has 64 bits, so only the first 64 block rows can serve as parents; shifting by 64
        // or more would be undefined. The largest block table here has ten rows.
        for (size_t b = 0; b < blocks_.size() && b < 64; ++b) {
          // Bit b stands for block row b. In the scenario grammar "scenario cond case default"
          // names rows 0, 1, 3 and 4, so the mask is 1 + 2 + 8 + 16 = 27, and bit 2, for switch,
          // stays clear.
          if (blocks_[b].keyword == parent) m |= uint64_t{1} << b;
        }
      }
      // A row without parents still gets its entry, a mask of 0; skipping it would shift the masks
      // of all rows behind it.
      out.push_back(m);
    }
    return out;
  };
  // Blocks are checked against the block table as well: a nested block names its parents just as a
  // command does.
  blockParents_ = masks(blocks_);
  commandParents_ = masks(commands_);

  // Four slots for each keyword keep the table at most a quarter full, so a probe always meets a
  // free slot and stops. The event grammar has 3 blocks and 66 commands: 4 * 69 = 276, which gives
  // 512 slots. The smallest grammar, with two keywords, gets the minimum of 16.
  const size_t size = std::max<size_t>(16, NextPowerOfTwo(static_cast<uint32_t>(4 * (blocks_.size() + commands_.size()))));
  // New slots have empty keys, and an empty key is what Insert and Classify take as a free slot.
  slots_.resize(size);
  // With a power of two as size, masking with size - 1 gives the remainder of the division, both
  // for the first slot and when a probe wraps past the end.
  mask_ = static_cast<uint32_t>(size - 1);
  // Commands first, then blocks over them: a word in both tables is a block keyword.
  for (size_t i = 0; i < commands_.size(); ++i) Insert(commands_[i].keyword, kDefCommandToken, static_cast<int32_t>(i));
  // Must run after the commands, as Insert lets a block replace a command but not the reverse.
  // None of the grammars below has a word in both tables, so at present this order decides
  // nothing.
  for (size_t i = 0; i < blocks_.size(); ++i) Insert(blocks_[i].keyword, kDefBlockToken, static_cast<int32_t>(i));
}

// Linear probing: starts at the slot of the hash and steps on until it finds the same keyword or a
// free slot. Slots are never emptied again, so the chain a lookup follows stays unbroken. The key
// must not be empty, since its slot would still count as free.
void DefGrammar::Insert(std::string_view key, int32_t kind, int32_t index) {
  for (uint32_t i = HashWord(key) & mask_;; i = (i + 1) & mask_) {
    Slot& slot = slots_[i];
    if (slot.key.empty() || slot.key == key) {
      // The first row of a keyword keeps it within one table; a block replaces a command.
      if (!slot.key.empty() && (slot.kind == kind || kind == kDefCommandToken)) return;
      // Either fills a free slot or overwrites a command of the same name in place. The replaced
      // command stays in commands_ with its row number, but Classify no longer leads to it.
      slot = {key, kind, index};
      return;
    }
  }
}

// Follows the same probe path as Insert, so a keyword is found in the slot where it was put. The
// index counts within the table that the returned kind names: command 0 and block 0 are different
// rows. A word that is no keyword is an ordinary string, not an error.
int32_t DefGrammar::Classify(std::string_view word, int32_t& index) const {
  // An empty word can never be a keyword, so it skips the probe.
  if (!word.empty()) {
    for (uint32_t i = HashWord(word) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      // A free slot proves the word absent, because Insert would have used that slot for it. This
      // is also what ends the loop for unknown words.
      if (slot.key.empty()) break;
      if (slot.key == word) {
        index = slot.index;
        return slot.kind;
      }
    }
  }
  // Reached for every word that is no keyword. Allowed refuses a row of -1, so passing the index
  // on unchecked gives false, not a read outside the masks.
  index = -1;
  return kDefStr;
}

// Tests the parent's bit in the mask of the row. In the scenario grammar case has the parent
// switch, block row 2, so its mask is 4: 4 >> 2 is 1 and switch may hold it, while 4 >> 0 has a
// clear low bit and scenario may not.
bool DefGrammar::Allowed(const std::vector<uint64_t>& masks, int32_t row, int32_t parentBlock) {
  // The row is checked for sign before the cast to size_t. A parent of 64 or more would make the
  // shift undefined, and a negative one, as for a word outside all blocks, is refused as well.
  if (row < 0 || static_cast<size_t>(row) >= masks.size() || parentBlock < 0 || parentBlock >= 64) return false;
  return (masks[static_cast<size_t>(row)] >> parentBlock) & 1u;
}

// Takes block row numbers for both arguments. A block with no parents gets false whatever the
// parent, so whether it may stand at the outermost level cannot be asked here.
bool DefGrammar::BlockAllowedIn(int32_t block, int32_t parentBlock) const {
  return Allowed(blockParents_, block, parentBlock);
}

// The first number counts commands and the second counts blocks. Swapping them may still be in
// range and would then silently test the wrong pair.
bool DefGrammar::CommandAllowedIn(int32_t command, int32_t parentBlock) const {
  return Allowed(commandParents_, command, parentBlock);
}

// The static is built once, on the first call, and lives until the program ends, so the reference
// can be kept; C++ also makes that first call thread-safe. The other accessors follow the same
// pattern. The grammar nests: switch holds only case and default, while those two can hold further
// cond and switch blocks.
const DefGrammar& ScenarioGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"scenario", "S", ""},  // 0
      {"cond", "*", "scenario cond case default"},  // 1
      {"switch", "", "scenario cond case default"},  // 2
      {"case", "*", "switch"},  // 3
      {"default", "", "switch"},  // 4
  };
  // No command lists switch as a parent, so a command must stand inside one of its case or default
  // blocks.
  static constexpr DefGrammarRow kCommands[] = {
      {"play", "S", "scenario cond case default"},  // 0
      {"set", "S", "scenario cond case default"},  // 1
      {"map", "S", "scenario cond case default"},  // 2
      {"set_skin", "S", "scenario cond case default"},  // 3
  };
  static const DefGrammar grammar("scenario", Table(kBlocks), Table(kCommands));
  return grammar;
}

// Its single block has the same name as the one in MissionResourceGrammar, but the two share no
// rows: a block name has a meaning only within its own grammar.
const DefGrammar& ScenarioResourceGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"resource", "", ""},  // 0
  };
  static constexpr DefGrammarRow kCommands[] = {
      {"icon_texture", "SN", "resource"},  // 0
  };
  static const DefGrammar grammar("scenario_resource", Table(kBlocks), Table(kCommands));
  return grammar;
}

// The only grammar that passes its own file limit; the others take the constructor's default. 48u
// << 20 is 50,331,648 bytes, which leaves 3,072 bytes for each of 16,384 objects. Block object2
// takes a number after its string but accepts the same commands as object.
const DefGrammar& ObjectGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"object", "S", ""},  // 0
      {"object2", "SN", ""},  // 1
      {"player", "", ""},  // 2
  };
  // A row put in the middle renumbers all rows behind it, and with them the index that Classify
  // returns. New keywords therefore belong at the end, where ehq_first_creators and helper_bob
  // stand. Commands for both object blocks have the mask 1 + 2 = 3, those for player have 4.
  static constexpr DefGrammarRow kCommands[] = {
      {"control", "S", "player"},  // 0
      {"player_name", "S", "player"},  // 1
      {"iq", "N", "player"},  // 2
      {"resources", "N5", "player"},  // 3
      {"color", "N", "player"},  // 4
      {"event_name", "S", "object object2"},  // 5
      {"healh", "N", "object object2"},  // 6
      {"upgrade", "N", "object object2"},  // 7
      {"level", "N", "object object2"},  // 8
      {"name", "S", "object object2"},  // 9
      {"position", "N3", "object object2"},  // 10
      {"direction", "N", "object object2"},  // 11
      {"ai_script", "S", "object object2"},  // 12
      {"ai_order", "S", "object object2"},  // 13
      {"transp_id", "N", "object object2"},  // 14
      {"destruction_time_begin", "N", "object object2"},  // 15
      {"destruction_time", "N", "object object2"},  // 16
      {"is_dead", "N", "object object2"},  // 17
      {"con_priority", "N", "object object2"},  // 18
      {"work_state", "N", "object object2"},  // 19
      {"last_tab", "N", "object object2"},  // 20
      {"creating_entity", "SN", "object object2"},  // 21
      {"creation_target", "N", "object object2"},  // 22
      {"creation_resources", "N7", "object object2"},  // 23
      {"current_state", "N2", "object object2"},  // 24
      {"experience", "N", "object object2"},  // 25
      {"air_status", "N", "object object2"},  // 26
      {"landing_state", "N3", "object object2"},  // 27
      {"entity_inside", "N", "object object2"},  // 28
      {"target_pos", "N4", "object object2"},  // 29
      {"building_data", "N32", "object object2"},  // 30
      {"building_data2", "N*", "object object2"},  // 31
      {"ehq_data", "N5", "object object2"},  // 32
      {"crq_data", "N5", "object object2"},  // 33
      {"free_creator_id", "N", "object object2"},  // 34
      {"working_creator_id", "N", "object object2"},  // 35
      {"creator_data", "N9", "object object2"},  // 36
      {"creator_path", "N4", "object object2"},  // 37
      {"anim_position", "N3", "object object2"},  // 38
      {"rocket_state", "N", "object object2"},  // 39
      {"rocket_startpoint", "N3", "object object2"},  // 40
      {"rocket_maneuverendpoint", "N3", "object object2"},  // 41
      {"rocket_activeendpoint", "N3", "object object2"},  // 42
      {"rocket_balisticendpoint", "N3", "object object2"},  // 43
      {"rocket_hitpoint", "N3", "object object2"},  // 44
      {"rocket_workspeed", "N3", "object object2"},  // 45
      {"rocket_startspeed", "N3", "object object2"},  // 46
      {"rocket_startacceleration", "N3", "object object2"},  // 47
      {"rocket_gravitation", "N", "object object2"},  // 48
      {"rocket_timeline", "N5", "object object2"},  // 49
      {"rocket_coef_a", "N3", "object object2"},  // 50
      {"rocket_coef_b", "N3", "object object2"},  // 51
      {"rocket_coef_c", "N3", "object object2"},  // 52
      {"rocket_coef_d", "N3", "object object2"},  // 53
      {"service_energy", "N", "object object2"},  // 54
      {"prev_time", "N", "object object2"},  // 55
      {"creator_position", "N3", "object object2"},  // 56
      {"sub_status", "N", "object object2"},  // 57
      {"dive_state", "N3", "object object2"},  // 58
      {"scrap_resources", "N4", "object object2"},  // 59
      // Our addition: whether an economy headquarters has made its first drones, so that a
      // loaded one that lost them all does not make them again.
      {"ehq_first_creators", "N", "object object2"},  // 60
      // Our addition: where an editor marker stands in its bob and spin, so that a loaded one
      // moves on from there.
      {"helper_bob", "N2", "object object2"},  // 61
  };
  // As many objects as a file may create (16,384), each with the commands a building or a
  // rocket writes (about 1.5 KB), with room to spare.
  static const DefGrammar grammar("object", Table(kBlocks), Table(kCommands), 48u << 20);
  return grammar;
}

// Shares the block name object with ObjectGrammar but asks for three strings after it. The keyword
// upgrade differs too: a number, a string and a number here, a single number there.
const DefGrammar& UnitTypeGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"object", "S3", ""},  // 0
  };
  // Commands whose parameters vary in number use a starred form: "S*" and "N*" still fix the kind
  // of each parameter, while "*", used by the five cond rows, leaves the tokens open.
  // set_ballistic_shot has an empty text and so takes nothing.
  static constexpr DefGrammarRow kCommands[] = {
      {"unit_type", "S", "object"},  // 0
      {"sight", "N2", "object"},  // 1
      {"night_sight", "N", "object"},  // 2
      {"speed", "N", "object"},  // 3
      {"state_points", "N", "object"},  // 4
      {"info_id", "S", "object"},  // 5
      {"parent", "S", "object"},  // 6
      {"noise", "N3", "object"},  // 7
      {"noise_sensibility", "N2", "object"},  // 8
      {"action_points", "N3", "object"},  // 9
      {"energy_acc", "N2", "object"},  // 10
      {"energy_move", "N", "object"},  // 11
      {"energy_attack", "N", "object"},  // 12
      {"create_unit", "N5", "object"},  // 13
      {"create_cond", "*", "object"},  // 14
      {"repair_cost", "N", "object"},  // 15
      {"upgrade_cost", "N", "object"},  // 16
      {"research_unit", "N5", "object"},  // 17
      {"research_unitcond", "*", "object"},  // 18
      {"research_upg1", "N5", "object"},  // 19
      {"research_upg1cond", "*", "object"},  // 20
      {"research_upg2", "N5", "object"},  // 21
      {"research_upg2cond", "*", "object"},  // 22
      {"research_upg3", "N5", "object"},  // 23
      {"research_upg3cond", "*", "object"},  // 24
      {"movesnd_type", "S", "object"},  // 25
      {"sound_movement", "S*", "object"},  // 26
      {"sound_selection", "S*", "object"},  // 27
      {"sound_selection2", "S*", "object"},  // 28
      {"sound_selection3", "S*", "object"},  // 29
      {"sound_hit", "S*", "object"},  // 30
      {"sound_creation", "S*", "object"},  // 31
      {"sound_death", "S*", "object"},  // 32
      {"sound_attacklight", "S*", "object"},  // 33
      {"sound_attackheavy", "S*", "object"},  // 34
      {"sound_attackair", "S*", "object"},  // 35
      {"sound_attackwater", "S*", "object"},  // 36
      {"sound_attackdwater", "S*", "object"},  // 37
      {"sound_attackobjects", "S*", "object"},  // 38
      {"sound_work", "S*", "object"},  // 39
      {"attack_strength", "N6", "object"},  // 40
      {"attack_splash", "N6", "object"},  // 41
      {"attack_range", "N2", "object"},  // 42
      {"attack_inaccuracy", "N2", "object"},  // 43
      {"armor_base", "N", "object"},  // 44
      {"armor_thickness", "N4", "object"},  // 45
      {"state", "S*", "object"},  // 46
      {"explosion", "S*", "object"},  // 47
      {"explosion_strength", "N6", "object"},  // 48
      {"explosion_range", "N", "object"},  // 49
      {"move_type", "S", "object"},  // 50
      {"bullet", "S3", "object"},  // 51
      {"resource_consumption", "N2", "object"},  // 52
      {"upgrade", "NSN", "object"},  // 53
      {"construction_anim", "S*", "object"},  // 54
      {"create_unit_set", "S*", "object"},  // 55
      {"research_unit_set", "S*", "object"},  // 56
      {"research_weap1_set", "S*", "object"},  // 57
      {"research_weap2_set", "S*", "object"},  // 58
      {"research_weap3_set", "S*", "object"},  // 59
      {"cargo", "N2", "object"},  // 60
      {"attack_type", "S", "object"},  // 61
      {"leveling_destroy", "N", "object"},  // 62
      {"step_frames", "N*", "object"},  // 63
      {"special_bonus", "SN", "object"},  // 64
      {"set_ballistic_shot", "", "object"},  // 65
      {"base_tree", "N6S2N3", "object"},  // 66
      {"tint", "N*", "object"},  // 67
      {"wind_move", "N", "object"},  // 68
      {"weapons", "S6", "object"},  // 69
      {"camera_altitude", "N", "object"},  // 70
      {"camera_distance", "N", "object"},  // 71
      {"camera_altitude2", "N", "object"},  // 72
      {"camera_distance2", "N", "object"},  // 73
      {"mouseover_info", "S", "object"},  // 74
      {"upgrade_info", "NS", "object"},  // 75
      {"camera_fx", "S*", "object"},  // 76
  };
  static const DefGrammar grammar("unit_type", Table(kBlocks), Table(kCommands));
  return grammar;
}

// All commands accept any tokens, so this grammar settles only the keyword and its block; the
// parameters have to be judged by whoever uses them. The word default is a command here but a
// block in the scenario grammar.
const DefGrammar& CursorGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"cursors", "", ""},  // 0
  };
  static constexpr DefGrammarRow kCommands[] = {
      {"default", "*", "cursors"},  // 0
      {"selection", "*", "cursors"},  // 1
      {"drag_selection", "*", "cursors"},  // 2
      {"movement", "*", "cursors"},  // 3
      {"attack", "*", "cursors"},  // 4
      {"recharge", "*", "cursors"},  // 5
      {"take_scrap", "*", "cursors"},  // 6
      {"complete_service", "*", "cursors"},  // 7
      {"get_in", "*", "cursors"},  // 8
      {"repair", "*", "cursors"},  // 9
      {"upgrade", "*", "cursors"},  // 10
      {"transform", "*", "cursors"},  // 11
      {"land", "*", "cursors"},  // 12
      {"take_off", "*", "cursors"},  // 13
      {"submerge", "*", "cursors"},  // 14
      {"emerge", "*", "cursors"},  // 15
      {"aim_target", "*", "cursors"},  // 16
      {"disable", "*", "cursors"},  // 17
      {"help", "*", "cursors"},  // 18
  };
  static const DefGrammar grammar("cursor", Table(kBlocks), Table(kCommands));
  return grammar;
}

// A single block holds all the commands, so each of them has the mask 1.
const DefGrammar& MissionResourceGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"resource", "", ""},  // 0
  };
  // Mixed texts are read in order: "N4S5" for env_sound is four numbers and then five strings,
  // nine parameters in all, and "N3SN3" has its one string in the fourth place. Keywords such as
  // initiliaze_game_data must stay as spelled, since files are matched against exactly this text.
  static constexpr DefGrammarRow kCommands[] = {
      {"env_sound", "N4S5", "resource"},  // 0
      {"day_time", "N2", "resource"},  // 1
      {"sun_tex", "S", "resource"},  // 2
      {"sky_tex", "S", "resource"},  // 3
      {"cloud_tex", "S", "resource"},  // 4
      {"sun_color_sunset", "N3", "resource"},  // 5
      {"sun_color_sunrise", "N3", "resource"},  // 6
      {"sun_color_day", "N3", "resource"},  // 7
      {"surface_ambient", "N3", "resource"},  // 8
      {"surface_diffuse", "N3", "resource"},  // 9
      {"sun_rot", "N", "resource"},  // 10
      {"sun_shift", "N", "resource"},  // 11
      {"sun_light_day", "N3", "resource"},  // 12
      {"sun_light_night", "N3", "resource"},  // 13
      {"sun_light_sunrise", "N3", "resource"},  // 14
      {"sun_light_sunset", "N3", "resource"},  // 15
      {"object_ambient_scale", "N2", "resource"},  // 16
      {"night_ambient_delta", "N", "resource"},  // 17
      {"times", "N4", "resource"},  // 18
      {"night_blue", "N", "resource"},  // 19
      {"rnd_sound", "N2S5", "resource"},  // 20
      {"add_isle", "SN", "resource"},  // 21
      {"tileset", "S", "resource"},  // 22
      {"far_color", "N12", "resource"},  // 23
      {"cloud_layer", "N3SN3", "resource"},  // 24
      {"shadow_intensity", "N3", "resource"},  // 25
      {"isle_atmosphere", "S*", "resource"},  // 26
      {"start_resources", "N*", "resource"},  // 27
      {"music", "S", "resource"},  // 28
      {"game_time", "N2", "resource"},  // 29
      {"resources_cur", "N6", "resource"},  // 30
      {"resources_stats", "N6", "resource"},  // 31
      {"weather_data", "N9", "resource"},  // 32
      {"weather_start_time", "N", "resource"},  // 33
      {"alliance_turn", "N2", "resource"},  // 34
      {"briefing_cmnd", "N9S", "resource"},  // 35
      {"add_goal", "SN", "resource"},  // 36
      {"turn", "N", "resource"},  // 37
      {"event_flags", "N2", "resource"},  // 38
      {"event_actcond_flags", "N*", "resource"},  // 39
      {"event_stcond_flags", "N*", "resource"},  // 40
      {"player_control", "SN2", "resource"},  // 41
      {"tech_level_limit", "S", "resource"},  // 42
      {"erase_infrastructure", "N", "resource"},  // 43
      {"erase_units", "N", "resource"},  // 44
      {"erase_ehq", "N", "resource"},  // 45
      {"erase_research", "N", "resource"},  // 46
      {"erase_all", "N", "resource"},  // 47
      {"initiliaze_game_data", "N", "resource"},  // 48
      {"refill_mines", "", "resource"},  // 49
      {"add_player_icon", "NS", "resource"},  // 50
      {"limit_border", "SN", "resource"},  // 51
      {"move_island_units", "N", "resource"},  // 52
      {"multiplayer_flag", "S", "resource"},  // 53
      {"set_tai_flag", "S", "resource"},  // 54
      {"tai_setting", "SN2", "resource"},  // 55
      {"enable_hq_save", "N", "resource"},  // 56
      {"speed_up_time", "N", "resource"},  // 57
      {"turn_time_limit", "N3", "resource"},  // 58
      {"mission_name", "S", "resource"},  // 59
      {"undestroyable_ehq", "N", "resource"},  // 60
      {"set_average_level", "N2", "resource"},  // 61
      {"set_average_upgrade", "N2", "resource"},  // 62
      {"moons", "N11", "resource"},  // 63
      {"add_spawn_unit", "S", "resource"},  // 64
      {"set_spawn_properties", "N3SN3", "resource"},  // 65
      {"set_spawn_save", "N", "resource"},  // 66
      // Our addition: the stocks of every player that takes part, in a saved game's
      // game_data.def (player number, then the six stocks in resource order).
      {"player_resources", "N7", "resource"},  // 67
  };
  static const DefGrammar grammar("mission_resource", Table(kBlocks), Table(kCommands));
  return grammar;
}

// The outer block event holds two kinds of condition block, which accept the same commands.
// Conditions name both as parents and get the mask 2 + 4 = 6; all other commands belong to event
// itself and get 1. A condition written directly in event is therefore refused: 6 >> 0 has a clear
// low bit.
const DefGrammar& EventGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"event", "", ""},  // 0
      {"start_conds", "", "event"},  // 1
      {"activation_conds", "", "event"},  // 2
  };
  // Rows 2 to 34 are the conditions; the rows before and after them belong to event. A new
  // condition has to name both condition blocks to be usable in either.
  static constexpr DefGrammarRow kCommands[] = {
      {"name", "S", "event"},  // 0
      {"flags", "N", "event"},  // 1
      {"defined", "S", "start_conds activation_conds"},  // 2
      {"not_defined", "S", "start_conds activation_conds"},  // 3
      {"at_least_one", "S*", "start_conds activation_conds"},  // 4
      {"probability", "N", "start_conds activation_conds"},  // 5
      {"resource_accumulated", "SN", "start_conds activation_conds"},  // 6
      {"objects_destroyed", "NSN", "start_conds activation_conds"},  // 7
      {"objects_created", "NSN", "start_conds activation_conds"},  // 8
      {"object_visible", "S", "start_conds activation_conds"},  // 9
      {"time", "SN", "start_conds activation_conds"},  // 10
      {"turn", "SN", "start_conds activation_conds"},  // 11
      {"scenario_text", "S", "start_conds activation_conds"},  // 12
      {"units_in_square", "SN6", "start_conds activation_conds"},  // 13
      {"unit_wounded", "S", "start_conds activation_conds"},  // 14
      {"unit_destroyed", "S", "start_conds activation_conds"},  // 15
      {"unit_upgraded", "S", "start_conds activation_conds"},  // 16
      {"button_pressed", "N", "start_conds activation_conds"},  // 17
      {"unit_action", "SN", "start_conds activation_conds"},  // 18
      {"research_task", "S", "start_conds activation_conds"},  // 19
      {"object_selected", "S", "start_conds activation_conds"},  // 20
      {"camera_foward", "", "start_conds activation_conds"},  // 21
      {"camera_back", "", "start_conds activation_conds"},  // 22
      {"camera_left", "", "start_conds activation_conds"},  // 23
      {"camera_right", "", "start_conds activation_conds"},  // 24
      {"camera_up", "", "start_conds activation_conds"},  // 25
      {"camera_down", "", "start_conds activation_conds"},  // 26
      {"camera_yaw_left", "", "start_conds activation_conds"},  // 27
      {"camera_yaw_right", "", "start_conds activation_conds"},  // 28
      {"camera_pitch_up", "", "start_conds activation_conds"},  // 29
      {"camera_pitch_down", "", "start_conds activation_conds"},  // 30
      {"event_ended", "S", "start_conds activation_conds"},  // 31
      {"enter_pressed", "", "start_conds activation_conds"},  // 32
      {"space_pressed", "", "start_conds activation_conds"},  // 33
      {"object_deselected", "S", "start_conds activation_conds"},  // 34
      {"play_anim", "S", "event"},  // 35
      {"play_sound", "S", "event"},  // 36
      {"bind_script", "S2", "event"},  // 37
      {"change_player", "SN", "event"},  // 38
      {"special_AI", "S2", "event"},  // 39
      {"set_strings", "S*", "event"},  // 40
      {"create_object", "SN3", "event"},  // 41
      {"deactivate_buttons", "", "event"},  // 42
      {"deactivate_mouse", "", "event"},  // 43
      {"activate_button", "N", "event"},  // 44
      {"activate_mouse", "", "event"},  // 45
      {"highlight_button", "N", "event"},  // 46
      {"highlight_object", "S", "event"},  // 47
      {"display_text_box", "S", "event"},  // 48
      {"center_object", "S", "event"},  // 49
      {"select_object", "S", "event"},  // 50
      {"deselect_object", "S", "event"},  // 51
      {"finish_research", "", "event"},  // 52
      {"goal_reached", "N", "event"},  // 53
      {"mission_lost", "", "event"},  // 54
      {"water_level", "N6", "event"},  // 55
      {"terrain_change", "S", "event"},  // 56
      {"move_w_units", "N", "event"},  // 57
      {"remove_thq", "S", "event"},  // 58
      {"load_goals", "S", "event"},  // 59
      {"load_units", "NS", "event"},  // 60
      {"turn_off_highlight", "", "event"},  // 61
      {"activate_mbutton", "N", "event"},  // 62
      {"mark_event_done", "S", "event"},  // 63
      {"destroy_object", "NS", "event"},  // 64
      {"camera_controls", "N", "event"},  // 65
  };
  static const DefGrammar grammar("event", Table(kBlocks), Table(kCommands));
  return grammar;
}

// Every command takes exactly one string, and so does the block that holds them.
const DefGrammar& WeaponGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"weapon", "S", ""},  // 0
  };
  static constexpr DefGrammarRow kCommands[] = {
      {"shot_sound", "S", "weapon"},  // 0
      {"shot_anim", "S", "weapon"},  // 1
      {"exp_sound", "S", "weapon"},  // 2
      {"exp_anim", "S", "weapon"},  // 3
  };
  static const DefGrammar grammar("weapon", Table(kBlocks), Table(kCommands));
  return grammar;
}

// None of the ten blocks has a parent, so they stand side by side in a file and none may be nested
// in another, not even in menu.
const DefGrammar& MenuGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"menu", "S", ""},  // 0
      {"texture", "S", ""},  // 1
      {"text", "S", ""},  // 2
      {"submenu", "S", ""},  // 3
      {"back", "S", ""},  // 4
      {"choose", "S", ""},  // 5
      {"listing", "S", ""},  // 6
      {"slider", "S", ""},  // 7
      {"edit", "S", ""},  // 8
      {"button", "S", ""},  // 9
  };
  // The parent lists differ from row to row, so a new block type must be added to each command it
  // should accept. Row numbers of the blocks give the bits: default may stand in choose, listing,
  // slider and edit, rows 5 to 8, which makes 32 + 64 + 128 + 256 = 480.
  static constexpr DefGrammarRow kCommands[] = {
      {"x_poz", "N", "menu"},  // 0
      {"y_poz", "N", "menu"},  // 1
      {"x_size", "N", "menu texture text submenu back choose listing slider edit button"},  // 2
      {"y_size", "N", "menu texture text submenu back choose listing slider edit button"},  // 3
      {"graphic", "N2S", "menu submenu back choose listing slider edit button"},  // 4
      {"item", "N2S", "menu"},  // 5
      {"caption", "S", "menu submenu back choose listing slider edit button"},  // 6
      {"file", "S", "texture"},  // 7
      {"string", "S", "text"},  // 8
      {"menu_id", "S", "submenu"},  // 9
      {"default", "S", "choose listing slider edit"},  // 10
      {"list", "S", "choose listing"},  // 11
      {"min_val", "N", "slider"},  // 12
      {"max_val", "N", "slider"},  // 13
      {"step", "N", "slider"},  // 14
      {"x_offset", "N", "choose"},  // 15
      {"y_offset", "N", "choose"},  // 16
      {"lists_max", "N", "choose listing"},  // 17
      {"x_size_min", "N", "listing"},  // 18
      {"y_size_min", "N", "listing"},  // 19
      {"x_size_max", "N", "listing"},  // 20
      {"y_size_max", "N", "listing"},  // 21
      {"enter_cb", "S*", "menu"},  // 22
      {"leave_cb", "S*", "menu"},  // 23
      {"select_cb", "S*", "choose listing slider edit"},  // 24
      {"exec_cb", "S*", "button"},  // 25
      {"help", "S", "menu submenu back choose listing slider edit button"},  // 26
      {"help_color", "S", "menu submenu back choose listing slider edit button"},  // 27
      {"color", "S", "texture text choose listing slider edit"},  // 28
      {"color_act", "S", "texture text choose listing slider edit"},  // 29
      {"color_sel", "S", "listing"},  // 30
      {"color_act_sel", "S", "listing"},  // 31
      {"fi_svetla", "N", "slider"},  // 32
      {"psi_svetla", "N", "slider"},  // 33
      {"psi_plochy", "N", "slider"},  // 34
      {"center_x", "S", "text choose listing edit"},  // 35
      {"center_y", "S", "text choose listing edit"},  // 36
      {"smer", "S", "slider"},  // 37
      {"font_size", "N2", "text choose listing edit"},  // 38
      {"max_item_size", "N", "listing"},  // 39
      {"default_val", "S", "choose listing slider edit"},  // 40
  };
  static const DefGrammar grammar("menu", Table(kBlocks), Table(kCommands));
  return grammar;
}

// The two blocks have no command in common: time belongs to wait alone, and the other seven to
// move.
const DefGrammar& CameraMoveGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"move", "", ""},  // 0
      {"wait", "", ""},  // 1
  };
  static constexpr DefGrammarRow kCommands[] = {
      {"destination", "S", "move"},  // 0
      {"speed", "N", "move"},  // 1
      {"distance", "N2", "move"},  // 2
      {"direction", "SN", "move"},  // 3
      {"yaw", "SN", "move"},  // 4
      {"pitch", "N2", "move"},  // 5
      {"altitude", "N2", "move"},  // 6
      {"time", "N", "wait"},  // 7
  };
  static const DefGrammar grammar("camera_move", Table(kBlocks), Table(kCommands));
  return grammar;
}

// Here scenario is a command with one string, although it is the outermost block of the scenario
// grammar; the separate hash tables keep the two apart. The starred rows put no fixed length on
// stack and strings.
const DefGrammar& ScriptStateGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"state", "", ""},  // 0
  };
  static constexpr DefGrammarRow kCommands[] = {
      {"scenario", "S", "state"},  // 0
      {"cur_command", "N", "state"},  // 1
      {"stack", "N*", "state"},  // 2
      {"exec", "N", "state"},  // 3
      {"strings", "S*", "state"},  // 4
  };
  static const DefGrammar grammar("script_state", Table(kBlocks), Table(kCommands));
  return grammar;
}

// A text such as "SN4" asks for five parameters, the string first, so prob, wind and add_weather
// all have the same shape.
const DefGrammar& WeatherGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"weather", "", ""},  // 0
  };
  static constexpr DefGrammarRow kCommands[] = {
      {"time", "N", "weather"},  // 0
      {"change_time", "N", "weather"},  // 1
      {"prob", "SN4", "weather"},  // 2
      {"temper", "SN2", "weather"},  // 3
      {"temper_night", "N", "weather"},  // 4
      {"wind", "SN4", "weather"},  // 5
      {"add_weather", "SN4", "weather"},  // 6
  };
  static const DefGrammar grammar("weather", Table(kBlocks), Table(kCommands));
  return grammar;
}

// A path is valid only inside user_paths, row 1, so its mask is 2. Both path_group_list and
// user_paths are outermost blocks.
const DefGrammar& UserPathGrammar() {
  static constexpr DefGrammarRow kBlocks[] = {
      {"path_group_list", "", ""},  // 0
      {"user_paths", "", ""},  // 1
      {"path", "", "user_paths"},  // 2
  };
  // The words group and groups are separate keywords with different parents: the first belongs to
  // path_group_list, the second to path. Only whole words match, so neither is taken for the
  // other.
  static constexpr DefGrammarRow kCommands[] = {
      {"group", "N*", "path_group_list"},  // 0
      {"point", "N5", "path"},  // 1
      {"groups", "N*", "path"},  // 2
      {"rgroups", "N*", "path"},  // 3
  };
  static const DefGrammar grammar("user_path", Table(kBlocks), Table(kCommands));
  return grammar;
}

// The first call builds every grammar that has not been used yet. The pointers stay valid because
// they point to the accessors' statics. A new grammar must be added to this list by hand, or
// FindDefGrammar will not find it.
const std::vector<const DefGrammar*>& AllDefGrammars() {
  static const std::vector<const DefGrammar*> all = {
      &ScenarioGrammar(),    &ScenarioResourceGrammar(), &ObjectGrammar(),     &UnitTypeGrammar(),
      &CursorGrammar(),      &MissionResourceGrammar(),  &EventGrammar(),      &WeaponGrammar(),
      &MenuGrammar(),        &CameraMoveGrammar(),       &ScriptStateGrammar(), &WeatherGrammar(),
      &UserPathGrammar(),
  };
  return all;
}

// Compares with the name given to the constructor, such as "unit_type", exactly and with case. A
// plain scan is enough for so short a list. An unknown name gives null, which the caller has to
// check for.
const DefGrammar* FindDefGrammar(std::string_view name) {
  for (const DefGrammar* g : AllDefGrammars()) {
    if (g->Name() == name) return g;
  }
  return nullptr;
}

// These setters are members of DefReader defined beside the tables they select. Each one builds
// only its own grammar, on first use, and hands SetGrammar an object that lasts until the program
// ends.
void DefReader::SetScenarioGrammar() { SetGrammar(ScenarioGrammar()); }
void DefReader::SetScenarioResourceGrammar() { SetGrammar(ScenarioResourceGrammar()); }
// Selects the grammar with the raised file limit, so large object files need this setter and not
// the one for unit types, although both grammars have a block called object.
void DefReader::SetObjectGrammar() { SetGrammar(ObjectGrammar()); }
void DefReader::SetUnitTypeGrammar() { SetGrammar(UnitTypeGrammar()); }
void DefReader::SetCursorGrammar() { SetGrammar(CursorGrammar()); }
// Not interchangeable with SetScenarioResourceGrammar: both know a block called resource, but
// under the other grammar the commands would be classified as plain strings.
void DefReader::SetMissionResourceGrammar() { SetGrammar(MissionResourceGrammar()); }
void DefReader::SetEventGrammar() { SetGrammar(EventGrammar()); }
void DefReader::SetWeaponGrammar() { SetGrammar(WeaponGrammar()); }
void DefReader::SetMenuGrammar() { SetGrammar(MenuGrammar()); }
void DefReader::SetCameraMoveGrammar() { SetGrammar(CameraMoveGrammar()); }
void DefReader::SetScriptStateGrammar() { SetGrammar(ScriptStateGrammar()); }
void DefReader::SetWeatherGrammar() { SetGrammar(WeatherGrammar()); }
// Last in the same order as AllDefGrammars; a new grammar needs its accessor, its entry in that
// list and a setter here.
void DefReader::SetUserPathGrammar() { SetGrammar(UserPathGrammar()); }

}  // namespace kvz
