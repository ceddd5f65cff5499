// What a fired mission event does: its actions one by one (sounds, entities, the input locks,
// highlights, the camera, goals, the end of the mission, terrain swaps, more units and goals),
// and the mission text box. See mission_events.h.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/float_int.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/object_creation.h"
#include "entities/unit_template.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/goal_list.h"
#include "mission/mission_events.h"
#include "mission/mission_files.h"
#include "mission/mission_loader.h"
#include "mission/object_files.h"
#include "platform/gfx/types.h"
#include "platform/sys.h"
#include "render/font.h"
#include "render/renderer.h"
#include "sound/sound_services.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace gfx = platform::gfx;

// Four low bits, so 15 blocks each button the mask covers. activate_mbutton later clears bits out
// of this value, while inputLock itself stays set until activate_mouse.
constexpr uint32_t kMouseAllBits = 15;
// A facing step, an eighth of a turn, in radians.
constexpr float kFacingStep = 3.14159265f / 4.0f;
constexpr int kEndMissionWon = 8;
constexpr int kEndMissionLost = 9;
constexpr size_t kAllowedListStep = 64;

// Player numbers come from mission data, so the actions that take one from their operands check it
// here before using it. A refusal is logged under the action's name and the caller drops the
// action.
bool ValidPlayer(int32_t player, const char* action) {
  if (player >= 0 && player < kPlayerCount) return true;
  LogGeneral("MissionEvent: %s for player %d skipped (players are 0..12)\n", action, player);
  return false;
}

// Without a running grid the ground counts as height 0, so callers need no null check of their
// own.
float SurfaceHeight(float x, float z) {
  Grid* grid = RunningWorldGrid();
  return grid != nullptr ? grid->get_surface_height(x, z) : 0.0f;
}

// The allowed-button list grows in steps of 64 ids.
void AllowButton(int32_t id) {
  std::vector<int32_t>& allowed = GetGameLists().allowedCommands;
  // Reserving just before the push sets the growth step: with 64 ids in a capacity of 64, the 65th
  // asks for 128. The clear() calls elsewhere keep the capacity, so a refilled list need not grow
  // again. Duplicate ids are not filtered out.
  if (allowed.size() == allowed.capacity()) allowed.reserve(allowed.capacity() + kAllowedListStep);
  allowed.push_back(id);
}

// Operands are numbers[0] for the player and numbers[1], numbers[2] for x and z. The unit is
// placed and turned before InitUnit runs, and its action points are filled last.
void CreateObject(const EventAction& a) {
  const int32_t player = TruncToInt(a.numbers[0]);
  if (a.Name() == nullptr || !ValidPlayer(player, "create_object")) return;
  // Room is checked before CreateUnit, so a refusal leaves no half-made entity behind.
  if (!GetEntityTable().RoomForEntities(1)) {
    const MissionEvent* firing = GetMissionEvents().FiringEvent();
    LogGeneral("MissionEvent: create_object \"%s\" of event \"%s\" refused: the mission holds %zu entities, the most a "
               "mission may\n",
               a.Name(), firing != nullptr && firing->Name() != nullptr ? firing->Name() : "",
               GetEntityTable().RegisteredCount());
    return;
  }
  Entity* entity = CreateUnit(a.Name(), player);
  if (entity == nullptr) return;
  const int32_t x = TruncToInt(a.numbers[1]);
  const int32_t z = TruncToInt(a.numbers[2]);
  // The surface is sampled at the untruncated x and z; just the resulting height is cut to a whole
  // number.
  const int32_t height = TruncToInt(SurfaceHeight(a.numbers[1], a.numbers[2]));
  entity->SetPosition(x, z, height, true, false);
  entity->SetFacing(platform::Rand() % 8, true);
  InitUnit(entity);
  entity->state->actionPoints = entity->state->maxActionPoints;
}

// Moves nothing itself. It looks through player 11's entities for the first one whose template is
// MWUnits, hands that position to the AI through aiEventValues and raises aiEventSwitch. With no
// such marker both stay as they were.
void MoveWUnits() {
  PlayerRecord* markers = GetGameState().Player(11);
  if (markers == nullptr) return;
  for (Entity* e = markers->entityList; e != nullptr; e = e->nextOfOwner) {
    if (!platform::EqualsI(e->TemplateName(), "MWUnits")) continue;
    GameStateStruct& game = GetGameState();
    game.aiEventSwitch = 1;
    for (int i = 0; i < 3; ++i) game.aiEventValues[i] = TruncToInt(e->state->floatPosition[i]);
    return;
  }
}

