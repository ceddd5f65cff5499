// The thirteen grammars of the game's definition files and the keyword lookup they share.
#include "base/def_grammars.h"

#include <utility>

#include "base/def_reader.h"

namespace kvz {

namespace {

constexpr int32_t kS = kDefParamStr;
constexpr int32_t kN = kDefParamNum;

struct Run {
  int32_t kind;
  int32_t count;
};

// Exactly these parameters, given as runs ("NUM x6, STR x2, NUM x3").
DefParamSpec Kinds(std::initializer_list<Run> runs) {
  DefParamSpec spec;
  for (const Run& run : runs) spec.kinds.insert(spec.kinds.end(), static_cast<size_t>(run.count), run.kind);
  spec.count = static_cast<int32_t>(spec.kinds.size());
  return spec;
}
DefParamSpec None() { return {}; }
DefParamSpec AnyTokens() { return {DefParamSpec::kAnyTokens, {}}; }
DefParamSpec StrList() { return {DefParamSpec::kStrList, {}}; }
DefParamSpec NumList() { return {DefParamSpec::kNumList, {}}; }

// FNV-1a: the keywords are short, and the table is sparse enough that most lookups of a word
// that is no keyword end at the first empty slot.
uint32_t HashWord(std::string_view word) {
  uint32_t h = 2166136261u;
  for (char c : word) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

DefGrammar::DefGrammar(std::string name, std::vector<DefGrammarEntry> blocks, std::vector<DefGrammarEntry> commands)
    : name_(std::move(name)), blocks_(std::move(blocks)), commands_(std::move(commands)) {
  // Parent sets become bit masks over the block rows; a name that is no block of this grammar
  // can never match, as a parent list naming it could never be satisfied.
  auto masks = [this](const std::vector<DefGrammarEntry>& rows) {
    std::vector<uint64_t> out;
    out.reserve(rows.size());
    for (const DefGrammarEntry& row : rows) {
      uint64_t m = 0;
      for (const std::string& parent : row.parents) {
        for (size_t b = 0; b < blocks_.size() && b < 64; ++b) {
          if (blocks_[b].keyword == parent) m |= uint64_t{1} << b;
        }
      }
      out.push_back(m);
    }
    return out;
  };
  blockParents_ = masks(blocks_);
  commandParents_ = masks(commands_);

  size_t size = 16;
  while (size < 4 * (blocks_.size() + commands_.size())) size *= 2;
  slots_.resize(size);
  mask_ = static_cast<uint32_t>(size - 1);
  // Commands first, then blocks over them: a word in both tables is a block keyword.
  for (size_t i = 0; i < commands_.size(); ++i) Insert(commands_[i].keyword, kDefCommandToken, static_cast<int32_t>(i));
  for (size_t i = 0; i < blocks_.size(); ++i) Insert(blocks_[i].keyword, kDefBlockToken, static_cast<int32_t>(i));
}

void DefGrammar::Insert(std::string_view key, int32_t kind, int32_t index) {
  for (uint32_t i = HashWord(key) & mask_;; i = (i + 1) & mask_) {
    Slot& slot = slots_[i];
    if (slot.key.empty() || slot.key == key) {
      // The first row of a keyword keeps it within one table; a block replaces a command.
      if (!slot.key.empty() && (slot.kind == kind || kind == kDefCommandToken)) return;
      slot = {key, kind, index};
      return;
    }
  }
}

int32_t DefGrammar::Classify(std::string_view word, int32_t& index) const {
  if (!word.empty()) {
    for (uint32_t i = HashWord(word) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.key.empty()) break;
      if (slot.key == word) {
        index = slot.index;
        return slot.kind;
      }
    }
  }
  index = -1;
  return kDefStr;
}

bool DefGrammar::Allowed(const std::vector<uint64_t>& masks, int32_t row, int32_t parentBlock) {
  if (row < 0 || static_cast<size_t>(row) >= masks.size() || parentBlock < 0 || parentBlock >= 64) return false;
  return (masks[static_cast<size_t>(row)] >> parentBlock) & 1u;
}

bool DefGrammar::BlockAllowedIn(int32_t block, int32_t parentBlock) const {
  return Allowed(blockParents_, block, parentBlock);
}

bool DefGrammar::CommandAllowedIn(int32_t command, int32_t parentBlock) const {
  return Allowed(commandParents_, command, parentBlock);
}

const DefGrammar& ScenarioGrammar() {
  static const DefGrammar grammar("scenario",
      {
          {"scenario", Kinds({{kS, 1}}), {}},  // 0
          {"cond", AnyTokens(), {"scenario", "cond", "case", "default"}},  // 1
          {"switch", None(), {"scenario", "cond", "case", "default"}},  // 2
          {"case", AnyTokens(), {"switch"}},  // 3
          {"default", None(), {"switch"}},  // 4
      },
      {
          {"play", Kinds({{kS, 1}}), {"scenario", "cond", "case", "default"}},  // 0
          {"set", Kinds({{kS, 1}}), {"scenario", "cond", "case", "default"}},  // 1
          {"map", Kinds({{kS, 1}}), {"scenario", "cond", "case", "default"}},  // 2
          {"set_skin", Kinds({{kS, 1}}), {"scenario", "cond", "case", "default"}},  // 3
      });
  return grammar;
}

const DefGrammar& ScenarioResourceGrammar() {
  static const DefGrammar grammar("scenario_resource",
      {
          {"resource", None(), {}},  // 0
      },
      {
          {"icon_texture", Kinds({{kS, 1}, {kN, 1}}), {"resource"}},  // 0
      });
  return grammar;
}

const DefGrammar& ObjectGrammar() {
  static const DefGrammar grammar("object",
      {
          {"object", Kinds({{kS, 1}}), {}},  // 0
          {"object2", Kinds({{kS, 1}, {kN, 1}}), {}},  // 1
          {"player", None(), {}},  // 2
      },
      {
          {"control", Kinds({{kS, 1}}), {"player"}},  // 0
          {"player_name", Kinds({{kS, 1}}), {"player"}},  // 1
          {"iq", Kinds({{kN, 1}}), {"player"}},  // 2
          {"resources", Kinds({{kN, 5}}), {"player"}},  // 3
          {"color", Kinds({{kN, 1}}), {"player"}},  // 4
          {"event_name", Kinds({{kS, 1}}), {"object", "object2"}},  // 5
          {"healh", Kinds({{kN, 1}}), {"object", "object2"}},  // 6
          {"upgrade", Kinds({{kN, 1}}), {"object", "object2"}},  // 7
          {"level", Kinds({{kN, 1}}), {"object", "object2"}},  // 8
          {"name", Kinds({{kS, 1}}), {"object", "object2"}},  // 9
          {"position", Kinds({{kN, 3}}), {"object", "object2"}},  // 10
          {"direction", Kinds({{kN, 1}}), {"object", "object2"}},  // 11
          {"ai_script", Kinds({{kS, 1}}), {"object", "object2"}},  // 12
          {"ai_order", Kinds({{kS, 1}}), {"object", "object2"}},  // 13
          {"transp_id", Kinds({{kN, 1}}), {"object", "object2"}},  // 14
          {"destruction_time_begin", Kinds({{kN, 1}}), {"object", "object2"}},  // 15
          {"destruction_time", Kinds({{kN, 1}}), {"object", "object2"}},  // 16
          {"is_dead", Kinds({{kN, 1}}), {"object", "object2"}},  // 17
          {"con_priority", Kinds({{kN, 1}}), {"object", "object2"}},  // 18
          {"work_state", Kinds({{kN, 1}}), {"object", "object2"}},  // 19
          {"last_tab", Kinds({{kN, 1}}), {"object", "object2"}},  // 20
          {"creating_entity", Kinds({{kS, 1}, {kN, 1}}), {"object", "object2"}},  // 21
          {"creation_target", Kinds({{kN, 1}}), {"object", "object2"}},  // 22
          {"creation_resources", Kinds({{kN, 7}}), {"object", "object2"}},  // 23
          {"current_state", Kinds({{kN, 2}}), {"object", "object2"}},  // 24
          {"experience", Kinds({{kN, 1}}), {"object", "object2"}},  // 25
          {"air_status", Kinds({{kN, 1}}), {"object", "object2"}},  // 26
          {"landing_state", Kinds({{kN, 3}}), {"object", "object2"}},  // 27
          {"entity_inside", Kinds({{kN, 1}}), {"object", "object2"}},  // 28
          {"target_pos", Kinds({{kN, 4}}), {"object", "object2"}},  // 29
          {"building_data", Kinds({{kN, 32}}), {"object", "object2"}},  // 30
          {"building_data2", NumList(), {"object", "object2"}},  // 31
          {"ehq_data", Kinds({{kN, 5}}), {"object", "object2"}},  // 32
          {"crq_data", Kinds({{kN, 5}}), {"object", "object2"}},  // 33
          {"free_creator_id", Kinds({{kN, 1}}), {"object", "object2"}},  // 34
          {"working_creator_id", Kinds({{kN, 1}}), {"object", "object2"}},  // 35
          {"creator_data", Kinds({{kN, 9}}), {"object", "object2"}},  // 36
          {"creator_path", Kinds({{kN, 4}}), {"object", "object2"}},  // 37
          {"anim_position", Kinds({{kN, 3}}), {"object", "object2"}},  // 38
          {"rocket_state", Kinds({{kN, 1}}), {"object", "object2"}},  // 39
          {"rocket_startpoint", Kinds({{kN, 3}}), {"object", "object2"}},  // 40
          {"rocket_maneuverendpoint", Kinds({{kN, 3}}), {"object", "object2"}},  // 41
          {"rocket_activeendpoint", Kinds({{kN, 3}}), {"object", "object2"}},  // 42
          {"rocket_balisticendpoint", Kinds({{kN, 3}}), {"object", "object2"}},  // 43
          {"rocket_hitpoint", Kinds({{kN, 3}}), {"object", "object2"}},  // 44
          {"rocket_workspeed", Kinds({{kN, 3}}), {"object", "object2"}},  // 45
          {"rocket_startspeed", Kinds({{kN, 3}}), {"object", "object2"}},  // 46
          {"rocket_startacceleration", Kinds({{kN, 3}}), {"object", "object2"}},  // 47
          {"rocket_gravitation", Kinds({{kN, 1}}), {"object", "object2"}},  // 48
          {"rocket_timeline", Kinds({{kN, 5}}), {"object", "object2"}},  // 49
          {"rocket_coef_a", Kinds({{kN, 3}}), {"object", "object2"}},  // 50
          {"rocket_coef_b", Kinds({{kN, 3}}), {"object", "object2"}},  // 51
          {"rocket_coef_c", Kinds({{kN, 3}}), {"object", "object2"}},  // 52
          {"rocket_coef_d", Kinds({{kN, 3}}), {"object", "object2"}},  // 53
          {"service_energy", Kinds({{kN, 1}}), {"object", "object2"}},  // 54
          {"prev_time", Kinds({{kN, 1}}), {"object", "object2"}},  // 55
          {"creator_position", Kinds({{kN, 3}}), {"object", "object2"}},  // 56
          {"sub_status", Kinds({{kN, 1}}), {"object", "object2"}},  // 57
          {"dive_state", Kinds({{kN, 3}}), {"object", "object2"}},  // 58
          {"scrap_resources", Kinds({{kN, 4}}), {"object", "object2"}},  // 59
      });
  return grammar;
}

const DefGrammar& UnitTypeGrammar() {
  static const DefGrammar grammar("unit_type",
      {
          {"object", Kinds({{kS, 3}}), {}},  // 0
      },
      {
          {"unit_type", Kinds({{kS, 1}}), {"object"}},  // 0
          {"sight", Kinds({{kN, 2}}), {"object"}},  // 1
          {"night_sight", Kinds({{kN, 1}}), {"object"}},  // 2
          {"speed", Kinds({{kN, 1}}), {"object"}},  // 3
          {"state_points", Kinds({{kN, 1}}), {"object"}},  // 4
          {"info_id", Kinds({{kS, 1}}), {"object"}},  // 5
          {"parent", Kinds({{kS, 1}}), {"object"}},  // 6
          {"noise", Kinds({{kN, 3}}), {"object"}},  // 7
          {"noise_sensibility", Kinds({{kN, 2}}), {"object"}},  // 8
          {"action_points", Kinds({{kN, 3}}), {"object"}},  // 9
          {"energy_acc", Kinds({{kN, 2}}), {"object"}},  // 10
          {"energy_move", Kinds({{kN, 1}}), {"object"}},  // 11
          {"energy_attack", Kinds({{kN, 1}}), {"object"}},  // 12
          {"create_unit", Kinds({{kN, 5}}), {"object"}},  // 13
          {"create_cond", AnyTokens(), {"object"}},  // 14
          {"repair_cost", Kinds({{kN, 1}}), {"object"}},  // 15
          {"upgrade_cost", Kinds({{kN, 1}}), {"object"}},  // 16
          {"research_unit", Kinds({{kN, 5}}), {"object"}},  // 17
          {"research_unitcond", AnyTokens(), {"object"}},  // 18
          {"research_upg1", Kinds({{kN, 5}}), {"object"}},  // 19
          {"research_upg1cond", AnyTokens(), {"object"}},  // 20
          {"research_upg2", Kinds({{kN, 5}}), {"object"}},  // 21
          {"research_upg2cond", AnyTokens(), {"object"}},  // 22
          {"research_upg3", Kinds({{kN, 5}}), {"object"}},  // 23
          {"research_upg3cond", AnyTokens(), {"object"}},  // 24
          {"movesnd_type", Kinds({{kS, 1}}), {"object"}},  // 25
          {"sound_movement", StrList(), {"object"}},  // 26
          {"sound_selection", StrList(), {"object"}},  // 27
          {"sound_selection2", StrList(), {"object"}},  // 28
          {"sound_selection3", StrList(), {"object"}},  // 29
          {"sound_hit", StrList(), {"object"}},  // 30
          {"sound_creation", StrList(), {"object"}},  // 31
          {"sound_death", StrList(), {"object"}},  // 32
          {"sound_attacklight", StrList(), {"object"}},  // 33
          {"sound_attackheavy", StrList(), {"object"}},  // 34
          {"sound_attackair", StrList(), {"object"}},  // 35
          {"sound_attackwater", StrList(), {"object"}},  // 36
          {"sound_attackdwater", StrList(), {"object"}},  // 37
          {"sound_attackobjects", StrList(), {"object"}},  // 38
          {"sound_work", StrList(), {"object"}},  // 39
          {"attack_strength", Kinds({{kN, 6}}), {"object"}},  // 40
          {"attack_splash", Kinds({{kN, 6}}), {"object"}},  // 41
          {"attack_range", Kinds({{kN, 2}}), {"object"}},  // 42
          {"attack_inaccuracy", Kinds({{kN, 2}}), {"object"}},  // 43
          {"armor_base", Kinds({{kN, 1}}), {"object"}},  // 44
          {"armor_thickness", Kinds({{kN, 4}}), {"object"}},  // 45
          {"state", StrList(), {"object"}},  // 46
          {"explosion", StrList(), {"object"}},  // 47
          {"explosion_strength", Kinds({{kN, 6}}), {"object"}},  // 48
          {"explosion_range", Kinds({{kN, 1}}), {"object"}},  // 49
          {"move_type", Kinds({{kS, 1}}), {"object"}},  // 50
          {"bullet", Kinds({{kS, 3}}), {"object"}},  // 51
          {"resource_consumption", Kinds({{kN, 2}}), {"object"}},  // 52
          {"upgrade", Kinds({{kN, 1}, {kS, 1}, {kN, 1}}), {"object"}},  // 53
          {"construction_anim", StrList(), {"object"}},  // 54
          {"create_unit_set", StrList(), {"object"}},  // 55
          {"research_unit_set", StrList(), {"object"}},  // 56
          {"research_weap1_set", StrList(), {"object"}},  // 57
          {"research_weap2_set", StrList(), {"object"}},  // 58
          {"research_weap3_set", StrList(), {"object"}},  // 59
          {"cargo", Kinds({{kN, 2}}), {"object"}},  // 60
          {"attack_type", Kinds({{kS, 1}}), {"object"}},  // 61
          {"leveling_destroy", Kinds({{kN, 1}}), {"object"}},  // 62
          {"step_frames", NumList(), {"object"}},  // 63
          {"special_bonus", Kinds({{kS, 1}, {kN, 1}}), {"object"}},  // 64
          {"set_ballistic_shot", None(), {"object"}},  // 65
          {"base_tree", Kinds({{kN, 6}, {kS, 2}, {kN, 3}}), {"object"}},  // 66
          {"tint", NumList(), {"object"}},  // 67
          {"wind_move", Kinds({{kN, 1}}), {"object"}},  // 68
          {"weapons", Kinds({{kS, 6}}), {"object"}},  // 69
          {"camera_altitude", Kinds({{kN, 1}}), {"object"}},  // 70
          {"camera_distance", Kinds({{kN, 1}}), {"object"}},  // 71
          {"camera_altitude2", Kinds({{kN, 1}}), {"object"}},  // 72
          {"camera_distance2", Kinds({{kN, 1}}), {"object"}},  // 73
          {"mouseover_info", Kinds({{kS, 1}}), {"object"}},  // 74
          {"upgrade_info", Kinds({{kN, 1}, {kS, 1}}), {"object"}},  // 75
          {"camera_fx", StrList(), {"object"}},  // 76
      });
  return grammar;
}

const DefGrammar& CursorGrammar() {
  static const DefGrammar grammar("cursor",
      {
          {"cursors", None(), {}},  // 0
      },
      {
          {"default", AnyTokens(), {"cursors"}},  // 0
          {"selection", AnyTokens(), {"cursors"}},  // 1
          {"drag_selection", AnyTokens(), {"cursors"}},  // 2
          {"movement", AnyTokens(), {"cursors"}},  // 3
          {"attack", AnyTokens(), {"cursors"}},  // 4
          {"recharge", AnyTokens(), {"cursors"}},  // 5
          {"take_scrap", AnyTokens(), {"cursors"}},  // 6
          {"complete_service", AnyTokens(), {"cursors"}},  // 7
          {"get_in", AnyTokens(), {"cursors"}},  // 8
          {"repair", AnyTokens(), {"cursors"}},  // 9
          {"upgrade", AnyTokens(), {"cursors"}},  // 10
          {"transform", AnyTokens(), {"cursors"}},  // 11
          {"land", AnyTokens(), {"cursors"}},  // 12
          {"take_off", AnyTokens(), {"cursors"}},  // 13
          {"submerge", AnyTokens(), {"cursors"}},  // 14
          {"emerge", AnyTokens(), {"cursors"}},  // 15
          {"aim_target", AnyTokens(), {"cursors"}},  // 16
          {"disable", AnyTokens(), {"cursors"}},  // 17
          {"help", AnyTokens(), {"cursors"}},  // 18
      });
  return grammar;
}

const DefGrammar& MissionResourceGrammar() {
  static const DefGrammar grammar("mission_resource",
      {
          {"resource", None(), {}},  // 0
      },
      {
          {"env_sound", Kinds({{kN, 4}, {kS, 5}}), {"resource"}},  // 0
          {"day_time", Kinds({{kN, 2}}), {"resource"}},  // 1
          {"sun_tex", Kinds({{kS, 1}}), {"resource"}},  // 2
          {"sky_tex", Kinds({{kS, 1}}), {"resource"}},  // 3
          {"cloud_tex", Kinds({{kS, 1}}), {"resource"}},  // 4
          {"sun_color_sunset", Kinds({{kN, 3}}), {"resource"}},  // 5
          {"sun_color_sunrise", Kinds({{kN, 3}}), {"resource"}},  // 6
          {"sun_color_day", Kinds({{kN, 3}}), {"resource"}},  // 7
          {"surface_ambient", Kinds({{kN, 3}}), {"resource"}},  // 8
          {"surface_diffuse", Kinds({{kN, 3}}), {"resource"}},  // 9
          {"sun_rot", Kinds({{kN, 1}}), {"resource"}},  // 10
          {"sun_shift", Kinds({{kN, 1}}), {"resource"}},  // 11
          {"sun_light_day", Kinds({{kN, 3}}), {"resource"}},  // 12
          {"sun_light_night", Kinds({{kN, 3}}), {"resource"}},  // 13
          {"sun_light_sunrise", Kinds({{kN, 3}}), {"resource"}},  // 14
          {"sun_light_sunset", Kinds({{kN, 3}}), {"resource"}},  // 15
          {"object_ambient_scale", Kinds({{kN, 2}}), {"resource"}},  // 16
          {"night_ambient_delta", Kinds({{kN, 1}}), {"resource"}},  // 17
          {"times", Kinds({{kN, 4}}), {"resource"}},  // 18
          {"night_blue", Kinds({{kN, 1}}), {"resource"}},  // 19
          {"rnd_sound", Kinds({{kN, 2}, {kS, 5}}), {"resource"}},  // 20
          {"add_isle", Kinds({{kS, 1}, {kN, 1}}), {"resource"}},  // 21
          {"tileset", Kinds({{kS, 1}}), {"resource"}},  // 22
          {"far_color", Kinds({{kN, 12}}), {"resource"}},  // 23
          {"cloud_layer", Kinds({{kN, 3}, {kS, 1}, {kN, 3}}), {"resource"}},  // 24
          {"shadow_intensity", Kinds({{kN, 3}}), {"resource"}},  // 25
          {"isle_atmosphere", StrList(), {"resource"}},  // 26
          {"start_resources", NumList(), {"resource"}},  // 27
          {"music", Kinds({{kS, 1}}), {"resource"}},  // 28
          {"game_time", Kinds({{kN, 2}}), {"resource"}},  // 29
          {"resources_cur", Kinds({{kN, 6}}), {"resource"}},  // 30
          {"resources_stats", Kinds({{kN, 6}}), {"resource"}},  // 31
          {"weather_data", Kinds({{kN, 9}}), {"resource"}},  // 32
          {"weather_start_time", Kinds({{kN, 1}}), {"resource"}},  // 33
          {"alliance_turn", Kinds({{kN, 2}}), {"resource"}},  // 34
          {"briefing_cmnd", Kinds({{kN, 9}, {kS, 1}}), {"resource"}},  // 35
          {"add_goal", Kinds({{kS, 1}, {kN, 1}}), {"resource"}},  // 36
          {"turn", Kinds({{kN, 1}}), {"resource"}},  // 37
          {"event_flags", Kinds({{kN, 2}}), {"resource"}},  // 38
          {"event_actcond_flags", NumList(), {"resource"}},  // 39
          {"event_stcond_flags", NumList(), {"resource"}},  // 40
          {"player_control", Kinds({{kS, 1}, {kN, 2}}), {"resource"}},  // 41
          {"tech_level_limit", Kinds({{kS, 1}}), {"resource"}},  // 42
          {"erase_infrastructure", Kinds({{kN, 1}}), {"resource"}},  // 43
          {"erase_units", Kinds({{kN, 1}}), {"resource"}},  // 44
          {"erase_ehq", Kinds({{kN, 1}}), {"resource"}},  // 45
          {"erase_research", Kinds({{kN, 1}}), {"resource"}},  // 46
          {"erase_all", Kinds({{kN, 1}}), {"resource"}},  // 47
          {"initiliaze_game_data", Kinds({{kN, 1}}), {"resource"}},  // 48
          {"refill_mines", None(), {"resource"}},  // 49
          {"add_player_icon", Kinds({{kN, 1}, {kS, 1}}), {"resource"}},  // 50
          {"limit_border", Kinds({{kS, 1}, {kN, 1}}), {"resource"}},  // 51
          {"move_island_units", Kinds({{kN, 1}}), {"resource"}},  // 52
          {"multiplayer_flag", Kinds({{kS, 1}}), {"resource"}},  // 53
          {"set_tai_flag", Kinds({{kS, 1}}), {"resource"}},  // 54
          {"tai_setting", Kinds({{kS, 1}, {kN, 2}}), {"resource"}},  // 55
          {"enable_hq_save", Kinds({{kN, 1}}), {"resource"}},  // 56
          {"speed_up_time", Kinds({{kN, 1}}), {"resource"}},  // 57
          {"turn_time_limit", Kinds({{kN, 3}}), {"resource"}},  // 58
          {"mission_name", Kinds({{kS, 1}}), {"resource"}},  // 59
          {"undestroyable_ehq", Kinds({{kN, 1}}), {"resource"}},  // 60
          {"set_average_level", Kinds({{kN, 2}}), {"resource"}},  // 61
          {"set_average_upgrade", Kinds({{kN, 2}}), {"resource"}},  // 62
          {"moons", Kinds({{kN, 11}}), {"resource"}},  // 63
          {"add_spawn_unit", Kinds({{kS, 1}}), {"resource"}},  // 64
          {"set_spawn_properties", Kinds({{kN, 3}, {kS, 1}, {kN, 3}}), {"resource"}},  // 65
          {"set_spawn_save", Kinds({{kN, 1}}), {"resource"}},  // 66
      });
  return grammar;
}

const DefGrammar& EventGrammar() {
  static const DefGrammar grammar("event",
      {
          {"event", None(), {}},  // 0
          {"start_conds", None(), {"event"}},  // 1
          {"activation_conds", None(), {"event"}},  // 2
      },
      {
          {"name", Kinds({{kS, 1}}), {"event"}},  // 0
          {"flags", Kinds({{kN, 1}}), {"event"}},  // 1
          {"defined", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 2
          {"not_defined", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 3
          {"at_least_one", StrList(), {"start_conds", "activation_conds"}},  // 4
          {"probability", Kinds({{kN, 1}}), {"start_conds", "activation_conds"}},  // 5
          {"resource_accumulated", Kinds({{kS, 1}, {kN, 1}}), {"start_conds", "activation_conds"}},  // 6
          {"objects_destroyed", Kinds({{kN, 1}, {kS, 1}, {kN, 1}}), {"start_conds", "activation_conds"}},  // 7
          {"objects_created", Kinds({{kN, 1}, {kS, 1}, {kN, 1}}), {"start_conds", "activation_conds"}},  // 8
          {"object_visible", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 9
          {"time", Kinds({{kS, 1}, {kN, 1}}), {"start_conds", "activation_conds"}},  // 10
          {"turn", Kinds({{kS, 1}, {kN, 1}}), {"start_conds", "activation_conds"}},  // 11
          {"scenario_text", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 12
          {"units_in_square", Kinds({{kS, 1}, {kN, 6}}), {"start_conds", "activation_conds"}},  // 13
          {"unit_wounded", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 14
          {"unit_destroyed", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 15
          {"unit_upgraded", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 16
          {"button_pressed", Kinds({{kN, 1}}), {"start_conds", "activation_conds"}},  // 17
          {"unit_action", Kinds({{kS, 1}, {kN, 1}}), {"start_conds", "activation_conds"}},  // 18
          {"research_task", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 19
          {"object_selected", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 20
          {"camera_foward", None(), {"start_conds", "activation_conds"}},  // 21
          {"camera_back", None(), {"start_conds", "activation_conds"}},  // 22
          {"camera_left", None(), {"start_conds", "activation_conds"}},  // 23
          {"camera_right", None(), {"start_conds", "activation_conds"}},  // 24
          {"camera_up", None(), {"start_conds", "activation_conds"}},  // 25
          {"camera_down", None(), {"start_conds", "activation_conds"}},  // 26
          {"camera_yaw_left", None(), {"start_conds", "activation_conds"}},  // 27
          {"camera_yaw_right", None(), {"start_conds", "activation_conds"}},  // 28
          {"camera_pitch_up", None(), {"start_conds", "activation_conds"}},  // 29
          {"camera_pitch_down", None(), {"start_conds", "activation_conds"}},  // 30
          {"event_ended", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 31
          {"enter_pressed", None(), {"start_conds", "activation_conds"}},  // 32
          {"space_pressed", None(), {"start_conds", "activation_conds"}},  // 33
          {"object_deselected", Kinds({{kS, 1}}), {"start_conds", "activation_conds"}},  // 34
          {"play_anim", Kinds({{kS, 1}}), {"event"}},  // 35
          {"play_sound", Kinds({{kS, 1}}), {"event"}},  // 36
          {"bind_script", Kinds({{kS, 2}}), {"event"}},  // 37
          {"change_player", Kinds({{kS, 1}, {kN, 1}}), {"event"}},  // 38
          {"special_AI", Kinds({{kS, 2}}), {"event"}},  // 39
          {"set_strings", StrList(), {"event"}},  // 40
          {"create_object", Kinds({{kS, 1}, {kN, 3}}), {"event"}},  // 41
          {"deactivate_buttons", None(), {"event"}},  // 42
          {"deactivate_mouse", None(), {"event"}},  // 43
          {"activate_button", Kinds({{kN, 1}}), {"event"}},  // 44
          {"activate_mouse", None(), {"event"}},  // 45
          {"highlight_button", Kinds({{kN, 1}}), {"event"}},  // 46
          {"highlight_object", Kinds({{kS, 1}}), {"event"}},  // 47
          {"display_text_box", Kinds({{kS, 1}}), {"event"}},  // 48
          {"center_object", Kinds({{kS, 1}}), {"event"}},  // 49
          {"select_object", Kinds({{kS, 1}}), {"event"}},  // 50
          {"deselect_object", Kinds({{kS, 1}}), {"event"}},  // 51
          {"finish_research", None(), {"event"}},  // 52
          {"goal_reached", Kinds({{kN, 1}}), {"event"}},  // 53
          {"mission_lost", None(), {"event"}},  // 54
          {"water_level", Kinds({{kN, 6}}), {"event"}},  // 55
          {"terrain_change", Kinds({{kS, 1}}), {"event"}},  // 56
          {"move_w_units", Kinds({{kN, 1}}), {"event"}},  // 57
          {"remove_thq", Kinds({{kS, 1}}), {"event"}},  // 58
          {"load_goals", Kinds({{kS, 1}}), {"event"}},  // 59
          {"load_units", Kinds({{kN, 1}, {kS, 1}}), {"event"}},  // 60
          {"turn_off_highlight", None(), {"event"}},  // 61
          {"activate_mbutton", Kinds({{kN, 1}}), {"event"}},  // 62
          {"mark_event_done", Kinds({{kS, 1}}), {"event"}},  // 63
          {"destroy_object", Kinds({{kN, 1}, {kS, 1}}), {"event"}},  // 64
          {"camera_controls", Kinds({{kN, 1}}), {"event"}},  // 65
      });
  return grammar;
}

const DefGrammar& WeaponGrammar() {
  static const DefGrammar grammar("weapon",
      {
          {"weapon", Kinds({{kS, 1}}), {}},  // 0
      },
      {
          {"shot_sound", Kinds({{kS, 1}}), {"weapon"}},  // 0
          {"shot_anim", Kinds({{kS, 1}}), {"weapon"}},  // 1
          {"exp_sound", Kinds({{kS, 1}}), {"weapon"}},  // 2
          {"exp_anim", Kinds({{kS, 1}}), {"weapon"}},  // 3
      });
  return grammar;
}

const DefGrammar& MenuGrammar() {
  static const DefGrammar grammar("menu",
      {
          {"menu", Kinds({{kS, 1}}), {}},  // 0
          {"texture", Kinds({{kS, 1}}), {}},  // 1
          {"text", Kinds({{kS, 1}}), {}},  // 2
          {"submenu", Kinds({{kS, 1}}), {}},  // 3
          {"back", Kinds({{kS, 1}}), {}},  // 4
          {"choose", Kinds({{kS, 1}}), {}},  // 5
          {"listing", Kinds({{kS, 1}}), {}},  // 6
          {"slider", Kinds({{kS, 1}}), {}},  // 7
          {"edit", Kinds({{kS, 1}}), {}},  // 8
          {"button", Kinds({{kS, 1}}), {}},  // 9
      },
      {
          {"x_poz", Kinds({{kN, 1}}), {"menu"}},  // 0
          {"y_poz", Kinds({{kN, 1}}), {"menu"}},  // 1
          {"x_size", Kinds({{kN, 1}}), {"menu", "texture", "text", "submenu", "back", "choose", "listing", "slider", "edit", "button"}},  // 2
          {"y_size", Kinds({{kN, 1}}), {"menu", "texture", "text", "submenu", "back", "choose", "listing", "slider", "edit", "button"}},  // 3
          {"graphic", Kinds({{kN, 2}, {kS, 1}}), {"menu", "submenu", "back", "choose", "listing", "slider", "edit", "button"}},  // 4
          {"item", Kinds({{kN, 2}, {kS, 1}}), {"menu"}},  // 5
          {"caption", Kinds({{kS, 1}}), {"menu", "submenu", "back", "choose", "listing", "slider", "edit", "button"}},  // 6
          {"file", Kinds({{kS, 1}}), {"texture"}},  // 7
          {"string", Kinds({{kS, 1}}), {"text"}},  // 8
          {"menu_id", Kinds({{kS, 1}}), {"submenu"}},  // 9
          {"default", Kinds({{kS, 1}}), {"choose", "listing", "slider", "edit"}},  // 10
          {"list", Kinds({{kS, 1}}), {"choose", "listing"}},  // 11
          {"min_val", Kinds({{kN, 1}}), {"slider"}},  // 12
          {"max_val", Kinds({{kN, 1}}), {"slider"}},  // 13
          {"step", Kinds({{kN, 1}}), {"slider"}},  // 14
          {"x_offset", Kinds({{kN, 1}}), {"choose"}},  // 15
          {"y_offset", Kinds({{kN, 1}}), {"choose"}},  // 16
          {"lists_max", Kinds({{kN, 1}}), {"choose", "listing"}},  // 17
          {"x_size_min", Kinds({{kN, 1}}), {"listing"}},  // 18
          {"y_size_min", Kinds({{kN, 1}}), {"listing"}},  // 19
          {"x_size_max", Kinds({{kN, 1}}), {"listing"}},  // 20
          {"y_size_max", Kinds({{kN, 1}}), {"listing"}},  // 21
          {"enter_cb", StrList(), {"menu"}},  // 22
          {"leave_cb", StrList(), {"menu"}},  // 23
          {"select_cb", StrList(), {"choose", "listing", "slider", "edit"}},  // 24
          {"exec_cb", StrList(), {"button"}},  // 25
          {"help", Kinds({{kS, 1}}), {"menu", "submenu", "back", "choose", "listing", "slider", "edit", "button"}},  // 26
          {"help_color", Kinds({{kS, 1}}), {"menu", "submenu", "back", "choose", "listing", "slider", "edit", "button"}},  // 27
          {"color", Kinds({{kS, 1}}), {"texture", "text", "choose", "listing", "slider", "edit"}},  // 28
          {"color_act", Kinds({{kS, 1}}), {"texture", "text", "choose", "listing", "slider", "edit"}},  // 29
          {"color_sel", Kinds({{kS, 1}}), {"listing"}},  // 30
          {"color_act_sel", Kinds({{kS, 1}}), {"listing"}},  // 31
          {"fi_svetla", Kinds({{kN, 1}}), {"slider"}},  // 32
          {"psi_svetla", Kinds({{kN, 1}}), {"slider"}},  // 33
          {"psi_plochy", Kinds({{kN, 1}}), {"slider"}},  // 34
          {"center_x", Kinds({{kS, 1}}), {"text", "choose", "listing", "edit"}},  // 35
          {"center_y", Kinds({{kS, 1}}), {"text", "choose", "listing", "edit"}},  // 36
          {"smer", Kinds({{kS, 1}}), {"slider"}},  // 37
          {"font_size", Kinds({{kN, 2}}), {"text", "choose", "listing", "edit"}},  // 38
          {"max_item_size", Kinds({{kN, 1}}), {"listing"}},  // 39
          {"default_val", Kinds({{kS, 1}}), {"choose", "listing", "slider", "edit"}},  // 40
      });
  return grammar;
}

const DefGrammar& CameraMoveGrammar() {
  static const DefGrammar grammar("camera_move",
      {
          {"move", None(), {}},  // 0
          {"wait", None(), {}},  // 1
      },
      {
          {"destination", Kinds({{kS, 1}}), {"move"}},  // 0
          {"speed", Kinds({{kN, 1}}), {"move"}},  // 1
          {"distance", Kinds({{kN, 2}}), {"move"}},  // 2
          {"direction", Kinds({{kS, 1}, {kN, 1}}), {"move"}},  // 3
          {"yaw", Kinds({{kS, 1}, {kN, 1}}), {"move"}},  // 4
          {"pitch", Kinds({{kN, 2}}), {"move"}},  // 5
          {"altitude", Kinds({{kN, 2}}), {"move"}},  // 6
          {"time", Kinds({{kN, 1}}), {"wait"}},  // 7
      });
  return grammar;
}

const DefGrammar& ScriptStateGrammar() {
  static const DefGrammar grammar("script_state",
      {
          {"state", None(), {}},  // 0
      },
      {
          {"scenario", Kinds({{kS, 1}}), {"state"}},  // 0
          {"cur_command", Kinds({{kN, 1}}), {"state"}},  // 1
          {"stack", NumList(), {"state"}},  // 2
          {"exec", Kinds({{kN, 1}}), {"state"}},  // 3
          {"strings", StrList(), {"state"}},  // 4
      });
  return grammar;
}

const DefGrammar& WeatherGrammar() {
  static const DefGrammar grammar("weather",
      {
          {"weather", None(), {}},  // 0
      },
      {
          {"time", Kinds({{kN, 1}}), {"weather"}},  // 0
          {"change_time", Kinds({{kN, 1}}), {"weather"}},  // 1
          {"prob", Kinds({{kS, 1}, {kN, 4}}), {"weather"}},  // 2
          {"temper", Kinds({{kS, 1}, {kN, 2}}), {"weather"}},  // 3
          {"temper_night", Kinds({{kN, 1}}), {"weather"}},  // 4
          {"wind", Kinds({{kS, 1}, {kN, 4}}), {"weather"}},  // 5
          {"add_weather", Kinds({{kS, 1}, {kN, 4}}), {"weather"}},  // 6
      });
  return grammar;
}

const DefGrammar& UserPathGrammar() {
  static const DefGrammar grammar("user_path",
      {
          {"path_group_list", None(), {}},  // 0
          {"user_paths", None(), {}},  // 1
          {"path", None(), {"user_paths"}},  // 2
      },
      {
          {"group", NumList(), {"path_group_list"}},  // 0
          {"point", Kinds({{kN, 5}}), {"path"}},  // 1
          {"groups", NumList(), {"path"}},  // 2
          {"rgroups", NumList(), {"path"}},  // 3
      });
  return grammar;
}

const std::vector<const DefGrammar*>& AllDefGrammars() {
  static const std::vector<const DefGrammar*> all = {
      &ScenarioGrammar(),    &ScenarioResourceGrammar(), &ObjectGrammar(),     &UnitTypeGrammar(),
      &CursorGrammar(),      &MissionResourceGrammar(),  &EventGrammar(),      &WeaponGrammar(),
      &MenuGrammar(),        &CameraMoveGrammar(),       &ScriptStateGrammar(), &WeatherGrammar(),
      &UserPathGrammar(),
  };
  return all;
}

const DefGrammar* FindDefGrammar(std::string_view name) {
  for (const DefGrammar* g : AllDefGrammars()) {
    if (g->Name() == name) return g;
  }
  return nullptr;
}

void DefReader::SetScenarioGrammar() { SetGrammar(ScenarioGrammar()); }
void DefReader::SetScenarioResourceGrammar() { SetGrammar(ScenarioResourceGrammar()); }
void DefReader::SetObjectGrammar() { SetGrammar(ObjectGrammar()); }
void DefReader::SetUnitTypeGrammar() { SetGrammar(UnitTypeGrammar()); }
void DefReader::SetCursorGrammar() { SetGrammar(CursorGrammar()); }
void DefReader::SetMissionResourceGrammar() { SetGrammar(MissionResourceGrammar()); }
void DefReader::SetEventGrammar() { SetGrammar(EventGrammar()); }
void DefReader::SetWeaponGrammar() { SetGrammar(WeaponGrammar()); }
void DefReader::SetMenuGrammar() { SetGrammar(MenuGrammar()); }
void DefReader::SetCameraMoveGrammar() { SetGrammar(CameraMoveGrammar()); }
void DefReader::SetScriptStateGrammar() { SetGrammar(ScriptStateGrammar()); }
void DefReader::SetWeatherGrammar() { SetGrammar(WeatherGrammar()); }
void DefReader::SetUserPathGrammar() { SetGrammar(UserPathGrammar()); }

}  // namespace kvz
