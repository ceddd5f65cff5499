// Definition-file grammars: every row of the thirteen block and command tables (keyword, index,
// parameters, allowed parents) against an independent transcription of the tables, the row
// counts, the keyword constants, and files of each kind that load and validate.
#include "base/def_grammars.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/def_reader.h"
#include "datakit/def_writer.h"

namespace kvz {
namespace {

// The tables as the file formats document them. "All rows allowed in X." gives the parents of
// every row of the table that follows it.
constexpr std::string_view kTables = R"TABLES(
grammar scenario
Block table:
| 0 | "scenario" | STR | top level |
| 1 | "cond" | any tokens | "scenario", "cond", "case", "default" |
| 2 | "switch" | none | "scenario", "cond", "case", "default" |
| 3 | "case" | any tokens | "switch" |
| 4 | "default" | none | "switch" |
Command table:
| 0 | "play" | STR | "scenario", "cond", "case", "default" |
| 1 | "set" | STR | "scenario", "cond", "case", "default" |
| 2 | "map" | STR | "scenario", "cond", "case", "default" |
| 3 | "set_skin" | STR | "scenario", "cond", "case", "default" |
grammar scenario_resource
Block table:
| 0 | "resource" | none | top level |
Command table:
| 0 | "icon_texture" | STR, NUM | "resource" |
grammar object
Block table:
| 0 | "object" | STR | top level |
| 1 | "object2" | STR, NUM | top level |
| 2 | "player" | none | top level |
Command table:
| 0 | "control" | STR | "player" |
| 1 | "player_name" | STR | "player" |
| 2 | "iq" | NUM | "player" |
| 3 | "resources" | NUM x5 | "player" |
| 4 | "color" | NUM | "player" |
| 5 | "event_name" | STR | "object", "object2" |
| 6 | "healh" | NUM | "object", "object2" |
| 7 | "upgrade" | NUM | "object", "object2" |
| 8 | "level" | NUM | "object", "object2" |
| 9 | "name" | STR | "object", "object2" |
| 10 | "position" | NUM x3 | "object", "object2" |
| 11 | "direction" | NUM | "object", "object2" |
| 12 | "ai_script" | STR | "object", "object2" |
| 13 | "ai_order" | STR | "object", "object2" |
| 14 | "transp_id" | NUM | "object", "object2" |
| 15 | "destruction_time_begin" | NUM | "object", "object2" |
| 16 | "destruction_time" | NUM | "object", "object2" |
| 17 | "is_dead" | NUM | "object", "object2" |
| 18 | "con_priority" | NUM | "object", "object2" |
| 19 | "work_state" | NUM | "object", "object2" |
| 20 | "last_tab" | NUM | "object", "object2" |
| 21 | "creating_entity" | STR, NUM | "object", "object2" |
| 22 | "creation_target" | NUM | "object", "object2" |
| 23 | "creation_resources" | NUM x7 | "object", "object2" |
| 24 | "current_state" | NUM x2 | "object", "object2" |
| 25 | "experience" | NUM | "object", "object2" |
| 26 | "air_status" | NUM | "object", "object2" |
| 27 | "landing_state" | NUM x3 | "object", "object2" |
| 28 | "entity_inside" | NUM | "object", "object2" |
| 29 | "target_pos" | NUM x4 | "object", "object2" |
| 30 | "building_data" | NUM x32 | "object", "object2" |
| 31 | "building_data2" | NUM list | "object", "object2" |
| 32 | "ehq_data" | NUM x5 | "object", "object2" |
| 33 | "crq_data" | NUM x5 | "object", "object2" |
| 34 | "free_creator_id" | NUM | "object", "object2" |
| 35 | "working_creator_id" | NUM | "object", "object2" |
| 36 | "creator_data" | NUM x9 | "object", "object2" |
| 37 | "creator_path" | NUM x4 | "object", "object2" |
| 38 | "anim_position" | NUM x3 | "object", "object2" |
| 39 | "rocket_state" | NUM | "object", "object2" |
| 40 | "rocket_startpoint" | NUM x3 | "object", "object2" |
| 41 | "rocket_maneuverendpoint" | NUM x3 | "object", "object2" |
| 42 | "rocket_activeendpoint" | NUM x3 | "object", "object2" |
| 43 | "rocket_balisticendpoint" | NUM x3 | "object", "object2" |
| 44 | "rocket_hitpoint" | NUM x3 | "object", "object2" |
| 45 | "rocket_workspeed" | NUM x3 | "object", "object2" |
| 46 | "rocket_startspeed" | NUM x3 | "object", "object2" |
| 47 | "rocket_startacceleration" | NUM x3 | "object", "object2" |
| 48 | "rocket_gravitation" | NUM | "object", "object2" |
| 49 | "rocket_timeline" | NUM x5 | "object", "object2" |
| 50 | "rocket_coef_a" | NUM x3 | "object", "object2" |
| 51 | "rocket_coef_b" | NUM x3 | "object", "object2" |
| 52 | "rocket_coef_c" | NUM x3 | "object", "object2" |
| 53 | "rocket_coef_d" | NUM x3 | "object", "object2" |
| 54 | "service_energy" | NUM | "object", "object2" |
| 55 | "prev_time" | NUM | "object", "object2" |
| 56 | "creator_position" | NUM x3 | "object", "object2" |
| 57 | "sub_status" | NUM | "object", "object2" |
| 58 | "dive_state" | NUM x3 | "object", "object2" |
| 59 | "scrap_resources" | NUM x4 | "object", "object2" |
| 60 | "ehq_first_creators" | NUM | "object", "object2" |
| 61 | "helper_bob" | NUM x2 | "object", "object2" |
grammar unit_type
Block table:
| 0 | "object" | STR x3 | top level |
Command table:
All rows allowed in "object".
| 0 | "unit_type" | STR |
| 1 | "sight" | NUM x2 |
| 2 | "night_sight" | NUM |
| 3 | "speed" | NUM |
| 4 | "state_points" | NUM |
| 5 | "info_id" | STR |
| 6 | "parent" | STR |
| 7 | "noise" | NUM x3 |
| 8 | "noise_sensibility" | NUM x2 |
| 9 | "action_points" | NUM x3 |
| 10 | "energy_acc" | NUM x2 |
| 11 | "energy_move" | NUM |
| 12 | "energy_attack" | NUM |
| 13 | "create_unit" | NUM x5 |
| 14 | "create_cond" | any tokens |
| 15 | "repair_cost" | NUM |
| 16 | "upgrade_cost" | NUM |
| 17 | "research_unit" | NUM x5 |
| 18 | "research_unitcond" | any tokens |
| 19 | "research_upg1" | NUM x5 |
| 20 | "research_upg1cond" | any tokens |
| 21 | "research_upg2" | NUM x5 |
| 22 | "research_upg2cond" | any tokens |
| 23 | "research_upg3" | NUM x5 |
| 24 | "research_upg3cond" | any tokens |
| 25 | "movesnd_type" | STR |
| 26 | "sound_movement" | STR list |
| 27 | "sound_selection" | STR list |
| 28 | "sound_selection2" | STR list |
| 29 | "sound_selection3" | STR list |
| 30 | "sound_hit" | STR list |
| 31 | "sound_creation" | STR list |
| 32 | "sound_death" | STR list |
| 33 | "sound_attacklight" | STR list |
| 34 | "sound_attackheavy" | STR list |
| 35 | "sound_attackair" | STR list |
| 36 | "sound_attackwater" | STR list |
| 37 | "sound_attackdwater" | STR list |
| 38 | "sound_attackobjects" | STR list |
| 39 | "sound_work" | STR list |
| 40 | "attack_strength" | NUM x6 |
| 41 | "attack_splash" | NUM x6 |
| 42 | "attack_range" | NUM x2 |
| 43 | "attack_inaccuracy" | NUM x2 |
| 44 | "armor_base" | NUM |
| 45 | "armor_thickness" | NUM x4 |
| 46 | "state" | STR list |
| 47 | "explosion" | STR list |
| 48 | "explosion_strength" | NUM x6 |
| 49 | "explosion_range" | NUM |
| 50 | "move_type" | STR |
| 51 | "bullet" | STR x3 |
| 52 | "resource_consumption" | NUM x2 |
| 53 | "upgrade" | NUM, STR, NUM |
| 54 | "construction_anim" | STR list |
| 55 | "create_unit_set" | STR list |
| 56 | "research_unit_set" | STR list |
| 57 | "research_weap1_set" | STR list |
| 58 | "research_weap2_set" | STR list |
| 59 | "research_weap3_set" | STR list |
| 60 | "cargo" | NUM x2 |
| 61 | "attack_type" | STR |
| 62 | "leveling_destroy" | NUM |
| 63 | "step_frames" | NUM list |
| 64 | "special_bonus" | STR, NUM |
| 65 | "set_ballistic_shot" | none |
| 66 | "base_tree" | NUM x6, STR x2, NUM x3 |
| 67 | "tint" | NUM list |
| 68 | "wind_move" | NUM |
| 69 | "weapons" | STR x6 |
| 70 | "camera_altitude" | NUM |
| 71 | "camera_distance" | NUM |
| 72 | "camera_altitude2" | NUM |
| 73 | "camera_distance2" | NUM |
| 74 | "mouseover_info" | STR |
| 75 | "upgrade_info" | NUM, STR |
| 76 | "camera_fx" | STR list |
grammar cursor
Block table:
| 0 | "cursors" | none | top level |
Command table:
All rows allowed in "cursors".
| 0 | "default" | any tokens |
| 1 | "selection" | any tokens |
| 2 | "drag_selection" | any tokens |
| 3 | "movement" | any tokens |
| 4 | "attack" | any tokens |
| 5 | "recharge" | any tokens |
| 6 | "take_scrap" | any tokens |
| 7 | "complete_service" | any tokens |
| 8 | "get_in" | any tokens |
| 9 | "repair" | any tokens |
| 10 | "upgrade" | any tokens |
| 11 | "transform" | any tokens |
| 12 | "land" | any tokens |
| 13 | "take_off" | any tokens |
| 14 | "submerge" | any tokens |
| 15 | "emerge" | any tokens |
| 16 | "aim_target" | any tokens |
| 17 | "disable" | any tokens |
| 18 | "help" | any tokens |
grammar mission_resource
Block table:
| 0 | "resource" | none | top level |
Command table:
All rows allowed in "resource".
| 0 | "env_sound" | NUM x4, STR x5 |
| 1 | "day_time" | NUM x2 |
| 2 | "sun_tex" | STR |
| 3 | "sky_tex" | STR |
| 4 | "cloud_tex" | STR |
| 5 | "sun_color_sunset" | NUM x3 |
| 6 | "sun_color_sunrise" | NUM x3 |
| 7 | "sun_color_day" | NUM x3 |
| 8 | "surface_ambient" | NUM x3 |
| 9 | "surface_diffuse" | NUM x3 |
| 10 | "sun_rot" | NUM |
| 11 | "sun_shift" | NUM |
| 12 | "sun_light_day" | NUM x3 |
| 13 | "sun_light_night" | NUM x3 |
| 14 | "sun_light_sunrise" | NUM x3 |
| 15 | "sun_light_sunset" | NUM x3 |
| 16 | "object_ambient_scale" | NUM x2 |
| 17 | "night_ambient_delta" | NUM |
| 18 | "times" | NUM x4 |
| 19 | "night_blue" | NUM |
| 20 | "rnd_sound" | NUM x2, STR x5 |
| 21 | "add_isle" | STR, NUM |
| 22 | "tileset" | STR |
| 23 | "far_color" | NUM x12 |
| 24 | "cloud_layer" | NUM x3, STR, NUM x3 |
| 25 | "shadow_intensity" | NUM x3 |
| 26 | "isle_atmosphere" | STR list |
| 27 | "start_resources" | NUM list |
| 28 | "music" | STR |
| 29 | "game_time" | NUM x2 |
| 30 | "resources_cur" | NUM x6 |
| 31 | "resources_stats" | NUM x6 |
| 32 | "weather_data" | NUM x9 |
| 33 | "weather_start_time" | NUM |
| 34 | "alliance_turn" | NUM x2 |
| 35 | "briefing_cmnd" | NUM x9, STR |
| 36 | "add_goal" | STR, NUM |
| 37 | "turn" | NUM |
| 38 | "event_flags" | NUM x2 |
| 39 | "event_actcond_flags" | NUM list |
| 40 | "event_stcond_flags" | NUM list |
| 41 | "player_control" | STR, NUM x2 |
| 42 | "tech_level_limit" | STR |
| 43 | "erase_infrastructure" | NUM |
| 44 | "erase_units" | NUM |
| 45 | "erase_ehq" | NUM |
| 46 | "erase_research" | NUM |
| 47 | "erase_all" | NUM |
| 48 | "initiliaze_game_data" | NUM |
| 49 | "refill_mines" | none |
| 50 | "add_player_icon" | NUM, STR |
| 51 | "limit_border" | STR, NUM |
| 52 | "move_island_units" | NUM |
| 53 | "multiplayer_flag" | STR |
| 54 | "set_tai_flag" | STR |
| 55 | "tai_setting" | STR, NUM x2 |
| 56 | "enable_hq_save" | NUM |
| 57 | "speed_up_time" | NUM |
| 58 | "turn_time_limit" | NUM x3 |
| 59 | "mission_name" | STR |
| 60 | "undestroyable_ehq" | NUM |
| 61 | "set_average_level" | NUM x2 |
| 62 | "set_average_upgrade" | NUM x2 |
| 63 | "moons" | NUM x11 |
| 64 | "add_spawn_unit" | STR |
| 65 | "set_spawn_properties" | NUM x3, STR, NUM x3 |
| 66 | "set_spawn_save" | NUM |
| 67 | "player_resources" | NUM x7 |
grammar event
Block table:
| 0 | "event" | none | top level |
| 1 | "start_conds" | none | "event" |
| 2 | "activation_conds" | none | "event" |
Command table:
| 0 | "name" | STR | "event" |
| 1 | "flags" | NUM | "event" |
| 2 | "defined" | STR | "start_conds", "activation_conds" |
| 3 | "not_defined" | STR | "start_conds", "activation_conds" |
| 4 | "at_least_one" | STR list | "start_conds", "activation_conds" |
| 5 | "probability" | NUM | "start_conds", "activation_conds" |
| 6 | "resource_accumulated" | STR, NUM | "start_conds", "activation_conds" |
| 7 | "objects_destroyed" | NUM, STR, NUM | "start_conds", "activation_conds" |
| 8 | "objects_created" | NUM, STR, NUM | "start_conds", "activation_conds" |
| 9 | "object_visible" | STR | "start_conds", "activation_conds" |
| 10 | "time" | STR, NUM | "start_conds", "activation_conds" |
| 11 | "turn" | STR, NUM | "start_conds", "activation_conds" |
| 12 | "scenario_text" | STR | "start_conds", "activation_conds" |
| 13 | "units_in_square" | STR, NUM x6 | "start_conds", "activation_conds" |
| 14 | "unit_wounded" | STR | "start_conds", "activation_conds" |
| 15 | "unit_destroyed" | STR | "start_conds", "activation_conds" |
| 16 | "unit_upgraded" | STR | "start_conds", "activation_conds" |
| 17 | "button_pressed" | NUM | "start_conds", "activation_conds" |
| 18 | "unit_action" | STR, NUM | "start_conds", "activation_conds" |
| 19 | "research_task" | STR | "start_conds", "activation_conds" |
| 20 | "object_selected" | STR | "start_conds", "activation_conds" |
| 21 | "camera_foward" | none | "start_conds", "activation_conds" |
| 22 | "camera_back" | none | "start_conds", "activation_conds" |
| 23 | "camera_left" | none | "start_conds", "activation_conds" |
| 24 | "camera_right" | none | "start_conds", "activation_conds" |
| 25 | "camera_up" | none | "start_conds", "activation_conds" |
| 26 | "camera_down" | none | "start_conds", "activation_conds" |
| 27 | "camera_yaw_left" | none | "start_conds", "activation_conds" |
| 28 | "camera_yaw_right" | none | "start_conds", "activation_conds" |
| 29 | "camera_pitch_up" | none | "start_conds", "activation_conds" |
| 30 | "camera_pitch_down" | none | "start_conds", "activation_conds" |
| 31 | "event_ended" | STR | "start_conds", "activation_conds" |
| 32 | "enter_pressed" | none | "start_conds", "activation_conds" |
| 33 | "space_pressed" | none | "start_conds", "activation_conds" |
| 34 | "object_deselected" | STR | "start_conds", "activation_conds" |
| 35 | "play_anim" | STR | "event" |
| 36 | "play_sound" | STR | "event" |
| 37 | "bind_script" | STR x2 | "event" |
| 38 | "change_player" | STR, NUM | "event" |
| 39 | "special_AI" | STR x2 | "event" |
| 40 | "set_strings" | STR list | "event" |
| 41 | "create_object" | STR, NUM x3 | "event" |
| 42 | "deactivate_buttons" | none | "event" |
| 43 | "deactivate_mouse" | none | "event" |
| 44 | "activate_button" | NUM | "event" |
| 45 | "activate_mouse" | none | "event" |
| 46 | "highlight_button" | NUM | "event" |
| 47 | "highlight_object" | STR | "event" |
| 48 | "display_text_box" | STR | "event" |
| 49 | "center_object" | STR | "event" |
| 50 | "select_object" | STR | "event" |
| 51 | "deselect_object" | STR | "event" |
| 52 | "finish_research" | none | "event" |
| 53 | "goal_reached" | NUM | "event" |
| 54 | "mission_lost" | none | "event" |
| 55 | "water_level" | NUM x6 | "event" |
| 56 | "terrain_change" | STR | "event" |
| 57 | "move_w_units" | NUM | "event" |
| 58 | "remove_thq" | STR | "event" |
| 59 | "load_goals" | STR | "event" |
| 60 | "load_units" | NUM, STR | "event" |
| 61 | "turn_off_highlight" | none | "event" |
| 62 | "activate_mbutton" | NUM | "event" |
| 63 | "mark_event_done" | STR | "event" |
| 64 | "destroy_object" | NUM, STR | "event" |
| 65 | "camera_controls" | NUM | "event" |
grammar weapon
Block table:
| 0 | "weapon" | STR | top level |
Command table:
| 0 | "shot_sound" | STR | "weapon" |
| 1 | "shot_anim" | STR | "weapon" |
| 2 | "exp_sound" | STR | "weapon" |
| 3 | "exp_anim" | STR | "weapon" |
grammar menu
Block table:
All rows allowed in top level.
| 0 | "menu" | STR |
| 1 | "texture" | STR |
| 2 | "text" | STR |
| 3 | "submenu" | STR |
| 4 | "back" | STR |
| 5 | "choose" | STR |
| 6 | "listing" | STR |
| 7 | "slider" | STR |
| 8 | "edit" | STR |
| 9 | "button" | STR |
Command table:
| 0 | "x_poz" | NUM | "menu" |
| 1 | "y_poz" | NUM | "menu" |
| 2 | "x_size" | NUM | "menu", "texture", "text", "submenu", "back", "choose", "listing", "slider", "edit", "button" |
| 3 | "y_size" | NUM | "menu", "texture", "text", "submenu", "back", "choose", "listing", "slider", "edit", "button" |
| 4 | "graphic" | NUM x2, STR | "menu", "submenu", "back", "choose", "listing", "slider", "edit", "button" |
| 5 | "item" | NUM x2, STR | "menu" |
| 6 | "caption" | STR | "menu", "submenu", "back", "choose", "listing", "slider", "edit", "button" |
| 7 | "file" | STR | "texture" |
| 8 | "string" | STR | "text" |
| 9 | "menu_id" | STR | "submenu" |
| 10 | "default" | STR | "choose", "listing", "slider", "edit" |
| 11 | "list" | STR | "choose", "listing" |
| 12 | "min_val" | NUM | "slider" |
| 13 | "max_val" | NUM | "slider" |
| 14 | "step" | NUM | "slider" |
| 15 | "x_offset" | NUM | "choose" |
| 16 | "y_offset" | NUM | "choose" |
| 17 | "lists_max" | NUM | "choose", "listing" |
| 18 | "x_size_min" | NUM | "listing" |
| 19 | "y_size_min" | NUM | "listing" |
| 20 | "x_size_max" | NUM | "listing" |
| 21 | "y_size_max" | NUM | "listing" |
| 22 | "enter_cb" | STR list | "menu" |
| 23 | "leave_cb" | STR list | "menu" |
| 24 | "select_cb" | STR list | "choose", "listing", "slider", "edit" |
| 25 | "exec_cb" | STR list | "button" |
| 26 | "help" | STR | "menu", "submenu", "back", "choose", "listing", "slider", "edit", "button" |
| 27 | "help_color" | STR | "menu", "submenu", "back", "choose", "listing", "slider", "edit", "button" |
| 28 | "color" | STR | "texture", "text", "choose", "listing", "slider", "edit" |
| 29 | "color_act" | STR | "texture", "text", "choose", "listing", "slider", "edit" |
| 30 | "color_sel" | STR | "listing" |
| 31 | "color_act_sel" | STR | "listing" |
| 32 | "fi_svetla" | NUM | "slider" |
| 33 | "psi_svetla" | NUM | "slider" |
| 34 | "psi_plochy" | NUM | "slider" |
| 35 | "center_x" | STR | "text", "choose", "listing", "edit" |
| 36 | "center_y" | STR | "text", "choose", "listing", "edit" |
| 37 | "smer" | STR | "slider" |
| 38 | "font_size" | NUM x2 | "text", "choose", "listing", "edit" |
| 39 | "max_item_size" | NUM | "listing" |
| 40 | "default_val" | STR | "choose", "listing", "slider", "edit" |
grammar camera_move
Block table:
| 0 | "move" | none | top level |
| 1 | "wait" | none | top level |
Command table:
| 0 | "destination" | STR | "move" |
| 1 | "speed" | NUM | "move" |
| 2 | "distance" | NUM x2 | "move" |
| 3 | "direction" | STR, NUM | "move" |
| 4 | "yaw" | STR, NUM | "move" |
| 5 | "pitch" | NUM x2 | "move" |
| 6 | "altitude" | NUM x2 | "move" |
| 7 | "time" | NUM | "wait" |
grammar script_state
Block table:
| 0 | "state" | none | top level |
Command table:
| 0 | "scenario" | STR | "state" |
| 1 | "cur_command" | NUM | "state" |
| 2 | "stack" | NUM list | "state" |
| 3 | "exec" | NUM | "state" |
| 4 | "strings" | STR list | "state" |
grammar weather
Block table:
| 0 | "weather" | none | top level |
Command table:
All rows allowed in "weather".
| 0 | "time" | NUM |
| 1 | "change_time" | NUM |
| 2 | "prob" | STR, NUM x4 |
| 3 | "temper" | STR, NUM x2 |
| 4 | "temper_night" | NUM |
| 5 | "wind" | STR, NUM x4 |
| 6 | "add_weather" | STR, NUM x4 |
grammar user_path
Block table:
| 0 | "path_group_list" | none | top level |
| 1 | "user_paths" | none | top level |
| 2 | "path" | none | "user_paths" |
Command table:
| 0 | "group" | NUM list | "path_group_list" |
| 1 | "point" | NUM x5 | "path" |
| 2 | "groups" | NUM list | "path" |
| 3 | "rgroups" | NUM list | "path" |
)TABLES";

// One row of the transcribed tables, laid out so that ExpectRows can compare it field by field
// with a DefGrammarEntry. ParseTables fills it from the cells of a single table line.
struct ExpectedRow {
  // The number printed in the first cell, kept apart from the row's position in the vector.
  // ExpectRows requires the two to agree, so a skipped or repeated row number in the text is
  // noticed.
  int index = -1;
  std::string keyword;
  // Zero or more is an exact number of parameters, and kinds then holds one entry for each. The
  // negative values stand for the open forms: -2 for any tokens, -3 for a list of strings, -4 for
  // a list of numbers. With those, and with "none", kinds stays empty.
  int32_t count = 0;
  std::vector<int32_t> kinds;
  // Keywords of the blocks this row may stand in, in the order the table gives them. Empty means
  // the row belongs at the top level. The comparison is between whole vectors, so the order
  // matters as well as the names.
  std::vector<std::string> parents;
};

// The block rows and command rows of one grammar. They are kept apart because each table numbers
// its rows from 0, so an index means nothing without knowing which table it belongs to.
struct ExpectedGrammar {
  std::string name;
  std::vector<ExpectedRow> blocks;
  std::vector<ExpectedRow> commands;
};

// Strips spaces only; tabs and line ends are kept. Text that is empty or all spaces gives an empty
// string, and that case is tested through b, because the length e - b + 1 makes sense only when a
// non-space character was found.
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Cuts at each occurrence of the whole separator and trims every piece. The result has at least
// one element: text without the separator comes back as a single piece, and two separators in a
// row give an empty piece between them. The separator must not be empty, since start would then
// never advance and the loop would not end.
std::vector<std::string> Split(std::string_view s, std::string_view separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(separator, start);
    // The last piece has no separator after it, so it takes everything from start onwards. For
    // "STR, NUM" with the separator ", " the first pass finds it at 3 and yields "STR"; the second
    // starts at 5, finds nothing, yields "NUM" and returns.
    out.push_back(Trim(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) return out;
    start = at + separator.size();
  }
}

std::string Unquote(const std::string& s) {
  // This check does not stop the function, because gtest's fatal ASSERT macros can only be used
  // where the function returns void. The return below therefore needs its own length test, or
  // s.size() - 2 would wrap around for a string shorter than two characters.
  EXPECT_TRUE(s.size() >= 2 && s.front() == '"' && s.back() == '"') << s;
  return s.size() >= 2 ? s.substr(1, s.size() - 2) : s;
}

// Turns the last cell of a row into bare keywords: the cell "scenario", "cond" with its quotes
// becomes the two names without them. The words top level carry no quotes in the tables, so they
// are recognised before any unquoting and become the empty list.
std::vector<std::string> ParentsOf(const std::string& allowed) {
  if (allowed == "top level") return {};
  std::vector<std::string> out;
  for (const std::string& p : Split(allowed, ", ")) out.push_back(Unquote(p));
  return out;
}

// Translates the parameter cell into count and kinds. It returns void so that the ASSERT macros
// can be used; a failing one leaves only this function, and ParseTables still stores the partly
// filled row, which then also shows up in the comparison.
void ParseParams(const std::string& text, ExpectedRow& row) {
  // Nothing to set here: ExpectedRow starts with a count of 0 and no kinds, which is already the
  // meaning of a row without parameters.
  if (text == "none") return;
  if (text == "any tokens") {
    row.count = -2;
    return;
  }
  // The two list forms have to be caught before the general splitting below. There "STR list"
  // would be read as a kind followed by a repeat count, and the check for a leading x would fail
  // on the l of list.
  if (text == "STR list") {
    row.count = -3;
    return;
  }
  if (text == "NUM list") {
    row.count = -4;
    return;
  }
  // The general form is a comma-separated sequence of kinds, each with an optional repeat. "NUM
  // x6, STR x2, NUM x3" gives three parts and expands to six numbers, two strings and three
  // numbers, so the count ends up as 11.
  for (const std::string& part : Split(text, ", ")) {
    std::vector<std::string> words = Split(part, " ");
    // Only these two kinds are accepted, so the choice further down can treat everything that is
    // not STR as a number without hiding a misspelt kind.
    ASSERT_TRUE(words[0] == "STR" || words[0] == "NUM") << text;
    int repeat = 1;
    if (words.size() == 2) {
      ASSERT_EQ(words[1][0], 'x') << text;
      // Drops the leading x and reads the rest as a decimal number: "x32" repeats the kind 32
      // times. A part of one word keeps the repeat of 1.
      repeat = std::stoi(words[1].substr(1));
    }
    for (int i = 0; i < repeat; ++i) row.kinds.push_back(words[0] == "STR" ? kDefParamStr : kDefParamNum);
  }
  // The count is derived from the expanded kinds and not read from the text, so the two agree for
  // every row with a fixed parameter list.
  row.count = static_cast<int32_t>(row.kinds.size());
}

// Reads kTables line by line as a small state machine. A grammar line opens a new entry, a table
// heading chooses the vector that receives rows, an "All rows allowed in" line sets shared
// parents, and anything else must be a row. The result keeps the order of the text, which the
// tests compare with the order of AllDefGrammars.
std::vector<ExpectedGrammar> ParseTables() {
  std::vector<ExpectedGrammar> out;
  // The vector that receives the next rows, or null while no table heading has been seen for the
  // current grammar. It points into the last element of out, so it is valid only until another
  // grammar is appended.
  std::vector<ExpectedRow>* rows = nullptr;
  std::string allRowsIn;
  // Tells whether the current table has a shared parent line. Only then may a row have three
  // cells, and only then is allRowsIn used.
  bool haveAllRows = false;
  for (const std::string& line : Split(kTables, "\n")) {
    // The raw string begins with a line break right after its opening delimiter and ends with
    // another, so Split yields empty pieces at both ends. Skipping them also makes the front() and
    // back() calls on row lines valid.
    if (line.empty()) continue;
    if (line.rfind("grammar ", 0) == 0) {
      // The prefix "grammar " is 8 characters long, so the rest of the line is the name.
      out.push_back({line.substr(8), {}, {}});
      // Appending to out may move its elements to new storage, which would leave rows pointing at
      // freed memory. Clearing it also keeps a row that comes before its table heading from
      // landing in the previous grammar.
      rows = nullptr;
    } else if (line == "Block table:" || line == "Command table:") {
      // Only the two exact headings reach this branch, so the first letter is enough to tell them
      // apart.
      rows = line[0] == 'B' ? &out.back().blocks : &out.back().commands;
      // A shared parent line covers one table only. Without this reset the parents given for a
      // block table, as in the menu grammar, would also be accepted for command rows that lack
      // their own parent cell.
      haveAllRows = false;
    } else if (line.rfind("All rows allowed in ", 0) == 0) {
      // The prefix is 20 characters long and the line ends in a full stop, so the length taken is
      // the line's size less 21. For the line ending in "object" with quotes and a full stop, 29
      // characters in all, that leaves the 8 characters of the quoted name, which ParentsOf can
      // read like any parent cell.
      allRowsIn = line.substr(20, line.size() - 21);
      haveAllRows = true;
    } else {
      EXPECT_TRUE(rows != nullptr && line.front() == '|' && line.back() == '|') << line;
      // The check above reports a stray line but does not leave the function, so this guard is
      // what prevents a write through a null pointer.
      if (!rows) continue;
      // The outer bars are removed first so that only the inner ones separate cells. The separator
      // includes the spaces around the bar, and Split trims what remains at both ends, so a row
      // such as number 0 of the weapon commands becomes 0, "shot_sound", STR and "weapon".
      std::vector<std::string> cells = Split(std::string_view(line).substr(1, line.size() - 2), " | ");
      // A row with its own parents has four cells. Three are accepted only under a shared parent
      // line, since otherwise the parents of the row would be unknown.
      EXPECT_TRUE(cells.size() == 4 || (cells.size() == 3 && haveAllRows)) << line;
      ExpectedRow row;
      row.index = std::stoi(cells[0]);
      row.keyword = Unquote(cells[1]);
      ParseParams(cells[2], row);
      // A parent cell in the row itself wins over the shared line. The shared text goes through
      // the same ParentsOf call, so both ways of writing the parents give identical vectors.
      row.parents = ParentsOf(cells.size() == 4 ? cells[3] : allRowsIn);
      rows->push_back(row);
    }
  }
  return out;
}

// Looks a keyword up the way a reader of the grammar would: the returned value is the token kind,
// and the row number comes back through index.
int32_t KindOf(const DefGrammar& g, const std::string& keyword, int32_t& index) { return g.Classify(keyword, index); }

// Compares one table of a grammar with its transcription, row by row, and also looks every keyword
// up again through Classify. tokenKind is the kind that lookup has to report, block or command,
// for all rows of the table passed in.
void ExpectRows(const DefGrammar& g, const std::vector<ExpectedRow>& expected, const std::vector<DefGrammarEntry>& actual,
                int32_t tokenKind) {
  // Fatal on purpose: the loop indexes actual with positions taken from expected, so the sizes
  // must match first. The failure ends only this call, and the caller goes on to the next table.
  ASSERT_EQ(actual.size(), expected.size()) << g.Name();
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedRow& want = expected[i];
    const DefGrammarEntry& got = actual[i];
    // Added to every failure message in this pass of the loop, so that a mismatch names its
    // grammar, row and keyword.
    SCOPED_TRACE(g.Name() + " row " + std::to_string(i) + " " + want.keyword);
    // A check of the transcription itself: the printed number must equal the position, because the
    // grammar has no stored number to compare with here and its rows are identified by position
    // alone.
    EXPECT_EQ(want.index, static_cast<int>(i));
    EXPECT_EQ(got.keyword, want.keyword);
    EXPECT_EQ(got.params.count, want.count);
    // For the open forms and for rows without parameters this requires the grammar's kinds to be
    // empty as well, so a leftover kind next to a negative count would fail.
    EXPECT_EQ(got.params.kinds, want.kinds);
    EXPECT_EQ(got.parents, want.parents);
    // The keyword is found as this row (no keyword of these tables is in both of a grammar's
    // tables, so blocks taking precedence changes nothing here).
    int32_t index = -2;
    // The index starts at -2, which is no row number, so a lookup that leaves it untouched fails
    // the next check even for row 0.
    EXPECT_EQ(KindOf(g, want.keyword, index), tokenKind);
    EXPECT_EQ(index, static_cast<int32_t>(i));
  }
}