void LoadGoalsAction(const EventAction& a) {
  if (a.Name() == nullptr) return;
  LoadGoals(LoadedMapFolder(), a.Name());
  // The count is taken after the load, so an empty goal list hides the panel.
  Ui().ShowGoalsPanel(GetGoalList().Count() > 0);
}

void LoadUnits(const EventAction& a) {
  // The player is an integer word here, unlike create_object, which reads it from numbers[0].
  const int32_t player = a.words[0];
  if (a.Name() == nullptr || !ValidPlayer(player, "load_units")) return;
  if (!IsPlainFileName(a.Name())) {
    LogGeneral("MissionEvent: load_units file \"%s\" refused (no folders in the name)\n", a.Name());
    return;
  }
  const std::string path = FolderFile(LoadedMapFolder(), a.Name());
  MissionEventList& events = GetMissionEvents();
  // The load must stay between BeginUnitLoad and EndUnitLoad; a return added between them would
  // leave the event list in its loading state.
  events.BeginUnitLoad();
  LoadObjects(path.c_str(), player, -1.0f, false, 1, false);
  events.EndUnitLoad();
}

// Units that stand on the ground take its slope; aircraft, ships, infantry-like units and the
// other kinds listed keep theirs, as do buildings other than gates.
bool AlignedAfterTerrainChange(Entity* e) {
  if (e->Category() == kCategoryUnit) {
    const int32_t type = e->UnitTypeOf();
    if (type == kAirUnit || type == kWaterUnit || type == kDeepWaterUnit) return false;
    for (int32_t code : {7, 8, 10, 14, 15, 18, 19, 20, 22, 24, 25, 29, 32, 34, 44, 45}) {
      if (e->TypeCode() == code) return false;
    }
    return true;
  }
  return !platform::EqualsI(e->TemplateName(), "Gate");
}

// Swaps one cluster's terrain under whatever stands on it. What must outlive the swap (owner,
// sound data, entity pointers) is collected first, then the file is loaded, the sound data put
// back and the entities set on the new ground.
void ChangeCluster(Grid& grid, const std::string& folder, const std::string& name) {
  int cx = 0, cy = 0;
  if (!Grid::parse_cluster_file_name(name, cx, cy) || cx < 0 || cx >= kClustersPerSide || cy < 0 ||
      cy >= kClustersPerSide) {
    LogGeneral("MissionEvent: terrain_change skips \"%s\": not a cluster file name\n", name.c_str());
    return;
  }
  const int32_t owner = grid.get_cluster_owner(cx, cy);
  std::vector<std::array<uint16_t, 8>> sets;
  std::vector<uint8_t> indexMap;
  std::vector<Entity*> entities;
  entities.reserve(64);
  if (GridCluster* old = grid.get_cluster_at(cx, cy)) {
    // Copied rather than referenced, because the load below may replace the cluster that holds
    // them.
    sets = old->sound_sets;
    indexMap = old->sound_map;
    if (old->has_tiles()) {
      for (int t = 0; t < kTilesPerCluster; ++t) {
        for (Entity* e : old->tiles[t].entities) {
          // An entity can be listed under several tiles; the search keeps it once, so it is moved
          // and aligned a single time.
          if (std::find(entities.begin(), entities.end(), e) == entities.end()) entities.push_back(e);
        }
      }
    }
  }
  grid.load_cluster(cx, cy, folder.c_str(), name.c_str(), owner, false);
  // The cluster is looked up again after the load; the pointer taken before it must not be used
  // from here on.
  if (GridCluster* fresh = grid.get_cluster_at(cx, cy)) {
    fresh->refresh_tiles();
    fresh->sound_sets = std::move(sets);
    fresh->sound_map = std::move(indexMap);
  }
  for (Entity* e : entities) {
    const float x = e->state->floatPosition[0];
    const float z = e->state->floatPosition[2];
    float height = grid.get_surface_height(x, z);
    // Aircraft keep their flight height above the new ground: surface 120 and flight height 300
    // give 420.
    if (e->UnitTypeOf() == kAirUnit) height += static_cast<float>(e->GetFlightHeight());
    e->SetPosition(TruncToInt(x), TruncToInt(z), TruncToInt(height), true, true);
    const float point[3] = {x, height, z};
    // SetPosition was given whole numbers, so the exact point follows it: x 10.7 goes in as 10
    // there and as 10.7 here. x and z were read before either call.
    e->SetFloatPosition(point);
    if (AlignedAfterTerrainChange(e)) {
      // facing counts eighths of a turn, so facing 2 becomes 2 x pi/4, a quarter turn in radians.
      e->AlignToTerrain(static_cast<float>(e->state->position[0]), static_cast<float>(e->state->position[2]),
                        static_cast<float>(e->state->facing) * kFacingStep, true);
    }
    e->RefreshAllModelNodes();
  }
}

