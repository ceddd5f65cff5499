// What the tests of the camera, the selection, the user paths, the commands, the group orders,
// the edge lists and the node effects share: the entity world with a player table and unit
// templates, a game and real clock the test moves, a flat ground of known bounds, the renderer's
// camera set from an eye and a target, and recording seams for the interface and the missions,
// each writing one line per call into one list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/text_database.h"
#include "entities/entity_world.h"
#include "entities/unit_projection.h"
#include "game/camera.h"
#include "game/mission_frame.h"
#include "game/group_orders.h"
#include "game/selection.h"
#include "game/user_paths.h"
#include "render/cr_context.h"
#include "render/renderer.h"
#include "support/fake_game_clock.h"
#include "support/null_services.h"
#include "support/null_sound.h"

namespace kvz::test {

// Builds a small game state for each test and turns the calls made by the code under test into
// lines of text. The fixture's constructor empties the record, installs its own members behind the
// global seams, resets the global state and registers the unit templates. The seams then answer
// from fields the test sets and append lines through ControlCall, which Called and Count search
// afterwards. The list is a static inside an inline function, so all source files of the program
// share one list that outlives the single test. The seams point into the fixture, so its
// destructor withdraws them before the members die.
inline std::vector<std::string>& ControlCalls() {
  static std::vector<std::string> calls;
  return calls;
}
// Tests compare whole lines, so the exact wording and spacing a seam passes in here is part of
// what they check.
inline void ControlCall(const std::string& line) { ControlCalls().push_back(line); }

// Flat ground at height 40 inside x, z of -4096 .. 4096.
class FlatGround final : public CameraGroundQuery {
 public:
  // The bounds come out in pairs per axis, x0 and x1 before z0 and z1, not corner by corner.
  void GetWorldBounds(float& x0, float& x1, float& z0, float& z1) const override {
    x0 = z0 = -4096.0f;
    x1 = z1 = 4096.0f;
  }
  float GetSurfaceHeight(float, float) const override { return 40.0f; }
  // The same height as the bare surface, so objects never raise the ground here.
  float GetHeightWithObjects(float, float) const override { return 40.0f; }
};

// Queries are answered from the public fields and leave no line; most actions leave one. Window
// numbers in the lines are the HudWindow values cast to int.
class ControlUi : public NullUi {
 public:
  // With pointerY this is the middle of the 800 x 600 screen the fixture sets, away from all four
  // edges until a test moves it.
  int32_t pointerX = 400;
  int32_t pointerY = 300;
  bool captured = false;
  int32_t cursor = 0;
  bool gameMap = false;
  std::set<int> open;
  void (*expired)() = nullptr;
  // The unit panel: whether one is open, and each docking asked of it.
  bool actionPanel = false;
  // Kept apart from the common record, so the order of a docking relative to the recorded lines
  // cannot be checked.
  std::vector<bool> dockings;
  bool ActionPanelOpen() override { return actionPanel; }
  int32_t ActionPanelShowDocked(bool docked) override {
    dockings.push_back(docked);
    return 0;
  }

