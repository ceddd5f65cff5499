// The HUD's name tables and their text indices; see hud_texts.h.
#include "ui/hud_texts.h"

#include <string>
#include <vector>

#include "base/text_database.h"

namespace kvz {

// Holds the interface's text keys by slot and turns them into text-database indices that can be
// read by slot number. LoadHudTextIds runs each table through Lookup and stores the results in one
// shared static set, and the text functions read that set through TextOf. Until the load has run,
// the slots hold -1, so a reader gets the database's answer for -1 rather than a real text. A
// key's position in its table is its slot number, so empty strings hold the place of unnamed slots
// and must not be removed.
const std::array<const char*, kUnitActionSlots> UnitActionNames = {
    "ua_move", "ua_attack", "ua_recharge", "ua_getin", "ua_capture", "ua_repair", "ua_upgrade",
    "ua_rechargetarget", "ua_transform", "ua_takescrap", "ua_land", "ua_takeoff", "ua_submerge", "ua_emerge",
    "ua_aimtarget", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "ua_goout", "", "", "ua_stopwork", "ua_startwork", "ua_setmine", "ua_turnon", "ua_turnoff",
    "ua_demolish", "ua_contubes", "ua_prodinfo", "", "ua_unittab", "", "ua_buildingtab", "", "ua_techtab", "",
    "ua_creatconvoy", ""};

const std::array<const char*, kHudIconSlots> HudIconNames = {
    "ic2_question", "ic2_page1", "ic2_page2", "ic2_page3", "ic2_erpmilitary", "ic2_exclamation", "ic2_skullmark",
    "ic2_createpath", "ic2_cancelpath", "ic2_zoomout", "ic2_zoomin", "ic2_islandzoom", "ic2_allislands",
    "ic2_arrow_u", "ic2_arrow_ru", "ic2_arrow_r", "ic2_arrow_rd", "ic2_arrow_d", "ic2_arrow_ld", "ic2_arrow_l",
    "ic2_arrow_lu", "ic2_demolishno", "ic2_demolishyes", "ic2_automovestart", "ic2_automoveend", "ic2_noautomove",
    "ic2_cancelautomove", "ic2_unused", "ic2_takepath", "ic2_addpathpointbefore", "ic2_addpathpointafter",
    "ic2_removepathpoint", "ic2_removepath", "ic2_movepathpoint", "ic2_loadpathpoint", "ic2_unloadpathpoint",
    "ic2_flipreturn", "ic2_assigntopath", "ic2_sendallout", ""};

const std::array<const char*, kBottomBarButtonSlots> BottomBarButtonNames = {
    "bm_hq", "bm_quickicons", "bm_research", "bm_convoys", "bm_help", "bm_prevunit", "bm_nextunit",
    "bm_endturn", "bm_switchisles", "bm_automove", "bm_zoomode", "bm_path", "bm_weather", ""};

const std::array<const char*, kResourceNameSlots> ResourceNames = {"i_iron", "i_steel", "i_energy",
                                                                   "i_hsteel", "i_aldinium", "i_water"};

namespace {

struct IdTable {
  std::vector<int32_t> text;
  std::vector<int32_t> help;
};

// Both result vectors have the size of the name table, so a slot number indexes all three alike.
// For "bm_hq" the text index comes from "bm_hq" and the help index from "hlbm_hq".
template <size_t N>
IdTable Lookup(const std::array<const char*, N>& names) {
  TextDatabase& texts = Texts();
  IdTable table{std::vector<int32_t>(N, -1), std::vector<int32_t>(N, -1)};
  for (size_t i = 0; i < N; ++i) {
    // Skipped slots keep -1 in both vectors. The null test is needed because a std::array
    // initialised with too few strings fills the rest with null pointers.
    if (names[i] == nullptr || names[i][0] == '\0') continue;
    table.text[i] = texts.GetIndex(names[i]);
    table.help[i] = texts.GetIndex(std::string("hl") + names[i]);
  }
  return table;
}

// The tables start at full size, so a slot read before the load is in range and yields -1 instead
// of counting as outside the table.
struct AllIds {
  IdTable actions{std::vector<int32_t>(kUnitActionSlots, -1), std::vector<int32_t>(kUnitActionSlots, -1)};
  IdTable icons{std::vector<int32_t>(kHudIconSlots, -1), std::vector<int32_t>(kHudIconSlots, -1)};
  IdTable buttons{std::vector<int32_t>(kBottomBarButtonSlots, -1), std::vector<int32_t>(kBottomBarButtonSlots, -1)};
  IdTable resources{std::vector<int32_t>(kResourceNameSlots, -1), std::vector<int32_t>(kResourceNameSlots, -1)};
};

AllIds& Ids() {
  // Built on the first call, so it does not depend on the order in which static objects of
  // different files are initialised.
  static AllIds ids;
  return ids;
}

const char* TextOf(const std::vector<int32_t>& ids, int n) {
  if (n < 0 || n >= static_cast<int>(ids.size())) return nullptr;
  return Texts().GetByIndex(ids[static_cast<size_t>(n)]);
}

}  // namespace

// Call it once the text database has its entries: a key that cannot be found now stays -1 until
// the next call, which replaces all four tables.
void LoadHudTextIds() {
  AllIds& ids = Ids();
  ids.actions = Lookup(UnitActionNames);
  ids.icons = Lookup(HudIconNames);
  ids.buttons = Lookup(BottomBarButtonNames);
  ids.resources = Lookup(ResourceNames);
}

const char* UnitActionText(int n) { return TextOf(Ids().actions.text, n); }
const char* HudIconText(int n) { return TextOf(Ids().icons.text, n); }
const char* HudIconHelp(int n) { return TextOf(Ids().icons.help, n); }
const char* ResourceText(int n) { return TextOf(Ids().resources.text, n); }
int32_t UnitActionTextId(int n) {
  const auto& t = Ids().actions.text;
  return n >= 0 && n < static_cast<int>(t.size()) ? t[static_cast<size_t>(n)] : -1;
}

}  // namespace kvz