// Parses the transcription once and then runs both tables of each grammar through ExpectRows. A
// change to a grammar has to be made in kTables too, or this test fails at the row concerned.
TEST(DefGrammarsTest, EveryRowOfEveryTableMatchesTheDocumentedTables) {
  std::vector<ExpectedGrammar> expected = ParseTables();
  ASSERT_EQ(expected.size(), 13u);
  // The loop uses one index for both sequences, so the lengths have to agree before AllDefGrammars
  // is indexed.
  ASSERT_EQ(AllDefGrammars().size(), 13u);
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedGrammar& want = expected[i];
    const DefGrammar* g = FindDefGrammar(want.name);
    ASSERT_NE(g, nullptr) << want.name;
    // Compares addresses, not contents: the lookup by name and the full list must hand out the
    // same grammar object, and the list must follow the order of the transcription.
    EXPECT_EQ(AllDefGrammars()[i], g);
    ExpectRows(*g, want.blocks, g->Blocks(), kDefBlockToken);
    ExpectRows(*g, want.commands, g->Commands(), kDefCommandToken);
  }
}

// Pins the table sizes as plain numbers, independently of the parsed text. If a row were removed
// from both a grammar and kTables, the row-by-row test would still pass, while the number here
// would not. The constants from defkw are held to the same figures.
TEST(DefGrammarsTest, RowCountsPerGrammar) {
  struct Count {
    const char* name;
    size_t blocks;
    size_t commands;
    int32_t blockConstant;
    int32_t commandConstant;
  } counts[] = {
      {"scenario", 5, 4, defkw::scenario::kBlockCount, defkw::scenario::kCommandCount},
      {"scenario_resource", 1, 1, defkw::scenario_resource::kBlockCount, defkw::scenario_resource::kCommandCount},
      {"object", 3, 62, defkw::object::kBlockCount, defkw::object::kCommandCount},
      {"unit_type", 1, 77, defkw::unit_type::kBlockCount, defkw::unit_type::kCommandCount},
      {"cursor", 1, 19, defkw::cursor::kBlockCount, defkw::cursor::kCommandCount},
      {"mission_resource", 1, 68, defkw::mission_resource::kBlockCount, defkw::mission_resource::kCommandCount},
      {"event", 3, 66, defkw::event::kBlockCount, defkw::event::kCommandCount},
      {"weapon", 1, 4, defkw::weapon::kBlockCount, defkw::weapon::kCommandCount},
      {"menu", 10, 41, defkw::menu::kBlockCount, defkw::menu::kCommandCount},
      {"camera_move", 2, 8, defkw::camera_move::kBlockCount, defkw::camera_move::kCommandCount},
      {"script_state", 1, 5, defkw::script_state::kBlockCount, defkw::script_state::kCommandCount},
      {"weather", 1, 7, defkw::weather::kBlockCount, defkw::weather::kCommandCount},
      {"user_path", 3, 4, defkw::user_path::kBlockCount, defkw::user_path::kCommandCount},
  };
  for (const Count& c : counts) {
    const DefGrammar* g = FindDefGrammar(c.name);
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(g->Blocks().size(), c.blocks) << c.name;
    EXPECT_EQ(g->Commands().size(), c.commands) << c.name;
    // The cast brings the signed constant to the type of the count. A negative constant would turn
    // into a huge value and fail instead of matching.
    EXPECT_EQ(static_cast<size_t>(c.blockConstant), c.blocks) << c.name;
    EXPECT_EQ(static_cast<size_t>(c.commandConstant), c.commands) << c.name;
  }
  // The lookup needs the exact name: "objects" differs from the grammar "object" by one letter and
  // must find nothing.
  EXPECT_EQ(FindDefGrammar("objects"), nullptr);
  EXPECT_EQ(FindDefGrammar(""), nullptr);
}