  void AddListMessage(MessageListId, const char* text, bool) override { ControlCall(std::string("message ") + text); }
  bool HasBottomBar() override { return open.count(static_cast<int>(HudWindow::kBottomBar)) != 0; }
  // The line is written before the chain is cleared, so anything the clearing itself records comes
  // after it.
  void DeselectAll() override {
    ControlCall("DeselectAll");
    ClearSelectionChain();
  }
  bool IsGameMapWindowShown() override { return gameMap; }
  void GetPointerPos(int32_t& x, int32_t& y) override {
    x = pointerX;
    y = pointerY;
  }
  bool MouseCaptured() override { return captured; }
  int32_t GetCursorType() override { return cursor; }
  bool IsHudWindowOpen(HudWindow w) override { return open.count(static_cast<int>(w)) != 0; }
  // Open and visible are one state here; a window that is open but hidden cannot be set up.
  bool IsHudWindowVisible(HudWindow w) override { return IsHudWindowOpen(w); }
  // Writes a line even when the window is open already, while the set holds it once. Window 2 at
  // left 0, top 10, right 128, bottom 106 gives "open 2 0 10 128 106".
  void OpenHudWindow(HudWindow w, const HudRect& r) override {
    open.insert(static_cast<int>(w));
    ControlCall("open " + std::to_string(static_cast<int>(w)) + " " + std::to_string(r.left) + " " +
                std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom));
  }
  // Only a window that was open leaves a line, so a second close in a row, or one without an open,
  // goes unrecorded.
  void CloseHudWindow(HudWindow w) override {
    if (open.erase(static_cast<int>(w)) != 0) ControlCall("close " + std::to_string(static_cast<int>(w)));
  }
  void SendHudWindowToBack(HudWindow w) override { ControlCall("back " + std::to_string(static_cast<int>(w))); }
  void BringHudWindowToFront(HudWindow w) override { ControlCall("front " + std::to_string(static_cast<int>(w))); }
  void GetHudWindowSize(HudWindow, int32_t& width, int32_t& height) override {
    width = 128;
    height = 96;
  }
  void MoveHudWindow(HudWindow w, int32_t left, int32_t top) override {
    ControlCall("move " + std::to_string(static_cast<int>(w)) + " " + std::to_string(left) + " " +
                std::to_string(top));
  }
  void RaiseHelpPopups() override { ControlCall("help popups"); }
  // A null tooltip adds nothing, and a null command is spelled out: group 1, id 2, tooltip "Map"
  // and no command give "button 1 2 Map without command".
  void AddBottomBarButton(int32_t group, int32_t id, const char* tooltip, const char*, int (*command)()) override {
    ControlCall("button " + std::to_string(group) + " " + std::to_string(id) + (tooltip ? std::string(" ") + tooltip : "") +
                (command ? "" : " without command"));
  }
  // A null tooltip still leaves the space after the id, as in "counter 1 0x1f ". The buffer cuts
  // the line after 63 characters, so a long tooltip is recorded shortened.
  void AddResourceCounter(int32_t kind, int32_t id, const char* tooltip, const char*) override {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "counter %d 0x%x %s", kind, static_cast<unsigned>(id), tooltip ? tooltip : "");
    ControlCall(buffer);
  }
  void SetResourceCounter(int32_t kind, int32_t value, bool warn) override {
    ControlCall("value " + std::to_string(kind) + " " + std::to_string(value) + (warn ? " warn" : ""));
  }
  void ClearResourceCounterTrend(int32_t kind) override { ControlCall("trend " + std::to_string(kind)); }
  // Leaves no line; the callback is kept so that a test can let the turn timer expire by calling
  // it. It is null until one is set.
  void SetTurnTimerExpiry(void (*callback)()) override { expired = callback; }
  void AddIconGridButton(const char* set, int32_t icon, int32_t column, int32_t row, const char*, bool pressed,
                         void (*)(int32_t)) override {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "icon %s 0x%x %d %d%s", set, static_cast<unsigned>(icon), column, row,
                  pressed ? " pressed" : "");
    ControlCall(buffer);
  }
  void ResetEdgeList(EdgeListId edge) override { ControlCall("reset edge " + std::to_string(edge)); }
  // The id is in hexadecimal without a prefix and the position has one decimal: edge 1, id 26,
  // position 12.34 give "offer 1 1a 12.3". The last argument is not recorded.
  void OfferEdgeUnit(EdgeListId edge, Entity* unit, float position, float) override {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "offer %d %x %.1f", edge, static_cast<unsigned>(unit->Id()),
                  static_cast<double>(position));
    ControlCall(buffer);
  }
  void LayoutEdgeList(EdgeListId edge) override { ControlCall("layout " + std::to_string(edge)); }
  void ToggleForecastPanel(int32_t show) override { ControlCall("forecast " + std::to_string(show)); }
  // The entity is named by its template, so two units of one template give the same line.
  void MoveCameraBehindEntity(Entity* e, bool view) override {
    ControlCall(std::string("behind ") + e->TemplateName() + (view ? " view" : ""));
  }
  void OrbitCameraAroundEntity(Entity* e, float angle) override {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "orbit %s %.2f", e->TemplateName(), static_cast<double>(angle));
    ControlCall(buffer);
  }
  void AimCameraAtEntity(Entity* e, float*, float*) override { ControlCall(std::string("aim ") + e->TemplateName()); }
};

class ControlMissions : public NullMissions {
 public:
  bool cameraFx = false;
  // Like cameraFx, a plain switch: the test decides whether a briefing counts as running.
  bool briefing = false;
  // Whether button presses and deselections are calls of the record too.
  bool recordsButtons = false;
  bool CameraFxRunning() override { return cameraFx; }
  bool BriefingRunning() override { return briefing; }
  void OnButtonPressed(int32_t id) override {
    if (recordsButtons) ControlCall("pressed " + std::to_string(id));
  }
  void OnObjectDeselected(Entity* e) override {
    if (recordsButtons) ControlCall(std::string("deselected ") + e->TemplateName());
  }
  void OnCameraLeft() override { ControlCall("OnCameraLeft"); }
  void OnCameraRight() override { ControlCall("OnCameraRight"); }
  void OnCameraForward() override { ControlCall("OnCameraForward"); }
  void OnCameraBack() override { ControlCall("OnCameraBack"); }
  void OnCameraYawLeft() override { ControlCall("OnCameraYawLeft"); }
  void OnCameraYawRight() override { ControlCall("OnCameraYawRight"); }
  void OnCameraPitchUp() override { ControlCall("OnCameraPitchUp"); }
  void OnCameraPitchDown() override { ControlCall("OnCameraPitchDown"); }
  void OnCameraUp() override { ControlCall("OnCameraUp"); }
  void OnCameraDown() override { ControlCall("OnCameraDown"); }
};

