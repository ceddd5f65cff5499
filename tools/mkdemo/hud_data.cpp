// Demo data of the in-game interface: the default skin "harkon" and a second, plainer skin, the
// shared interface pictures, the lens flares, and the texts of every key the HUD shows.
#include "datakit/hud_writer.h"
#include "datakit/text_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

namespace {

void AddFiles(DemoFolder& demo, datakit::GameFiles files) {
  for (datakit::GameFile& f : files) demo.AddArchived(f.path, std::move(f.bytes));
}

void AddHudTexts(DemoFolder& demo) {
  datakit::TextFileWriter t;
  const char* const pairs[][2] = {
      // unit actions and their help
      {"ua_move", "Move"}, {"ua_attack", "Attack"}, {"ua_recharge", "Recharge"}, {"ua_getin", "Get in"},
      {"ua_capture", "Capture"}, {"ua_repair", "Repair"}, {"ua_upgrade", "Upgrade"},
      {"ua_rechargetarget", "Recharge target"}, {"ua_transform", "Transform"}, {"ua_takescrap", "Take scrap"},
      {"ua_land", "Land"}, {"ua_takeoff", "Take off"}, {"ua_submerge", "Submerge"}, {"ua_emerge", "Emerge"},
      {"ua_aimtarget", "Choose the target"}, {"ua_goout", "Get out"}, {"ua_stopwork", "Stop work"},
      {"ua_startwork", "Start work"}, {"ua_setmine", "Lay a mine"}, {"ua_turnon", "Switch on"},
      {"ua_turnoff", "Switch off"}, {"ua_demolish", "Demolish"}, {"ua_contubes", "Connect tubes"},
      {"ua_prodinfo", "Production"}, {"ua_unittab", "Units"}, {"ua_buildingtab", "Buildings"},
      {"ua_techtab", "Research"}, {"ua_creatconvoy", "Form a convoy"}, {"ua_actiontab", "Actions"},
      {"hlua_move", "Moves the unit to a place you click."}, {"hlua_attack", "Attacks the unit you click."},
      {"hlua_actiontab", "The unit's commands."},
      // HUD icons
      {"ic2_question", "Message"}, {"ic2_exclamation", "Warning"}, {"ic2_skullmark", "Loss"},
      {"ic2_zoomout", "Zoom out"}, {"ic2_zoomin", "Zoom in"}, {"ic2_islandzoom", "This isle"},
      {"ic2_allislands", "All isles"}, {"ic2_arrow_u", "North"}, {"ic2_arrow_ru", "North east"},
      {"ic2_arrow_r", "East"}, {"ic2_arrow_rd", "South east"}, {"ic2_arrow_d", "South"},
      {"ic2_arrow_ld", "South west"}, {"ic2_arrow_l", "West"}, {"ic2_arrow_lu", "North west"},
      {"ic2_demolishno", "Keep it"}, {"ic2_demolishyes", "Demolish it"}, {"ic2_cancelautomove", "Close"},
      {"hlic2_cancelautomove", "Ends laying automatic moves."},
      // bottom bar and resources
      {"bm_hq", "Headquarters"}, {"bm_quickicons", "Production overview"}, {"bm_research", "Research"},
      {"bm_convoys", "Convoys"}, {"bm_help", "Help"}, {"bm_prevunit", "Previous unit"},
      {"bm_nextunit", "Next unit"}, {"bm_endturn", "End the turn"}, {"bm_switchisles", "Next isle"},
      {"bm_automove", "Automatic moves"}, {"bm_zoomode", "Ranges"}, {"bm_path", "Paths"},
      {"bm_weather", "Weather"}, {"bm_iron", "Iron"}, {"bm_steel", "Steel"}, {"bm_energy", "Energy"},
      {"bm_highsteel", "High-grade steel"}, {"bm_aldinium", "Aldinium"}, {"bm_water", "Water"},
      {"hlbm_endturn", "Ends your turn; the other alliance moves."},
      {"i_iron", "Iron"}, {"i_steel", "Steel"}, {"i_energy", "Energy"}, {"i_hsteel", "High-grade steel"},
      {"i_aldinium", "Aldinium"}, {"i_water", "Water"},
      // panels, goals, forecast and chat
      {"i_attacknum", "Attack"}, {"i_armor", "Armour"}, {"i_camsaved", "Camera saved"},
      {"uamove_dialog", "Automatic moves"}, {"tt_upgrade", "Level"}, {"tt_basic", "basic"},
      {"mis_goals", "Mission goals"}, {"mi_mission", "Mission"}, {"mi_turn", "Turn"},
      {"wd_sunny", "Sunny"}, {"wd_cloudy", "Cloudy"}, {"wd_rainy", "Rain"}, {"wd_snowy", "Snow"},
      {"wd_degree_of_celsia", " C"}, {"wd_meter_per_second", " m/s"}, {"wd_tidal_power", "Tide"},
      {"wd_east", "East"}, {"wd_north_east", "North east"}, {"wd_north", "North"},
      {"wd_north_west", "North west"}, {"wd_west", "West"}, {"wd_south_west", "South west"},
      {"wd_south", "South"}, {"wd_south_east", "South east"},
      {"cht_team", "Team"}, {"cht_enemy", "Enemies"}, {"cht_all", "Everybody"},
      {"war_notuberes", "Not enough resources for the tube"},
  };
  for (const auto& p : pairs) t.Add(p[0], p[1]);
  demo.AddArchived("data\\texts\\hud.eng", t.str());
}

}  // namespace

void AddHudData(DemoFolder& demo) {
  AddFiles(demo, datakit::HudSkinFiles("data\\layout\\skins\\harkon", 0xff6a8040u));
  AddFiles(demo, datakit::HudSkinFiles("data\\layout\\skins\\slate", 0xff4060a0u));
  AddFiles(demo, datakit::HudSharedFiles());
  AddHudTexts(demo);
}

}  // namespace kvz::mkdemo