// Ties a selection of named constants to the rows they stand for. Code that uses a constant
// depends on it equalling the position of its keyword, so inserting a row in the middle of a table
// means renumbering the constants of all rows after it.
TEST(DefGrammarsTest, KeywordConstantsNameTheirRows) {
  // All entries refer to command rows, because the loop looks in Commands() and asks for command
  // names. Constants of block rows are checked separately at the end of the test. The keyword is
  // compared letter by letter, so spellings such as "healh" must stay as the tables have them.
  struct Spot {
    const DefGrammar& grammar;
    int32_t index;
    const char* keyword;
  } spots[] = {
      {ObjectGrammar(), defkw::object::kScrapResources, "scrap_resources"},
      {ObjectGrammar(), defkw::object::kEhqFirstCreators, "ehq_first_creators"},
      {ObjectGrammar(), defkw::object::kHelperBob, "helper_bob"},
      {ObjectGrammar(), defkw::object::kHealh, "healh"},
      {UnitTypeGrammar(), defkw::unit_type::kCameraFx, "camera_fx"},
      {MissionResourceGrammar(), defkw::mission_resource::kSetSpawnSave, "set_spawn_save"},
      {MissionResourceGrammar(), defkw::mission_resource::kPlayerResources, "player_resources"},
      {MissionResourceGrammar(), defkw::mission_resource::kInitiliazeGameData, "initiliaze_game_data"},
      {EventGrammar(), defkw::event::kCameraControls, "camera_controls"},
      {EventGrammar(), defkw::event::kCameraFoward, "camera_foward"},
      {EventGrammar(), defkw::event::kSpecialAI, "special_AI"},
      {MenuGrammar(), defkw::menu::kDefaultVal, "default_val"},
      {MenuGrammar(), defkw::menu::kFiSvetla, "fi_svetla"},
      {MenuGrammar(), defkw::menu::kPsiSvetla, "psi_svetla"},
      {MenuGrammar(), defkw::menu::kPsiPlochy, "psi_plochy"},
      {MenuGrammar(), defkw::menu::kSmer, "smer"},
      {CursorGrammar(), defkw::cursor::kHelp, "help"},
      {UserPathGrammar(), defkw::user_path::kRgroups, "rgroups"},
  };
  for (const Spot& s : spots) {
    // at() throws on an index outside the table, so a constant that is too large fails the test
    // instead of reading beyond the rows.
    EXPECT_EQ(s.grammar.Commands().at(static_cast<size_t>(s.index)).keyword, s.keyword);
    DefReader r;
    r.SetGrammar(s.grammar);
    // The same index is resolved a second time through a reader that has the grammar set, which
    // covers the path from index to name that users of DefReader take. STREQ compares the
    // characters; EXPECT_EQ could end up comparing two pointers.
    EXPECT_STREQ(r.GetCommandName(s.index), s.keyword);
  }
  // Fixed numbers for a few rows near the end of the long tables. The loop above would still pass
  // if a table and its constants moved together; these lines would not, since any row added or
  // removed earlier shifts them.
  EXPECT_EQ(defkw::object::kScrapResources, 59);
  EXPECT_EQ(defkw::unit_type::kCameraFx, 76);
  EXPECT_EQ(defkw::mission_resource::kSetSpawnSave, 66);
  EXPECT_EQ(defkw::event::kCameraControls, 65);
  EXPECT_EQ(defkw::menu::kDefaultVal, 40);
  // Block constants index Blocks(), not Commands(). The distinction matters for "default", which
  // is block row 4 in the scenario grammar but a command in the cursor and menu grammars.
  EXPECT_EQ(ScenarioGrammar().Blocks().at(defkw::scenario::kBlockDefault).keyword, "default");
  EXPECT_EQ(MenuGrammar().Blocks().at(defkw::menu::kBlockButton).keyword, "button");
}

