// The paths the player draws on the map: chains of points that groups of units travel forward
// or backward, with the path tool's clicks, the hover test under the mouse, the path action menu
// with its edits, the assignment of a path to a group, and the user_paths file a saved game
// carries and a mission may bring.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "entities/entity_id.h"
#include "game/group_orders.h"
#include "render/math.h"

namespace kvz {

class DefReader;
class TAIUnitList;

// The kind of a point (the low 7 bits of its flags).
enum UserPathPointKind : uint32_t {
  kPathGroundPoint = 0,
  kPathEntityPoint = 1,  // load into, or enter, the target entity
  kPathUnloadPoint = 2,
};
constexpr uint32_t kPathKindMask = 0x7F;
// A group arriving at a marked end of the path turns back along it.
constexpr uint32_t kPathReturnFlag = 0x80;
// The radius of a point placed on the ground or inserted from the menu.
constexpr float kPathPointRadius = 24.0f;

struct UserPathPoint {
  uint32_t flags = kPathGroundPoint;
  float x = 0.0f;
  float z = 0.0f;
  float radius = kPathPointRadius;
  EntityID target = kNoEntity;

  uint32_t kind() const { return flags & kPathKindMask; }
};

class UserPath {
 public:
  // Only the first point may name a target to load into and only the last an unloading place;
  // only the ends may carry the return flag.
  void NormalizePointKinds();

  std::vector<UserPathPoint> points;
  // The groups travelling the path forward and backward.
  std::vector<std::shared_ptr<GroupOrder>> forwardGroups;
  std::vector<std::shared_ptr<GroupOrder>> reverseGroups;
};

// The path tool's state.
enum UserPathMode : int32_t {
  kPathToolOff = 0,
  kPathDrawing = 1,     // a new path is being drawn
  kPathToolIdle = 2,
  kPathPointGrabbed = 4,  // the left button holds a point
};

// The icons (and commands) of the path action menu.
enum PathMenuCommand : int32_t {
  kPathMenuInsertBefore = 0x20000bd,
  kPathMenuInsertAfter = 0x20000be,
  kPathMenuRemovePoint = 0x20000bf,
  kPathMenuRemovePath = 0x20000c0,
  kPathMenuToggleLoad = 0x20000c2,
  kPathMenuToggleUnload = 0x20000c3,
  kPathMenuToggleReturn = 0x20000c4,
};

// A point of a path: the path and the point's index, or none.
struct PathPointRef {
  UserPath* path = nullptr;
  int32_t point = -1;
  bool hasPoint() const { return path != nullptr && point >= 0 && point < static_cast<int32_t>(path->points.size()); }
  UserPathPoint* get() const { return hasPoint() ? &path->points[static_cast<size_t>(point)] : nullptr; }
};

class UserPaths {
 public:
  // Results of Load.
  static constexpr int kLoadUnreadable = -1;
  static constexpr int kLoadParseError = -2;
  static constexpr int kLoadBlockCount = -3;
  static constexpr int kLoadNoGroupList = -4;
  static constexpr int kLoadMisplaced = -5;

  // No path, no path under construction, no hover, menu or grabbed point, no path group
  // (mission load).
  void Clear();
  // Frees every path and the path under construction; the tool goes off (mission unload).
  void Destroy();

  // Reads a user_paths file: its groups become orders of the path group list that travel the
  // paths naming them. 0, or one of the kLoad... results. A path with a point outside the world
  // or fewer than two points is dropped.
  int Load(const char* fileName);
  int LoadText(std::string_view text);
  // Writes the paths and the path group list: 0, or -1 when the file cannot be written (the old
  // file then stays as it was).
  int Save(const char* fileName) const;
  std::string SaveText() const;

  // The path holding a path pointer, its index in the list, -1 when it is not listed.
  int IndexOf(const UserPath* path) const;

  std::vector<std::unique_ptr<UserPath>> paths;
  std::unique_ptr<UserPath> drawing;  // the path under construction
  int32_t mode = kPathToolOff;
  bool showPaths = false;  // the paths show outside the path tool too
  PathPointRef hover;    // the path (and point) under the mouse
  PathPointRef menu;     // the path and point of the open action menu (a pinned hover)
  PathPointRef grabbed;  // the point the left button holds
  // Every group order travelling a path; the mission frame runs it during the local turn.
  GroupOrderList groups;

 private:
  int LoadParsed(DefReader& reader);
};

// The user paths of the running mission (the game state's userPaths points at them).
UserPaths& GetUserPaths();
// Frees every path and group of them and hides the paths outside the tool again (tests).
void ResetUserPaths();

// The tool goes off and the path under construction is freed.
void DropDrawnUserPath();
// The action menu on the hovered point, centred on the pointer; nothing when it is open.
void OpenPathPointMenu();
// Forgets the menu's path and point and closes its window.
void ClosePathActionMenu();
// A command of the action menu (its icon id) on the menu's point; the menu closes.
void RunPathMenuCommand(int32_t command);

// The path tool's share of a mouse button (0 left, 1 right): true when it handled the event.
bool UserPathClick(int button, bool pressed);
// The per-frame hover test along the pointer's ray from the camera.
void UserPathHover(const Vector3& origin, const Vector3& ray);
// Sends a group along a path from the point nearest to its centre (the given point, else the
// average of its units' positions), forward or backward: the group is the given unit list (a
// new order) or the given order. Nothing for an empty list, an order whose units are all gone
// or a path of fewer than two points.
void AssignUserPath(std::unique_ptr<TAIUnitList> units, UserPath* path, bool reverse,
                    std::shared_ptr<GroupOrder> order, const Vector3* centre, bool announce);
// Sends every group of the path again, forward groups first (after the path changed).
void ReassignPathGroups(UserPath* path);
// A finished order leaves the paths it travelled; at a marked end its units turn back.
void OnPathOrderFinished(GroupOrder* order);

// t = ((b - a) . (p - a)) / |b - a|^2 and out = a + t (b - a); t = 0 and out = a for a segment
// of no length.
float ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p, Vector3& out);
// Harbours and big airports: a path may start at them.
bool IsLandingBuilding(int32_t typeCode);

}  // namespace kvz