void TerrainChange(const EventAction& a) {
  Grid* grid = RunningWorldGrid();
  if (a.Name() == nullptr || grid == nullptr) return;
  const std::string folder = FolderFile(LoadedMapFolder(), a.Name());
  std::vector<std::string> names;
  PackedFileFind* find = nullptr;
  while (FileSystem().FindNextFile(folder, "xcl*", &find)) names.push_back(find->currentName);
  // The names are gathered before the first cluster is loaded, so the file search has finished by
  // the time loading starts.
  for (const std::string& name : names) ChangeCluster(*grid, folder, name);
}

// Bits are tested in rising order, so the later one of a pair wins: 3 ends in camera mode 1 and 12
// turns the strategic camera off. A pair with neither bit set keeps its option, so 4 changes the
// strategic camera alone.
void CameraControls(int32_t bits) {
  GameOptions& options = GetGameOptions();
  if ((bits & 1) != 0) options.cameraMode = 0;
  if ((bits & 2) != 0) options.cameraMode = 1;
  if ((bits & 4) != 0) options.strategicCamera = true;
  if ((bits & 8) != 0) options.strategicCamera = false;
}

void DestroyByTag(const char* tag, int32_t player, bool keepMission) {
  Entity* e = FindEventObject(tag, player);
  if (e == nullptr) return;
  // Must be set before the damage, since the loss it qualifies can happen inside TakeDamage.
  if (keepMission) e->state->lossKeepsMission = true;
  // One point more than the health left: 40 health takes 41 damage.
  e->TakeDamage(e->state->health + 1, nullptr);
}

}  // namespace

// Runs one action. The kind decides which operands count: Name() for a tag, file or text, words
// for integers, numbers for floats. Kinds without a case do nothing.
void MissionEvent::ExecuteAction(EventAction& a) {
  GameStateStruct& game = GetGameState();
  switch (a.kind) {
    case kActPlaySound:
      if (a.Name() != nullptr) Sound().PlaySampleFile(a.Name(), "data\\sounds\\events");
      break;
    case kActCreateObject:
      CreateObject(a);
      break;
    case kActDeactivateButtons:
      GetGameFlags().commandRestriction = true;
      // Emptying the list drops ids allowed earlier, so activate_button actions must come after
      // this one to have effect.
      GetGameLists().allowedCommands.clear();
      break;
    case kActDeactivateMouse:
      game.inputLock = true;
      game.inputLockMask = kMouseAllBits;
      break;
    case kActActivateButton:
      // Id 0 lifts the whole restriction; another id is merely added to the allowed list and
      // leaves the restriction as it is.
      if (a.words[0] == 0) {
        GetGameFlags().commandRestriction = false;
        GetGameLists().allowedCommands.clear();
      } else {
        AllowButton(a.words[0]);
      }
      break;
    case kActActivateMouse:
      game.inputLock = false;
      game.inputLockMask = 0;
      break;
    case kActHighlightButton:
      Ui().SetHighlight(a.words[0], true);
      break;
    case kActDisplayTextBox:
      if (a.Name() != nullptr) {
        TextDatabase& texts = Texts();
        // The name is first tried as a text database key; if there is no such entry, the name
        // itself is shown.
        GetMissionEvents().SetTextBox(texts.Has(a.Name()) ? texts.Get(a.Name()) : a.Name());
      }
      break;
    case kActCenterObject:
      if (Entity* e = FindEventObject(a.Name(), game.localPlayer)) Ui().MoveCameraBehindEntity(e, false);
      break;
    case kActSelectObject:
      if (Entity* e = FindEventObject(a.Name(), game.localPlayer)) Ui().SelectEntity(e);
      break;
    case kActDeselectObject:
      if (Entity* e = FindEventObject(a.Name(), game.localPlayer)) UnlinkFromSelection(e);
      break;
    case kActFinishResearch:
      RefreshAcademies();
      break;
    case kActGoalReached:
      // The goal is marked before AllDone is asked, so reaching the last open goal wins the
      // mission in this same action.
      GetGoalList().SetDone(a.words[0], 1);
      Sound().PlayEffect("mission_curenttarget.wav", nullptr, nullptr, nullptr);
      if (GetGoalList().AllDone()) EndMission(kEndMissionWon);
      break;
    case kActMissionLost:
      EndMission(kEndMissionLost);
      break;
    case kActTerrainChange:
      TerrainChange(a);
      break;
    case kActMoveWUnits:
      MoveWUnits();
      break;
    case kActRemoveThq:
      DestroyByTag(a.Name(), game.localPlayer, true);
      break;
    case kActLoadGoals:
      LoadGoalsAction(a);
      break;
    case kActLoadUnits:
      LoadUnits(a);
      break;
    case kActTurnOffHighlight:
      Ui().ClearHighlights();
      break;
    case kActActivateMbutton:
      // Clears just the given bits: mask 15 with word 1 becomes 14.
      game.inputLockMask &= ~static_cast<uint32_t>(a.words[0]);
      break;
    case kActMarkEventDone:
      GetMissionEvents().MarkEventDone(a.Name());
      break;
    case kActDestroyObject:
      if (ValidPlayer(a.words[0], "destroy_object")) DestroyByTag(a.Name(), a.words[0], false);
      break;
    case kActCameraControls:
      CameraControls(a.words[0]);
      break;
    default:
      break;  // play_anim, bind_script, change_player, special_AI, highlight_object
  }
}