// Checks that each parameterless setter of DefReader installs the grammar of the matching name,
// and that it is the very object FindDefGrammar returns.
TEST(DefGrammarsTest, EachSetterSelectsItsGrammar) {
  struct Setter {
    // A pointer to a member function, so the setters can sit in a table and be called on a new
    // reader in the loop.
    void (DefReader::*set)();
    const char* name;
  } setters[] = {
      {&DefReader::SetScenarioGrammar, "scenario"},
      {&DefReader::SetScenarioResourceGrammar, "scenario_resource"},
      {&DefReader::SetObjectGrammar, "object"},
      {&DefReader::SetUnitTypeGrammar, "unit_type"},
      {&DefReader::SetCursorGrammar, "cursor"},
      {&DefReader::SetMissionResourceGrammar, "mission_resource"},
      {&DefReader::SetEventGrammar, "event"},
      {&DefReader::SetWeaponGrammar, "weapon"},
      {&DefReader::SetMenuGrammar, "menu"},
      {&DefReader::SetCameraMoveGrammar, "camera_move"},
      {&DefReader::SetScriptStateGrammar, "script_state"},
      {&DefReader::SetWeatherGrammar, "weather"},
      {&DefReader::SetUserPathGrammar, "user_path"},
  };
  for (const Setter& s : setters) {
    // A new reader for every setter, so one that does nothing cannot pass on the grammar left by
    // the one before it.
    DefReader r;
    (r.*s.set)();
    // Has to come before the comparison: if the setter and the lookup by name both gave null, the
    // two would compare equal and the check would pass without any grammar.
    ASSERT_NE(r.Grammar(), nullptr);
    EXPECT_EQ(r.Grammar(), FindDefGrammar(s.name)) << s.name;
  }
}

