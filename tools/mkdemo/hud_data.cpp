// Demo data of the in-game interface: the shared interface pictures and the texts of every key
// the HUD shows (the skins with their artwork come last, with the interface artwork).
#include "datakit/hud_writer.h"
#include "datakit/text_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

namespace {

// Archives a whole generated list in its own order, one DemoFolder::AddArchived call per entry.
// The list is taken by value because the loop empties it: each file's bytes are moved into the
// folder, and what remains is dropped on return. An empty list adds nothing. No result comes back,
// because a clash of paths does not show here: the folder keeps the first file, notes the path,
// and DemoFolder::Write later prints it and returns false.
void AddFiles(DemoFolder& demo, datakit::GameFiles files) {
  // The loop variable has to be a non-const reference. Through a const one std::move would still
  // compile but would copy every picture's bytes instead of handing over the buffer. The path is
  // passed as a view and the folder makes its own string of it, so f.path needs to live only for
  // the call.
  for (datakit::GameFile& f : files) demo.AddArchived(f.path, std::move(f.bytes));
}

// Gathers the interface's texts in one table and archives them as a single text file, apart from
// the data\texts\demo.eng that AddFoundationData writes. The keys are what ties a text to its use,
// so a text can be reworded freely here, while a changed key has to be changed wherever it is
// looked up. It has to run before AddInterfaceArt, which works from the texts already in the
// folder.
void AddHudTexts(DemoFolder& demo) {
  // Collects the rows in memory. The demo folder sees none of them until the finished text is
  // handed over at the end of the function.
  datakit::TextFileWriter t;
  // Each row is a key and its text. The outer size is deduced, so a new row needs no count
  // changed, but the inner size is fixed at two: a row with its text left out still compiles and
  // holds a null pointer in second place. Help texts take the key they explain with "hl" in front,
  // as "ua_move" has "hlua_move" and "i_iron" has "hli_iron"; not every key has one. The spaces
  // that open " C" and " m/s" are part of those texts. In the three "keys" rows the adjacent
  // literals join into one string, whose line breaks are only the written \n.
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
      // what the mission frame, the turns and the isles say
      {"i_gamepaused", "Game paused - press P to go on"}, {"i_isle", "Isle"},
      {"i_pbase", "Your home isle"}, {"i_pname", "Player"}, {"i_cargo", "Cargo"},
      {"msg_startturn", "Your turn begins"}, {"msg_endturn", "Your turn has ended"},
      {"war_oneminute", "One minute of your turn is left"}, {"war_unitdmg", "A unit of yours was hit"},
      {"par_health", "Health"}, {"par_ap", "Action points"}, {"par_energy", "Energy"}, {"par_shots", "Shots"},
      {"par_upgrade", "Upgrade"},
      // the status icons over buildings and units
      {"bt_water", "Short of water"}, {"bt_energy", "Short of energy"}, {"bt_aldinium", "Short of aldinium"},
      {"bt_iron", "Short of iron"}, {"bt_steel", "Short of steel"}, {"bt_highsteel", "Short of high-grade steel"},
      {"bt_target_full", "Its store is full"}, {"bt_not_working", "Switched off"}, {"bt_damaged", "Damaged"},
      {"bt_no_connection", "Not joined to the energy net"}, {"bt_klaywor_erp", "The energy net reaches this place"},
      {"bt_unit_energy", "Low on energy"},
      // the path point menu
      {"ic2_createpath", "New path"}, {"ic2_cancelpath", "Cancel the path"}, {"ic2_takepath", "Follow the path"},
      {"ic2_addpathpointbefore", "Add a point before"}, {"ic2_addpathpointafter", "Add a point after"},
      {"ic2_removepathpoint", "Remove this point"}, {"ic2_removepath", "Remove the path"},
      {"ic2_movepathpoint", "Move this point"}, {"ic2_loadpathpoint", "Load here"},
      {"ic2_unloadpathpoint", "Unload here"}, {"ic2_flipreturn", "Go back and forth"},
      {"ic2_assigntopath", "Send along the path"}, {"ic2_sendallout", "Everybody out"},
      {"ic2_automovestart", "Start automatic moves"}, {"ic2_automoveend", "End automatic moves"},
      {"ic2_noautomove", "No automatic moves"}, {"ic2_page1", "Page 1"}, {"ic2_page2", "Page 2"},
      {"ic2_page3", "Page 3"}, {"ic2_erpmilitary", "Military relay post"}, {"ic2_unused", "-"},
      {"pw_reversepath", "The path is followed backwards"}, {"pw_nopath", "No way along this path"},
      {"pw_partpath", "Only part of the path can be followed"}, {"pw_fullpath", "The whole path can be followed"},
      // the help of the bottom bar, the resources and the interface's icons (help mode, "?")
      {"hlbm_hq", "Shows your headquarters and its build menu (E)."},
      {"hlbm_quickicons", "The overview of what your factories and academy make (Q)."},
      {"hlbm_research", "What your academy researches."}, {"hlbm_convoys", "Your convoys of transports."},
      {"hlbm_help", "Click this, then anything else, to read what it does."},
      {"hlbm_prevunit", "Chooses your previous unit (period) and shows it."},
      {"hlbm_nextunit", "Chooses your next unit (comma) and shows it."},
      {"hlbm_switchisles", "Shows your next isle."}, {"hlbm_automove", "Sets up automatic moves."},
      {"hlbm_zoomode", "Shows how far your units can move and shoot (I)."},
      {"hlbm_path", "Draws paths for your units to follow (V)."},
      {"hlbm_weather", "The weather forecast (G)."},
      {"hli_iron", "Iron: dug by iron mines, made into steel."},
      {"hli_steel", "Steel: made from iron; most buildings and units cost it."},
      {"hli_energy", "Energy: made by power plants; buildings and units use it."},
      {"hli_hsteel", "High-grade steel: made from steel and aldinium; strong units cost it."},
      {"hli_aldinium", "Aldinium: dug by aldinium mines."},
      {"hli_water", "Water: pumped by pumping stations; factories use it."},
      {"hlic2_question", "A message: click it to read it."},
      {"hlic2_exclamation", "A warning: click it to read it."},
      {"hlic2_skullmark", "A loss: click it to see where."}, {"hlic2_page1", "Shows page 1."},
      {"hlic2_page2", "Shows page 2."}, {"hlic2_page3", "Shows page 3."},
      {"hlic2_erpmilitary", "Builds a military relay post."},
      {"hlic2_createpath", "Starts a new path."}, {"hlic2_cancelpath", "Drops the path being drawn."},
      {"hlic2_zoomout", "Shows more of the map."}, {"hlic2_zoomin", "Shows the map closer."},
      {"hlic2_islandzoom", "Shows this isle on the map."}, {"hlic2_allislands", "Shows all isles on the map."},
      {"hlic2_arrow_u", "Moves the map north."}, {"hlic2_arrow_ru", "Moves the map north east."},
      {"hlic2_arrow_r", "Moves the map east."}, {"hlic2_arrow_rd", "Moves the map south east."},
      {"hlic2_arrow_d", "Moves the map south."}, {"hlic2_arrow_ld", "Moves the map south west."},
      {"hlic2_arrow_l", "Moves the map west."}, {"hlic2_arrow_lu", "Moves the map north west."},
      {"hlic2_demolishno", "Keeps the building."}, {"hlic2_demolishyes", "Tears the building down."},
      {"hlic2_automovestart", "Starts the automatic moves."}, {"hlic2_automoveend", "Ends the automatic moves."},
      {"hlic2_noautomove", "No automatic moves for this unit."}, {"hlic2_unused", "-"},
      {"hlic2_takepath", "The chosen units follow this path."},
      {"hlic2_addpathpointbefore", "Adds a point before this one."},
      {"hlic2_addpathpointafter", "Adds a point after this one."},
      {"hlic2_removepathpoint", "Removes this point."}, {"hlic2_removepath", "Removes the whole path."},
      {"hlic2_movepathpoint", "Moves this point: click its new place."},
      {"hlic2_loadpathpoint", "Units are loaded here."}, {"hlic2_unloadpathpoint", "Units are unloaded here."},
      {"hlic2_flipreturn", "The path is followed back and forth."},
      {"hlic2_assigntopath", "Sends the chosen units along the path."},
      {"hlua_buildingtab", "The buildings it can build."}, {"hlua_techtab", "The research it can do."},
      {"hlua_prodinfo", "What it makes, and how far it is."}, {"hlua_setmine", "Lays a mine where it stands."},
      {"hlua_startwork", "The building starts working."}, {"hlua_stopwork", "The building stops working."},
      {"hlua_creatconvoy", "Forms a convoy of the chosen transports."},
      {"ua_cargotab", "Cargo"}, {"hlua_cargotab", "The units it carries."},
      // panels, warnings and the end of a mission
      {"i_timeremain", "Time left"}, {"i_volume", "Size"},
      {"unt_scrap", "The remains of a destroyed unit; a Magpie collects them."},
      {"war_blddestr", "A building of yours was destroyed"}, {"war_blddmg", "A building of yours was hit"},
      {"war_unitkilled", "A unit of yours was destroyed"},
      {"war_ehqlowhealth", "Your headquarters is badly damaged"},
      {"war_thqlowhealth", "Your military headquarters is badly damaged"},
      {"war_nocreatres", "Not enough resources to build this"},
      {"war_nospace", "No room left in the transport"}, {"war_nospacebld", "No room left in the building"},
      {"war_resempty", "You have run out of:"}, {"war_reslow", "You are running low on:"},
      {"st_won", "Mission accomplished"}, {"st_lost", "Mission failed"},
      {"st_allwon", "Your alliance has won"}, {"st_alllost", "Your alliance has lost"},
      {"st_lostcont", "You have lost, but your allies fight on"},
      // the keys help, three pages that H turns
      {"keys1",
       "{b}Keys, page 1 of 3: the camera{p}\n"
       "Arrow keys: move the camera\nF1 to F4: camera views\nF9 to F12: go to a stored view (Ctrl: store it)\n"
       "C: the camera follows the chosen unit\nShift: zoom the view\nTab: the map of the isles\n"
       "H: next page   Esc: close"},
      {"keys2",
       "{b}Keys, page 2 of 3: your units{p}\n"
       "Comma, period: the next or previous unit\n1 to 0: choose a group (Ctrl: make it)\n"
       "L: land or take off\nK: destroy the chosen unit\nN: unit names   B: health bars   F: bars and ranges\n"
       "I: ranges\nV: paths\nH: next page   Esc: close"},
      {"keys3",
       "{b}Keys, page 3 of 3: the game{p}\n"
       "Backspace: end your turn\nE: go to your headquarters\nQ: production overview\nO: mission goals\n"
       "G: weather forecast\nT: tubes\nEnter: chat (a mission may ask for it)\nSpace: a mission may ask for it\n"
       "P: pause   F6: quick save\nPage up, page down: turn a building before placing it\nEsc: close a window, or the menu\n"
       "H: first page"},
  };
  // Rows go in from top to bottom, "ua_move" with "Move" first and "keys3" last, and a row's group
  // comment has no effect on the result. Nothing here looks for a key that occurs twice, so a new
  // row needs a key not yet in the table. Add returns something that calls can be chained on, as
  // AddFoundationData does; here that is ignored, since the rows collect in t itself.
  for (const auto& p : pairs) t.Add(p[0], p[1]);
  // The text is taken only after the loop, when all rows are in. The path lies in no test
  // template's folder, so FixtureOf gives -1 and the file goes into data\system.fs. Another part
  // that archives different text under this path, even as "Data/Texts/HUD.ENG", meets the same
  // path key and makes Write fail, so further interface texts belong in the table above or in a
  // file of another name.
  demo.AddArchived("data\\texts\\hud.eng", t.str());
}

}  // namespace

// Adds the interface's share of the demo folder, all of it archived and none loose, so a loose
// file put at one of these paths takes precedence in the game. Nothing is written to disk here;
// that waits for DemoFolder::Write. Call it before AddInterfaceArt, which has to be the last part
// because it builds on what the others have added.
void AddHudData(DemoFolder& demo) {
  // These pictures may share a path with a file from another part only if the bytes are identical:
  // the folder then keeps one copy, whereas different bytes make Write fail.
  AddFiles(demo, datakit::HudSharedFiles());
  // The texts do not depend on the pictures. The order of the two calls decides only the order in
  // which the files stand in the folder's list, which ForEachArchived and Write both follow.
  AddHudTexts(demo);
}

}  // namespace kvz::mkdemo
