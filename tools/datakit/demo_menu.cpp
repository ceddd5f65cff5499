// The demo's main menu; see demo_menu.h.
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/demo_menu.h"

#include "datakit/canvas.h"
#include "datakit/menu_writer.h"
#include "datakit/text_writer.h"

namespace kvz::datakit {
namespace {

// A 32-bit picture from a function of the pixel (0xAARRGGBB).
template <typename F>
std::string Picture(int width, int height, F&& argb) {
  Canvas canvas(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) canvas.FillRect(x, y, x + 1, y + 1, argb(x, y));
  }
  return canvas.Tga();
}

bool Edge(int x, int y, int w, int h, int border) { return x < border || y < border || x >= w - border || y >= h - border; }

// A link of the main page or a sub-page: the link and its caption.
MenuEntry& Link(std::vector<MenuEntry>& e, const std::string& name, const char* kind, const char* textKey,
                const char* tooltipKey) {
  e.push_back(MenuEntry("text", "t_" + name)
                  .Num("x_size", 300)
                  .Num("y_size", 60)
                  .Str("string", textKey)
                  .Str("color", "c0c8d0")
                  .Str("color_act", "ffe080"));
  MenuEntry link(kind, name);
  link.Num("x_size", 300).Num("y_size", 60).Place("graphic", 0, 0, "t_" + name);
  if (tooltipKey) link.Str("caption", tooltipKey);
  e.push_back(link);
  return e.back();
}

// A sub-page over the panel picture, 600 x 560 virtual units in the lower middle of the screen:
// below the title logo, which the main menu's frame draws at 0.3 to 0.3875 of the screen's
// height (about 307 to 427 of the menu's 1024 units), so the logo never lies under a page.
MenuEntry Page(const std::string& name) {
  MenuEntry page("menu", name);
  page.Num("x_poz", 212).Num("y_poz", 440).Num("x_size", 600).Num("y_size", 560).Place("graphic", 0, 0, "panel");
  return page;
}

// A list of light text on the dark panel: pale blue, yellow under the pointer, white when chosen.
MenuEntry Listing(const std::string& name, int width, int height, int lineHeight) {
  MenuEntry list("listing", name);
  list.Num("x_size", width)
      .Num("y_size", height)
      .Num("max_item_size", lineHeight)
      .Str("color", "c8d4e0")
      .Str("color_act", "ffe080")
      .Str("color_sel", "ffffff")
      .Str("color_act_sel", "fff0a0");
  return list;
}

// A caption in front of an option.
void Caption(std::vector<MenuEntry>& e, const std::string& name, const char* key) {
  e.push_back(MenuEntry("text", name)
                  .Num("x_size", 220)
                  .Num("y_size", 40)
                  .Str("string", key)
                  .Str("center_x", "left")
                  .Str("color", "a0b0c0")
                  .Str("color_act", "a0b0c0"));
}

MenuEntry Slider(const std::string& name, const char* callback, const char* file, const char* start) {
  MenuEntry slider("slider", name);
  slider.Num("x_size", 300)
      .Num("y_size", 40)
      .Num("min_val", 0)
      .Num("max_val", 100)
      .Num("step", 5)
      .Strs("select_cb", {callback, name})
      .Str("default_val", start)
      .Str("default", file);
  return slider;
}

MenuEntry Choice(const std::string& name, const char* callback, const char* file,
                 const std::vector<std::string>& items) {
  MenuEntry choose("choose", name);
  choose.Num("x_size", 300).Num("y_size", 40).Num("x_offset", 0).Strs("select_cb", {callback, name});
  for (const std::string& item : items) choose.Str("list", item);
  choose.Str("color", "c0c8d0").Str("color_act", "ffe080").Str("default", file);
  return choose;
}

std::string MenuDefinition() {
  std::vector<MenuEntry> e;
  e.push_back(MenuEntry("texture", "panel")
                  .Num("x_size", 600)
                  .Num("y_size", 600)
                  .Str("file", "menu_panel")
                  .Str("color", "f4ffffff"));
  // The main page; the resume link is its last item, the one shown only over a mission.
  Link(e, "s_campaign", "submenu", "menu_campaign", "tt_campaign").Str("menu_id", "campaign");
  Link(e, "s_load", "submenu", "menu_load", "tt_load").Str("menu_id", "load");
  Link(e, "s_save", "submenu", "menu_save", "tt_save").Str("menu_id", "save");
  Link(e, "s_options", "submenu", "menu_options", "tt_options").Str("menu_id", "options");
  Link(e, "b_credits", "button", "menu_credits", nullptr).Strs("exec_cb", {"credits_cb"});
  Link(e, "b_exit", "button", "menu_exit", nullptr).Strs("exec_cb", {"final_exit"});
  Link(e, "resume", "back", "menu_resume", nullptr);
  MenuEntry main("menu", "main_menu");
  main.Num("x_poz", 0).Num("y_poz", 0).Num("x_size", 1024).Num("y_size", 1024);
  main.Strs("enter_cb", {"enter_main"}).Strs("leave_cb", {"leave_main"});
  // A column on the left, beside the scene's logo.
  const char* mainItems[] = {"s_campaign", "s_load", "s_save", "s_options", "b_credits", "b_exit", "resume"};
  for (int i = 0; i < 7; ++i) main.Place("item", 60, 300 + 70 * i, mainItems[i]);
  e.push_back(main);

  // Campaign: a click on a scenario only chooses it; "Play" starts the chosen one from its first
  // mission and goes through its chain of missions (a scenario without a script lists its
  // missions instead). A line of text says so.
  Link(e, "back_campaign", "back", "menu_back", nullptr);
  // The hint is a picture of the Play button, above it: a page's own pictures come in the
  // rotating order of its block's search, so a text placed on the page may be drawn before the
  // panel, under it.
  Link(e, "b_play", "button", "menu_play", "tt_play")
      .Strs("exec_cb", {"enter_mission", "l_scenarios", "l_missions"})
      .Place("graphic", -130, -110, "t_campaign_hint");
  e.push_back(Listing("l_scenarios", 260, 240, 30).Str("center_x", "left"));
  e.push_back(Listing("l_missions", 260, 240, 30).Str("center_x", "left"));
  e.push_back(MenuEntry("text", "t_campaign_hint")
                  .Num("x_size", 560)
                  .Num("y_size", 90)
                  .Str("string", "menu_campaign_hint")
                  .Str("color", "d8e0e8")
                  .Str("color_act", "d8e0e8"));
  MenuEntry campaign = Page("campaign");
  campaign.Strs("enter_cb", {"enter_scenario", "l_scenarios"})
      .Place("item", 30, 30, "l_scenarios")
      .Place("item", 310, 30, "l_missions")
      .Place("item", 150, 390, "b_play")
      .Place("item", 150, 470, "back_campaign");
  e.push_back(campaign);

  // Load and save: the twelve slots; overwriting a used slot asks first.
  e.push_back(Listing("l_loadslots", 500, 360, 28));
  e.push_back(Listing("l_saveslots", 500, 360, 28));
  Link(e, "b_doload", "button", "menu_load", nullptr).Strs("exec_cb", {"cb_LoadGame", "l_loadslots"});
  Link(e, "b_dosave", "button", "menu_save", nullptr).Strs("exec_cb", {"cb_SaveGame", "l_saveslots", "confirm"});
  Link(e, "back_load", "back", "menu_back", nullptr);
  Link(e, "back_save", "back", "menu_back", nullptr);
  Link(e, "b_overwrite", "button", "menu_overwrite", nullptr).Strs("exec_cb", {"cb_ForcedSave", "l_saveslots"});
  Link(e, "back_confirm", "back", "menu_back", nullptr);
  e.push_back(Page("load")
                  .Strs("enter_cb", {"cb_OpenLoad", "l_loadslots"})
                  .Place("item", 50, 20, "l_loadslots")
                  .Place("item", 150, 400, "b_doload")
                  .Place("item", 150, 480, "back_load"));
  e.push_back(Page("save")
                  .Strs("enter_cb", {"cb_OpenSave", "l_saveslots"})
                  .Place("item", 50, 20, "l_saveslots")
                  .Place("item", 150, 400, "b_dosave")
                  .Place("item", 150, 480, "back_save"));
  e.push_back(MenuEntry("text", "t_confirm")
                  .Num("x_size", 500)
                  .Num("y_size", 60)
                  .Str("string", "menu_confirm_overwrite")
                  .Str("color", "ffe0e0e0")
                  .Str("color_act", "ffe0e0e0"));
  e.push_back(Page("confirm")
                  .Place("graphic", 50, 150, "t_confirm")
                  .Place("item", 150, 300, "b_overwrite")
                  .Place("item", 150, 380, "back_confirm"));

  // Options: sound, game and display pages.
  Link(e, "s_sound", "submenu", "menu_sound", nullptr).Str("menu_id", "sound");
  Link(e, "s_game", "submenu", "menu_game", nullptr).Str("menu_id", "game");
  Link(e, "s_display", "submenu", "menu_display", nullptr).Str("menu_id", "display");
  Link(e, "back_options", "back", "menu_back", nullptr);
  e.push_back(Page("options")
                  .Place("item", 150, 100, "s_sound")
                  .Place("item", 150, 180, "s_game")
                  .Place("item", 150, 260, "s_display")
                  .Place("item", 150, 480, "back_options"));

  Caption(e, "c_effects", "menu_effects");
  Caption(e, "c_ambience", "menu_ambience");
  Caption(e, "c_music", "menu_music");
  e.push_back(Slider("sl_effects", "sound_fx", "sound_fx", "80"));
  e.push_back(Slider("sl_ambience", "sound_env", "sound_env", "80"));
  e.push_back(Slider("sl_music", "music_vol", "music_volume", "70"));
  Link(e, "back_sound", "back", "menu_back", nullptr);
  e.push_back(Page("sound")
                  .Place("graphic", 20, 100, "c_effects")
                  .Place("graphic", 20, 180, "c_ambience")
                  .Place("graphic", 20, 260, "c_music")
                  .Place("item", 250, 100, "sl_effects")
                  .Place("item", 250, 180, "sl_ambience")
                  .Place("item", 250, 260, "sl_music")
                  .Place("item", 150, 480, "back_sound"));

  Caption(e, "c_difficulty", "menu_difficulty");
  Caption(e, "c_speed", "menu_unitspeed");
  Caption(e, "c_camera", "menu_cameramode");
  Caption(e, "c_voices", "menu_voices");
  Caption(e, "c_follow", "menu_follow");
  Caption(e, "c_centre", "menu_centre");
  e.push_back(Choice("ch_difficulty", "diff_cb", "difficulty", {"opt_easy", "opt_normal", "opt_hard"}));
  e.push_back(Choice("ch_speed", "unitspeed_cb", "unit_speed", {"opt_slow", "opt_normal", "opt_fast", "opt_fastest"}));
  e.push_back(Choice("ch_camera", "cammode_cb", "camera_mode", {"opt_pan", "opt_look"}));
  e.push_back(Choice("ch_voices", "unitmsgs_cb", "unit_voices", {"opt_on", "opt_off"}));
  e.back().Str("default_val", "opt_on");
  // The camera on a selection. The program starts with the camera following the chosen unit in
  // a close-up and a click centring it; a player choosing units keeps the overview instead (and
  // a box just drawn stays where it was): a click leaves the camera where it is, a double click
  // centres the unit at the same height and direction, C follows it.
  e.push_back(Choice("ch_follow", "stratcam_cb", "camera_follow", {"opt_on", "opt_off"}));
  e.back().Str("default_val", "opt_off");
  e.push_back(Choice("ch_centre", "cam_center", "camera_centre", {"opt_click", "opt_dblclick"}));
  e.back().Str("default_val", "opt_dblclick");
  Link(e, "back_game", "back", "menu_back", nullptr);
  e.push_back(Page("game")
                  .Place("graphic", 20, 100, "c_difficulty")
                  .Place("graphic", 20, 160, "c_speed")
                  .Place("graphic", 20, 220, "c_camera")
                  .Place("graphic", 20, 280, "c_voices")
                  .Place("graphic", 20, 340, "c_follow")
                  .Place("graphic", 20, 400, "c_centre")
                  .Place("item", 250, 100, "ch_difficulty")
                  .Place("item", 250, 160, "ch_speed")
                  .Place("item", 250, 220, "ch_camera")
                  .Place("item", 250, 280, "ch_voices")
                  .Place("item", 250, 340, "ch_follow")
                  .Place("item", 250, 400, "ch_centre")
                  .Place("item", 150, 480, "back_game"));

  Caption(e, "c_distance", "menu_viewdistance");
  Caption(e, "c_filter", "menu_texturefilter");
  Caption(e, "c_cursors", "menu_cursors");
  e.push_back(Choice("ch_distance", "view_distance", "view_distance",
                     {"512", "1024", "1536", "2048", "2560", "3072", "3584", "4096"}));
  e.back().Str("default_val", "2048");
  e.push_back(Choice("ch_filter", "texture_filter", "texture_filter", {"opt_point", "opt_linear"}));
  // The cursor sets: "default" is chosen on a first start, so a cursor is loaded at once.
  e.push_back(Listing("l_cursors", 300, 120, 30)
                  .Str("list", "default")
                  .Strs("select_cb", {"select_cursors", "l_cursors", "l_skins"})
                  .Str("default_val", "default")
                  .Str("default", "cursor_set"));
  e.push_back(Listing("l_skins", 300, 10, 10).Str("list", "harkon"));
  Link(e, "back_display", "back", "menu_back", nullptr);
  // The enter callback comes after the placements: the menu reader finds a block's commands in
  // a turning order that goes on from the command found last, so a callback found between the
  // panel and the captions had the captions placed first and the panel drawn over them.
  e.push_back(Page("display")
                  .Place("graphic", 20, 100, "c_distance")
                  .Place("graphic", 20, 170, "c_filter")
                  .Place("graphic", 20, 240, "c_cursors")
                  .Place("item", 250, 100, "ch_distance")
                  .Place("item", 250, 170, "ch_filter")
                  .Place("item", 250, 240, "l_cursors")
                  .Place("item", 150, 480, "back_display")
                  .Strs("enter_cb", {"enter_vismenu", "l_cursors", "l_skins"}));
  return MenuFileText(e);
}

std::string MenuTexts() {
  TextFileWriter t;
  t.Add("menu_campaign", "Campaign")
      .Add("menu_load", "Load game")
      .Add("menu_save", "Save game")
      .Add("menu_options", "Options")
      .Add("menu_credits", "Credits")
      .Add("menu_exit", "Exit")
      .Add("menu_resume", "Resume")
      .Add("menu_back", "Back")
      .Add("menu_play", "Play")
      .Add("menu_overwrite", "Overwrite")
      .Add("menu_confirm_overwrite", "Overwrite this save?")
      .Add("menu_quicksave", "Quick save")
      .Add("menu_autosave1", "Autosave")
      .Add("menu_empty", "- empty -")
      .Add("menu_sound", "Sound")
      .Add("menu_game", "Game")
      .Add("menu_display", "Display")
      .Add("menu_effects", "Effects")
      .Add("menu_ambience", "Ambience")
      .Add("menu_music", "Music")
      .Add("menu_difficulty", "Difficulty")
      .Add("menu_unitspeed", "Unit speed")
      .Add("menu_cameramode", "Camera")
      .Add("menu_voices", "Unit voices")
      .Add("menu_follow", "Follow a unit")
      .Add("menu_centre", "Centre a unit")
      .Add("opt_click", "One click")
      .Add("opt_dblclick", "Double click")
      .Add("menu_viewdistance", "View distance")
      .Add("menu_texturefilter", "Terrain filter")
      .Add("menu_cursors", "Cursors")
      .Add("opt_easy", "Easy")
      .Add("opt_normal", "Normal")
      .Add("opt_hard", "Hard")
      .Add("opt_slow", "Slow")
      .Add("opt_fast", "Fast")
      .Add("opt_fastest", "Fastest")
      .Add("opt_pan", "Pan")
      .Add("opt_look", "Look")
      .Add("opt_on", "On")
      .Add("opt_off", "Off")
      .Add("opt_point", "Sharp")
      .Add("opt_linear", "Smooth")
      .Add("mode_normal", "Normal")
      .Add("mode_combat", "Combat")
      .Add("tt_campaign", "Play the campaign's missions")
      .Add("tt_load", "Continue a saved game")
      .Add("tt_save", "Save the running game")
      .Add("tt_options", "Sound, game and display settings")
      .Add("tt_play", "Start the chosen campaign from its first mission")
      .Add("menu_campaign_hint", "Click a campaign to choose it.\nPlay starts it from its first mission.");
  return t.str();
}

}  // namespace