// Feeds the sample text of every grammar through a reader in the required order: set the grammar,
// load, validate, then walk the blocks. Every step is fatal on failure, because the next one
// depends on the tree the previous one left.
TEST(DefGrammarsTest, ASampleFileOfEachKindLoadsAndValidates) {
  for (const DefGrammar* g : AllDefGrammars()) {
    SCOPED_TRACE(g->Name());
    std::string text = datakit::SampleDefFile(g->Name());
    // Stops a grammar without a sample from slipping through: text without content would exercise
    // none of its rows.
    ASSERT_FALSE(text.empty());
    DefReader r;
    r.SetGrammar(*g);
    ASSERT_EQ(r.LoadText(text), 0) << r.GetErrorText();
    ASSERT_EQ(r.Validate(), 0) << r.GetErrorText();
    // Without at least one block the loop below would run zero times and its checks would prove
    // nothing.
    ASSERT_GT(r.GetBlockCount(), 0);
    // Every top-level block is a row without parents, and every node's keyword is its row.
    for (int32_t b = 0; b < r.GetBlockCount(); ++b) {
      const DefBlock* block = r.GetBlock(b);
      // A node at the top level is always a block here, so its index is looked up in the block
      // table. at() makes an index outside that table fail the test.
      const DefGrammarEntry& row = g->Blocks().at(static_cast<size_t>(block->KeywordIndex()));
      EXPECT_EQ(row.keyword, block->Keyword());
      EXPECT_GT(block->ChildCount(), 0);
      // Visits the direct children only; blocks nested deeper are covered by loading and
      // validating, not by this keyword check.
      for (const DefNode* child : block->children) {
        // Both tables number their rows from 0, so the node's type has to choose the table first.
        // In the scenario grammar index 1 is "cond" for a block and "set" for a command.
        const auto& table = child->IsBlock() ? g->Blocks() : g->Commands();
        EXPECT_EQ(table.at(static_cast<size_t>(child->KeywordIndex())).keyword, child->Keyword());
      }
    }
  }
  EXPECT_EQ(datakit::SampleDefFile("nothing"), "");
}