class MissionControlTest : public ::testing::Test {
 protected:
  // The members are already constructed when this body runs, so the seams can be handed their
  // addresses.
  MissionControlTest() {
    ControlCalls().clear();
    InstallUi(&ui_);
    InstallMissions(&missions_);
    InstallSound(&sound_);
    crResetContext();
    // Set after the context reset, so that the reset cannot undo the screen size.
    Cr().screenWidth = 800;
    Cr().screenHeight = 600;
    GetFrameState().SetGround(&ground_);
    GetFrameState().StartRealClock(0.0f);
    GetFrameState().ReadFrameClocks();
    GetFrameState().SetCameraTarget(0.0f, 0.0f, 100.0f);
    ResetCamera();
    // No view of an earlier test's mission frame to pick again in.
    ResetMissionFrame();
    ResetUserPaths();
    ResetGroupOrders();
    // Units spawned for player 0 therefore belong to the local player.
    GetGameState().localPlayer = 0;
    UnitTemplate* tank = EntityWorld::Template("tank", "UnitNashorn", kCategoryUnit);
    tank->movementKind = 3;
    SetFootprint(tank, 2, 3);
    UnitTemplate* plane = EntityWorld::Template("plane", "UnitCrux", kCategoryUnit);
    // The group order tests' scripted units read this type to tell an aircraft, which gets a pitch
    // of 6 instead of 3.
    plane->unitType = kAirUnit;
    plane->movementKind = 0;
    UnitTemplate* ship = EntityWorld::Template("ship", "UnitOrca", kCategoryUnit);
    ship->unitType = kWaterUnit;
    ship->movementKind = 6;
    UnitTemplate* gun = EntityWorld::Template("gun", "UnitPulsar", kCategoryUnit);
    // The group order tests expect an order given only guns to count no units and to finish at its
    // first run.
    gun->movementKind = 10;
    EntityWorld::Template("hq", "BHQEconomyMode", kCategoryBuilding);
    SetFootprint(EntityWorld::Template("harbour", "BHarbor", kCategoryBuilding), 8, 6);
  }
  ~MissionControlTest() override {
    // The game state is reset while the interface, mission and sound seams are still installed, so
    // calls made by the resets still reach live objects.
    ClearSelectionChain();
    ResetUserPaths();
    ResetGroupOrders();
    ResetCamera();
    InstallUi(nullptr);
    InstallMissions(nullptr);
    InstallSound(nullptr);
    GetFrameState().SetGround(nullptr);
    crResetContext();
    ResetTexts();
    // Options are global, so a test's changes would otherwise carry over into the next one.
    GetGameOptions() = GameOptions{};
  }

  // The template owns the projection, and a second call replaces the first one.
  static void SetFootprint(UnitTemplate* t, int width, int depth) {
    auto p = std::make_unique<UnitProjection>();
    p->width = width;
    p->depth = depth;
    t->footprint = std::move(p);
  }

  // A unit of a template for a player at (x, z), standing on the ground, selectable.
  static Entity* Spawn(const char* name, int player, int x, int z) {
    Entity* e = EntityWorld::Spawn(name, player, x, z);
    // The float position is filled in to match the whole-number one given to the world. The height
    // repeats FlatGround's 40, so the two must change together.
    e->state->floatPosition[0] = static_cast<float>(x);
    e->state->floatPosition[1] = 40.0f;
    e->state->floatPosition[2] = static_cast<float>(z);
    e->SetSelectable(true);
    return e;
  }

  // The real clock (and the game clock with it) at `seconds`.
  void At(float seconds) { clock_.SetGameTime(seconds); }

  // The renderer's camera at the eye, looking at the target, with a field of view of pi/2 on an
  // 800 x 600 screen and the near plane at 1.
  static void LookAt(const Vector3& eye, const Vector3& target) {
    // View and projection are both in place before the camera is updated from them, and the world
    // slot is left selected for later matrix calls. The aspect 0.75 is 600 / 800. The eye must not
    // be straight above or below the target, because the view direction would then be parallel to
    // the up vector.
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    crLookAt(eye, target, {0.0f, 1.0f, 0.0f});
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(kCameraPi / 2.0f, 0.75f, 1.0f, 2000.0f);
    crMatrixMode(kCrSlotWorld);
    crUpdateCamera();
  }

  // Matches a whole line, not a part of it: "close 3" does not find "close 31".
  static bool Called(const std::string& line) {
    return std::find(ControlCalls().begin(), ControlCalls().end(), line) != ControlCalls().end();
  }
  static size_t Count(const std::string& line) {
    return static_cast<size_t>(std::count(ControlCalls().begin(), ControlCalls().end(), line));
  }

  // Declared first, so the entity world is constructed before the other members and destroyed
  // after them.
  EntityWorld world_;
  FakeGameClock clock_;
  FlatGround ground_;
  ControlUi ui_;
  ControlMissions missions_;
  NullSound sound_;
};

}  // namespace kvz::test