std::vector<GameFile> DemoMenuFiles() {
  std::vector<GameFile> files;
  files.push_back({"data\\game\\def", MenuDefinition()});
  files.push_back({"data\\texts\\menu.eng", MenuTexts()});
  // A dark, nearly opaque panel with a light frame: light text reads well on it.
  files.push_back({"data\\game\\menu_panel.tga", Picture(64, 64, [](int x, int y) {
                     return Edge(x, y, 64, 64, 2) ? 0xffa0b0c0u : 0xf4101820u;
                   })});
  // The slider's track, its knob and the scroll bar of long lists.
  files.push_back({"data\\layout\\slider\\slider.tga", Picture(256, 32, [](int x, int y) {
                     if (Edge(x, y, 256, 32, 1)) return 0xff8090a0u;
                     return y >= 13 && y < 19 ? 0xff304050u : 0x80182028u;
                   })});
  files.push_back({"data\\layout\\slider\\slidercok.tga", Picture(32, 32, [](int x, int y) {
                     return Edge(x, y, 32, 32, 3) ? 0xfff0d080u : 0xffc08030u;
                   })});
  files.push_back({"data\\layout\\slider\\vertical_slider.tga", Picture(16, 64, [](int x, int y) {
                     return Edge(x, y, 16, 64, 1) ? 0xff8090a0u : (y < 32 ? 0xff405060u : 0xff304050u);
                   })});
  return files;
}

}  // namespace kvz::datakit