// ---------------------------------------------------------------- grammar-specific behaviour

std::string Repeat(std::string_view s, int n) {
  // The pieces are joined with nothing between them, so the caller puts the separator into s:
  // Repeat with a space and a 1, three times, gives three numbers that the reader sees as separate
  // tokens.
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// What one load and validation gave. The error pointer refers to storage owned by LoadAndValidate
// and holds only until that function is called again, so an Outcome has to be used up before the
// next one is made.
struct Outcome {
  int load;
  int validate;
  const char* error;
};

// Runs one text through a new reader and validates only after a successful load. In the result a
// validate value of 1 means that validation was not run, which the case table uses next to every
// load of -1.
Outcome LoadAndValidate(const DefGrammar& g, const std::string& text) {
  DefReader r;
  r.SetGrammar(g);
  Outcome o{r.LoadText(text), 1, ""};
  if (o.load == 0) o.validate = r.Validate();
  // The reader is destroyed on return, so its message is copied into a string that outlives it.
  // There is one such string for all calls: each call overwrites it, and the pointer in an earlier
  // Outcome is no longer usable.
  static std::string error;
  error = r.GetErrorText();
  o.error = error.c_str();
  return o;
}

// Shows which rule is enforced at which stage. Wrong parameter counts and kinds, and words that
// are neither block nor command, already fail the load. Rows that stand under a parent they do not
// allow load without complaint and are refused by Validate.
TEST(DefGrammarsTest, GrammarRulesDecideLoadAndValidation) {
  struct Case {
    const DefGrammar& grammar;
    std::string text;
    int load;
    // 0 when the tree is valid, -1 when a row stands in the wrong place, and 1 when the load
    // failed and validation never ran.
    int validate;
    // The complete message, position included, so editing a case text usually moves the expected
    // column. For a bracket the column is one past the character: in "object Tank UnitTank { }"
    // the opening bracket is character 22 and the message says 23. Validation messages name the
    // EOF token, because the whole text has been read by the time Validate runs; a text of 29
    // characters gives column 30.
    const char* error;
  } cases[] = {
      // Bare words in neither table are strings: the unit-type header.
      {UnitTypeGrammar(), "object Tank of UnitTank { }", 0, 0, ""},
      {UnitTypeGrammar(), "object Tank UnitTank { }", -1, 1, "token BRACKET_OPEN line 1 col 23: Block has incorrect number of parameters"},
      // Expressions on cond and case take any tokens.
      {ScenarioGrammar(), "scenario \"s\" { cond not ( rnd 3 or \"x\" ) , 2 { play \"a\"; } }", 0, 0, ""},
      {ScenarioGrammar(), "scenario \"s\" { switch { case { } default { map \"m\"; } } }", 0, 0, ""},
      {ScenarioGrammar(), "scenario \"s\" { case \"x\" { } }", 0, -1, "token EOF line 1 col 30: Invalid block in block"},
      {ScenarioGrammar(), "scenario \"s\" { switch 1 { } }", -1, 1, "token BRACKET_OPEN line 1 col 26: Block has incorrect number of parameters"},
      // Rows without parameters take a bare keyword only.
      {UnitTypeGrammar(), "object a b c { set_ballistic_shot; }", 0, 0, ""},
      {UnitTypeGrammar(), "object a b c { set_ballistic_shot 1; }", -1, 1, "token EOL_CHAR line 1 col 37: Command has incorrect number of parameters"},
      {MissionResourceGrammar(), "resource { refill_mines; }", 0, 0, ""},
      {EventGrammar(), "event { start_conds { camera_foward; camera_pitch_down; enter_pressed; } }", 0, 0, ""},
      {EventGrammar(), "event { camera_foward; }", 0, -1, "token EOF line 1 col 25: Invalid command in block"},
      // Exactly 32 numbers for building_data; any number for building_data2.
      {ObjectGrammar(), "object2 \"t\" 0x1 { building_data" + Repeat(" 1", 32) + "; }", 0, 0, ""},
      {ObjectGrammar(), "object2 \"t\" 0x1 { building_data" + Repeat(" 1", 31) + "; }", -1, 1, "token EOL_CHAR line 1 col 95: Command has incorrect number of parameters"},
      {ObjectGrammar(), "object \"t\" { building_data2; building_data2 1 0x2 3; }", 0, 0, ""},
      {ObjectGrammar(), "object \"t\" { building_data2 1 \"x\"; }", -1, 1, "token EOL_CHAR line 1 col 35: No-number in number-list"},
      {ObjectGrammar(), "player { healh 1; }", 0, -1, "token EOF line 1 col 20: Invalid command in block"},
      // "default" is a block of the scenario grammar and a command of cursor and menu.
      {CursorGrammar(), "cursors { default \"arrow\" 0 0; default; }", 0, 0, ""},
      {MenuGrammar(), "choose \"c\" { default \"x\"; }", 0, 0, ""},
      {MenuGrammar(), "menu \"m\" { default \"x\"; }", 0, -1, "token EOF line 1 col 26: Invalid command in block"},
      // Every menu block stands at the top level.
      {MenuGrammar(), "menu \"m\" { button \"b\" { } }", 0, -1, "token EOF line 1 col 28: Invalid block in block"},
      {MenuGrammar(), "button \"b\" { x_poz 10; }", 0, -1, "token EOF line 1 col 25: Invalid command in block"},
      {MenuGrammar(), "button \"b\" { x_size 10; exec_cb \"a\" \"b\"; }", 0, 0, ""},
      // "path" stands only in "user_paths".
      {UserPathGrammar(), "user_paths { path { point 1 2 3 4 5; } }", 0, 0, ""},
      {UserPathGrammar(), "path_group_list { path { } }", 0, -1, "token EOF line 1 col 29: Invalid block in block"},
      // Keywords are case-sensitive.
      {ObjectGrammar(), "object \"t\" { Healh 1; }", -1, 1, "token STR line 1 col 14: Neither block nor command found into block"},
      {WeaponGrammar(), "weapon \"w\" { shot_sound \"a\"; exp_anim \"b\"; }", 0, 0, ""},
      {WeaponGrammar(), "weapon { }", -1, 1, "token BRACKET_OPEN line 1 col 9: Block has incorrect number of parameters"},
      {CameraMoveGrammar(), "move { yaw \"l\" 90; } wait { time 2; }", 0, 0, ""},
      {CameraMoveGrammar(), "wait { speed 2; }", 0, -1, "token EOF line 1 col 18: Invalid command in block"},
      {ScriptStateGrammar(), "state { stack; strings \"a\"; }", 0, 0, ""},
      {WeatherGrammar(), "weather { prob \"x\" 1 2 3; }", -1, 1, "token EOL_CHAR line 1 col 26: Command has incorrect number of parameters"},
      {ScenarioResourceGrammar(), "resource { icon_texture 1 \"a\"; }", -1, 1, "token EOL_CHAR line 1 col 31: Command has parameter with invalid type"},
  };
  for (const Case& c : cases) {
    // The case text is put into the trace because the cases have no names of their own.
    SCOPED_TRACE(c.grammar.Name() + ": " + c.text);
    // The outcome is compared completely within this pass, before the next call replaces the
    // shared error text.
    Outcome o = LoadAndValidate(c.grammar, c.text);
    EXPECT_EQ(o.load, c.load);
    EXPECT_EQ(o.validate, c.validate);
    // Both sides are plain character pointers into different storage, so the characters have to be
    // compared, not the addresses.
    EXPECT_STREQ(o.error, c.error);
  }
}

// A cond row takes any tokens, so the grammar gives the reader no list of kinds to check against.
// What the caller relies on instead is that operators, brackets, commas, numbers and strings each
// arrive as a parameter of their own kind, in the order written.
TEST(DefGrammarsTest, ConditionExpressionsKeepTheirTokenKinds) {
  DefReader r;
  r.SetScenarioGrammar();
  ASSERT_EQ(r.LoadText("scenario \"s\" { cond not ( rnd 3 or \"x\" ) , 0x2 { play \"a\"; } }"), 0) << r.GetErrorText();
  // The first block is the scenario and its first child is the cond. The null check that follows
  // guards every later use of the pointer.
  const DefBlock* cond = r.GetBlock(0)->Child(0)->AsBlock();
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(cond->KeywordIndex(), defkw::scenario::kBlockCond);
  // One entry for each token between cond and the opening bracket: not, (, rnd, 3, or, "x", ), the
  // comma and 0x2. That makes nine, and the bracket that opens the body is not among them.
  const int32_t kinds[] = {kDefNot, kDefParenOpen, kDefRnd, kDefNum, kDefOr, kDefStr, kDefParenClose, kDefComma, kDefNum};
  // Fatal, because the loop and the value checks below read parameters up to index 8.
  ASSERT_EQ(cond->paramCount, 9);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(cond->Param(i).kind, kinds[i]) << i;
  // Parameter 3 is the number after rnd. The two value checks read one number as a float and the
  // other as an unsigned integer.
  EXPECT_EQ(cond->Param(3).AsFloat(), 3.0f);
  // The last token is written in hexadecimal and must have the same kind as the decimal 3, with
  // its value converted to 2.
  EXPECT_EQ(cond->Param(8).AsUint(), 2u);
}

}  // namespace
}  // namespace kvz