// ---------------------------------------------------------------- the text box

void MissionEventList::SetTextBox(const char* text) {
  // The old text goes first, so a null, empty or dash-led text closes the box. Because of this,
  // text must not point into text_ itself.
  text_.clear();
  textShown_ = 0;
  if (text == nullptr || text[0] == '\0' || text[0] == '-') return;
  text_ = text;
  textShown_ = 1;
}

namespace {

// The text box's right and bottom edges around its text, in font slot 3 at scale 1.
void TextBoxExtent(const std::string& text, float& w, float& h) {
  // The font slot and scale stay selected afterwards, and DrawTextBox relies on that when it draws
  // the text.
  FontSelect(3);
  FontSetScale(1.0f, 1.0f, 0.0f);
  // 48 is the text's start at 40 plus a margin of 8: a width of 200.6 gives a right edge of 248,
  // with the text ending near 240.
  w = std::trunc(FontTextWidth(text.c_str())) + 48.0f;
  h = std::trunc(FontTextHeight(text.c_str())) + 48.0f;
}

}  // namespace

// Lets other screen elements be placed below the box; 0 means no box is shown. Measuring changes
// the selected font, although the method is const.
float MissionEventList::TextBoxBottom() const {
  if (textShown_ == 0 || text_.empty()) return 0.0f;
  float w = 0.0f, h = 0.0f;
  TextBoxExtent(text_, w, h);
  return h;
}

void MissionEventList::DrawTextBox() {
  if (textShown_ == 0 || text_.empty()) return;
  float w = 0.0f, h = 0.0f;
  TextBoxExtent(text_, w, h);
  // Depth testing is off so that the box covers the scene whatever depth is already stored.
  SetCachedRenderState(gfx::kRsZEnable, 0);
  crSetTexture(-1, 0);
  constexpr uint32_t kFvf = gfx::kFvfXyzRhw | gfx::kFvfDiffuse;
  crBegin(gfx::kPtTriangleFan, kFvf);
  // Edges lie half a pixel before whole coordinates: with w at 248 the fill runs from 31.5 to
  // 247.5, 216 pixels wide.
  const float quad[4][2] = {{31.5f, 31.5f}, {w - 0.5f, 31.5f}, {w - 0.5f, h - 0.5f}, {31.5f, h - 0.5f}};
  for (const auto& p : quad) {
    crDiffuse(0x8A002800u);
    crVertex2D(p[0], p[1]);
  }
  crEnd(0);
  crBegin(gfx::kPtLineStrip, kFvf);
  // The outline ends at 30.5, one pixel past its starting corner, so the corner is covered even if
  // the last pixel of a line is not drawn.
  const float strip[5][2] = {{31.5f, 31.5f}, {31.5f, h - 0.5f}, {w - 0.5f, h - 0.5f}, {w - 0.5f, 31.5f}, {30.5f, 31.5f}};
  for (const auto& p : strip) {
    crDiffuse(0xFF6ABF6Au);
    crVertex2D(p[0], p[1]);
  }
  crEnd(0);
  crSetRenderMode(3);
  FontSetColor(0xFFAAFFAAu);
  FontDrawAt(40, 40, text_.c_str());
  // Depth testing is switched on outright, not put back to the value it had before the call.
  SetCachedRenderState(gfx::kRsZEnable, 1);
}

}  // namespace kvz
