// The user-drawn paths: see user_paths.h.
#include "game/user_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_table.h"
#include "entities/tai_unit_list.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/selection.h"
#include "ui/ui_services.h"
#include "world/grid.h"

namespace kvz {
namespace {

namespace kw = defkw::user_path;

// A segment of a path within this distance of the mouse's ground point hovers the path.
constexpr float kSegmentHoverDistance = 12.0f;
// A point hovers within this share of its radius.
constexpr float kPointHoverShare = 0.5f;
// A landing building's point reaches this far around it, in shares of its footprint.
constexpr float kLandingRadiusShare = 1.5f;
// The menu sits this far left of the pointer's centre.
constexpr int32_t kMenuOffsetX = 11;

// Without a ground query the height is 0, so the hover tests then work on a flat map at height
// zero.
float GroundHeight(float x, float z) {
  const CameraGroundQuery* ground = GetFrameState().Ground();
  return ground ? ground->GetSurfaceHeight(x, z) : 0.0f;
}

// An entity without a template or a footprint gives 0, which makes its landing point's radius 0
// too.
float LargerFootprintSize(const Entity* e) {
  const UnitProjection* p = e->unitTemplate ? e->unitTemplate->footprint.get() : nullptr;
  return p ? static_cast<float>(std::max(p->width, p->depth)) : 0.0f;
}

// The point of a landing building: the building's position, reaching around its footprint.
UserPathPoint LandingPoint(const Entity* building) {
  UserPathPoint p;
  // The flags come to 0x81: a group arriving here in reverse enters the building and, when its
  // order finishes, is sent forward again.
  p.flags = kPathEntityPoint | kPathReturnFlag;
  p.x = static_cast<float>(building->state->position[0]);
  p.z = static_cast<float>(building->state->position[2]);
  // A footprint of 4 by 6 gives 6 * 1.5 = 9.
  p.radius = LargerFootprintSize(building) * kLandingRadiusShare;
  p.target = building->Id();
  return p;
}

bool LandingBuildingHovered(const Entity* hovered) {
  return hovered != nullptr && IsLandingBuilding(hovered->TypeCode());
}

// The mouse's ground point, when the pointer is on the terrain.
const Vector3* MouseGroundPoint(Vector3& out) {
  // The result points at the caller's own `out`, so it lasts only as long as that variable; null
  // means there is no ground point, and `out` is then left as it was.
  const GameStateStruct& game = GetGameState();
  if (!game.pointerOnTerrain) return nullptr;
  out = {game.pickPosition[0], game.pickPosition[1], game.pickPosition[2]};
  return &out;
}

Entity* HoveredEntity() { return GetGameState().hoverEntities[1]; }

// Empty slots of the order are skipped, so the list may come out empty; AssignUserPath does
// nothing with such a list.
std::unique_ptr<TAIUnitList> UnitsOf(const GroupOrder& order) {
  auto list = std::make_unique<TAIUnitList>(true);
  for (uint16_t i = 0; i < order.GetUnitCount(); ++i) {
    if (Entity* unit = order.GetUnit(i)) list->add_with_value(unit, 1);
  }
  return list;
}

bool Contains(const std::vector<std::shared_ptr<GroupOrder>>& orders, const GroupOrder* order) {
  return std::any_of(orders.begin(), orders.end(), [&](const auto& o) { return o.get() == order; });
}

// Orders are matched by address, and erasing drops this vector's share of the ownership.
void Erase(std::vector<std::shared_ptr<GroupOrder>>& orders, const GroupOrder* order) {
  orders.erase(std::remove_if(orders.begin(), orders.end(), [&](const auto& o) { return o.get() == order; }),
               orders.end());
}

// A slot of an order can be null, so the unit count alone does not tell whether anyone is left.
bool HasUnits(const GroupOrder& order) {
  for (uint16_t i = 0; i < order.GetUnitCount(); ++i) {
    if (order.GetUnit(i) != nullptr) return true;
  }
  return false;
}

// Orders left without units leave the path group list, and the paths too (the listed ones and a
// path being loaded): nothing travels with them any more, and nothing else keeps them.
void DropEmptyOrders(UserPaths& up, UserPath* loading = nullptr) {
  // Counting down keeps the indices still to be visited valid when Remove shortens the list.
  for (int i = up.groups.GetCount() - 1; i >= 0; --i) {
    GroupOrder* order = up.groups.Get(i);
    if (HasUnits(*order)) continue;
    for (auto& path : up.paths) {
      Erase(path->forwardGroups, order);
      Erase(path->reverseGroups, order);
    }
    // A path being loaded is not in `paths` yet, so the loop above does not reach it.
    if (loading != nullptr) {
      Erase(loading->forwardGroups, order);
      Erase(loading->reverseGroups, order);
    }
    // The list lets go last: `order` is a bare pointer and has to stay usable while the paths are
    // searched for it.
    up.groups.Remove(order);
  }
}

// Forgets every reference to a path that is about to be freed.
void ForgetPath(UserPaths& up, const UserPath* path) {
  // These references hold bare pointers, and hasPoint() reads through them, so one left behind
  // would reach into freed memory.
  for (PathPointRef* ref : {&up.hover, &up.menu, &up.grabbed}) {
    if (ref->path == path) *ref = PathPointRef{};
  }
}

// The references go before the erase because the erase frees the path. The caller must not use
// `path` afterwards.
void RemovePath(UserPaths& up, UserPath* path) {
  ForgetPath(up, path);
  const int index = up.IndexOf(path);
  if (index >= 0) up.paths.erase(up.paths.begin() + index);
}

void Announce(const char* key) { Ui().AddListMessage(MessageListId::kGame, Texts().Get(key), false); }

void AppendGroupIndices(std::string& out, const char* keyword, const std::vector<std::shared_ptr<GroupOrder>>& orders,
                        const GroupOrderList& list) {
  out += "\t\t";
  out += keyword;
  for (const auto& order : orders) {
    // Groups are written as their places in the saved group list, which is how LoadParsed finds
    // them again. Orders at places 0 and 2 give " 0x0 0x2"; an order that is not listed is left
    // out.
    const int index = list.IndexOf(order.get());
    if (index < 0) continue;
    // The longest entry is " 0x" with eight hex digits and the terminator, 12 characters.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, " 0x%x", static_cast<unsigned>(index));
    out += buffer;
  }
  out += ";\n";
}

}  // namespace

// ---------------------------------------------------------------- UserPath

void UserPath::NormalizePointKinds() {
  // Needed after an insertion, because a former end may now lie inside the path and still carry
  // the flags of an end.
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    UserPathPoint& p = points[i];
    const bool first = i == 0;
    const bool last = i + 1 == n;
    if (!first && !last) p.flags &= ~kPathReturnFlag;
    const uint32_t kind = p.kind();
    // Only the kind bits are cleared; the point keeps its position, radius and target.
    if (kind == kPathEntityPoint && !first) p.flags &= ~kPathKindMask;
    // Taking 2 off the kind removes the unloading bit. A former last point with 0x82 has lost 0x80
    // above and becomes 0x00 here; a first point of kind 3 becomes kind 1.
    if ((p.kind() == 2 || p.kind() == 3) && !last) p.flags = (p.flags & ~kPathKindMask) | (p.kind() - 2);
  }
}

// ---------------------------------------------------------------- UserPaths

void UserPaths::Clear() {
  // The tool's mode and showPaths are left alone here; Destroy also switches the tool off.
  paths.clear();
  drawing.reset();
  hover = menu = grabbed = PathPointRef{};
  groups.Clear();
}

void UserPaths::Destroy() {
  Clear();
  mode = kPathToolOff;
}

// Only addresses are compared and `path` is never read through, so callers can use this to ask
// whether a pointer they kept still names a listed path.
int UserPaths::IndexOf(const UserPath* path) const {
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].get() == path) return static_cast<int>(i);
  }
  return -1;
}

int UserPaths::Load(const char* fileName) {
  if (fileName == nullptr || FileSystem().Exists(fileName) == 0) return kLoadUnreadable;
  DefReader reader;
  reader.SetUserPathGrammar();
  const int loaded = reader.Load(fileName);
  // The reader's -2 is reported as an unreadable file, any other failure as a parse error.
  if (loaded == -2) return kLoadUnreadable;
  if (loaded != 0) return kLoadParseError;
  return LoadParsed(reader);
}

int UserPaths::LoadText(std::string_view text) {
  DefReader reader;
  reader.SetUserPathGrammar();
  if (reader.LoadText(text) != 0) return kLoadParseError;
  return LoadParsed(reader);
}

int UserPaths::LoadParsed(DefReader& reader) {
  // The checks down to the group list change nothing, so a text refused by them leaves the present
  // paths and groups in place.
  if (reader.Validate() != 0) return kLoadParseError;
  if (reader.GetBlockCount() != 2) return kLoadBlockCount;
  const DefBlock* groupList = reader.GetBlock(0);
  if (groupList == nullptr || groupList->KeywordIndex() != kw::kBlockPathGroupList) return kLoadNoGroupList;

  // From here on the old paths are gone, even if a later node ends the load with kLoadMisplaced.
  // The references are reset as well because they pointed into the freed paths.
  groups.Clear();
  paths.clear();
  hover = menu = grabbed = PathPointRef{};

  // The orders by their place in the file; an order no path names goes with this index.
  std::vector<std::shared_ptr<GroupOrder>> index;
  for (const DefNode* node : groupList->children) {
    if (node == nullptr || !node->IsCommand() || node->KeywordIndex() != kw::kGroup) return kLoadMisplaced;
    if (node->paramCount == 0) {
      // An empty group still takes its place, because paths name groups by position. With an empty
      // first group and a filled second one, index 1 must still find the second.
      index.push_back(nullptr);
      continue;
    }
    auto units = std::make_unique<TAIUnitList>(true);
    // A unit named twice in one group is one member: a second entry would survive the unit's
    // move into a later group and put it in two orders at once.
    for (int32_t i = 0; i < node->paramCount; ++i) {
      // Ids that name no entity are skipped. A group that ends up with no units is not sent, since
      // AssignUserPath returns when an order has no members.
      Entity* e = GetEntityTable().FindEntity(node->Param(i).AsUint());
      if (e != nullptr && !units->contains(e)) units->add_with_value(e, 1);
    }
    index.push_back(std::make_shared<GroupOrder>(std::move(units), 0));
  }

  const DefBlock* pathList = reader.GetBlock(1);
  if (pathList == nullptr || pathList->KeywordIndex() != kw::kBlockUserPaths) return kLoadMisplaced;
  // Without a world there are no bounds to keep to.
  float x0 = -kWorldExtent, x1 = kWorldExtent, z0 = -kWorldExtent, z1 = kWorldExtent;
  if (const CameraGroundQuery* ground = GetFrameState().Ground()) ground->GetWorldBounds(x0, x1, z0, z1);

  for (const DefNode* node : pathList->children) {
    if (node == nullptr || !node->IsBlock() || node->KeywordIndex() != kw::kBlockPath) return kLoadMisplaced;
    auto path = std::make_unique<UserPath>();
    bool valid = true;
    // The groups named once the path has two points, by index and direction: they are sent when
    // the whole path is read and kept, so a path dropped for a later point sends nobody.
    std::vector<std::pair<uint32_t, bool>> named;
    for (const DefNode* command : node->AsBlock()->children) {
      if (command == nullptr || !command->IsCommand()) return kLoadMisplaced;
      switch (command->KeywordIndex()) {
        case kw::kPoint: {
          UserPathPoint p;
          p.x = command->Param(0).AsFloat();
          p.z = command->Param(1).AsFloat();
          p.radius = command->Param(2).AsFloat();
          p.flags = command->Param(3).AsUint();
          p.target = command->Param(4).AsUint();
          path->points.push_back(p);
          // The range test is written as a negation so that a NaN coordinate, for which every
          // comparison is false, also makes the path invalid. The point is stored all the same,
          // and the whole path is dropped once it has been read.
          if (!(p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1) || !std::isfinite(p.radius)) valid = false;
          break;
        }
        case kw::kGroups:
        case kw::kRgroups: {
          // A groups line standing before the path's second point is ignored.
          if (path->points.size() < 2) break;
          const bool reverse = command->KeywordIndex() == kw::kRgroups;
          for (int32_t i = 0; i < command->paramCount; ++i) named.emplace_back(command->Param(i).AsUint(), reverse);
          break;
        }
        default:
          return kLoadMisplaced;
      }
    }
    // A path needs two points to be drawn and travelled.
    if (!valid || path->points.size() < 2) continue;
    for (const auto& [at, reverse] : named) {
      // An index past the group list or one of an empty group is passed over. With no centre
      // given, the group joins at the point nearest to its units' average position.
      if (at < index.size() && index[at]) AssignUserPath(nullptr, path.get(), reverse, index[at], nullptr, false);
    }
    // Moving the unique_ptr into the list does not move the path itself, so its address stays the
    // same.
    paths.push_back(std::move(path));
  }
  // The list keeps the file's order, not the order in which the paths happened to send their
  // groups (a path's rgroups may come before its groups), so a load and a save write the same
  // list again.
  std::vector<std::shared_ptr<GroupOrder>> listed;
  // Orders that were never sent, because no kept path names them or they have no units, are not in
  // the list and vanish with `index`.
  for (const auto& order : index) {
    if (order && groups.IndexOf(order.get()) >= 0) listed.push_back(order);
  }
  while (groups.GetCount() > 0) groups.Remove(groups.Get(0));  // the paths keep their orders
  for (auto& order : listed) groups.Add(std::move(order));
  return 0;
}

std::string UserPaths::SaveText() const {
  std::string out = "path_group_list {\n";
  char buffer[128];
  for (int i = 0; i < groups.GetCount(); ++i) {
    const GroupOrder* order = groups.Get(i);
    // An order prints its line even if it has no units to name, so the places that the paths'
    // groups lines refer to do not shift.
    out += "\tgroup";
    for (uint16_t u = 0; u < order->GetUnitCount(); ++u) {
      if (const Entity* unit = order->GetUnit(u)) {
        std::snprintf(buffer, sizeof buffer, " 0x%x", static_cast<unsigned>(unit->Id()));
        out += buffer;
      }
    }
    out += ";\n";
  }
  out += "}\n\nuser_paths {\n";
  for (const auto& path : paths) {
    out += "\tpath {\n";
    for (const UserPathPoint& p : path->points) {
      // Coordinates and radius keep four decimals; flags and target are written in hex. A ground
      // point that only has the return flag shows 0x80, a landing building's point 0x81.
      std::snprintf(buffer, sizeof buffer, "\t\tpoint %6.4f %6.4f %6.4f 0x%x 0x%x;\n", static_cast<double>(p.x),
                    static_cast<double>(p.z), static_cast<double>(p.radius), static_cast<unsigned>(p.flags),
                    static_cast<unsigned>(p.target));
      out += buffer;
    }
    AppendGroupIndices(out, "groups", path->forwardGroups, groups);
    AppendGroupIndices(out, "rgroups", path->reverseGroups, groups);
    out += "\t}\n";
  }
  out += "}\n\n";
  return out;
}

int UserPaths::Save(const char* fileName) const {
  if (fileName == nullptr) return -1;
  DefWriter writer;
  writer.Raw(SaveText());
  return writer.Save(fileName) ? 0 : -1;
}

UserPaths& GetUserPaths() {
  static UserPaths paths;
  // Set on every call, so the game state's pointer is right after any call, whatever it held
  // before.
  GetGameState().userPaths = &paths;
  return paths;
}

void ResetUserPaths() {
  UserPaths& paths = GetUserPaths();
  paths.Destroy();
  // Destroy does not touch this flag, so it is cleared separately.
  paths.showPaths = false;
}

// ---------------------------------------------------------------- the tool and the menu

void DropDrawnUserPath() {
  UserPaths& up = GetUserPaths();
  up.mode = kPathToolOff;
  up.drawing.reset();
}

void OpenPathPointMenu() {
  UserPaths& up = GetUserPaths();
  // A hover on a segment has a path but no point, so it opens nothing.
  if (Ui().IsHudWindowOpen(HudWindow::kPathPointMenu) || !up.hover.hasPoint()) return;
  Ui().OpenHudWindow(HudWindow::kPathPointMenu, HudRect{0, 0, 4, 3});
  // A copy is kept because the hover is worked out anew each frame. While `menu` holds a path,
  // UserPathHover returns it as the hover in every mode but the grabbing one.
  up.menu = up.hover;
  int32_t width = 0, height = 0, x = 0, y = 0;
  Ui().GetHudWindowSize(HudWindow::kPathPointMenu, width, height);
  Ui().GetPointerPos(x, y);
  // For a window of 100 by 80 and the pointer at (400, 300) the corner goes to x = 400 - 50 - 11 =
  // 339 and y = 300 - 40 = 260.
  Ui().MoveHudWindow(HudWindow::kPathPointMenu, x - width / 2 - kMenuOffsetX, y - height / 2);

  const UserPathPoint& p = *up.menu.get();
  const int32_t index = up.menu.point;
  const bool first = index == 0;
  const bool last = index + 1 == static_cast<int32_t>(up.menu.path->points.size());
  auto add = [](const char* set, int32_t icon, int32_t column, int32_t row, const char* key, bool pressed) {
    Ui().AddIconGridButton(set, icon, column, row, Texts().Get(key), pressed, RunPathMenuCommand);
  };
  add("icons1", kPathMenuInsertBefore, 0, 1, "ic2_addpathpointbefore", false);
  add("icons1", kPathMenuInsertAfter, 1, 1, "ic2_addpathpointafter", false);
  // The top row fills from the left with the buttons that apply: a first point with a target gets
  // load at 0 and return at 1, one without gets return at 0, and an inner point gets none.
  int32_t column = 0;
  if (first && p.target != kNoEntity) {
    add("icons4", kPathMenuToggleLoad, column++, 0, "ic2_loadpathpoint", (p.kind() & 1) != 0);
  }
  if (last) add("icons1", kPathMenuToggleUnload, column++, 0, "ic2_unloadpathpoint", (p.kind() & 2) != 0);
  if (first || last) {
    add("icons1", kPathMenuToggleReturn, column++, 0, "ic2_flipreturn", (p.flags & kPathReturnFlag) != 0);
  }
  add("icons1", kPathMenuRemovePoint, 0, 2, "ic2_removepathpoint", false);
  add("icons1", kPathMenuRemovePath, 1, 2, "ic2_removepath", false);
}

void ClosePathActionMenu() {
  GetUserPaths().menu = PathPointRef{};
  Ui().CloseHudWindow(HudWindow::kPathPointMenu);
}

namespace {

// A ground point half way between the point and its neighbour, or past the point on the far
// side of the other neighbour at an end.
void InsertPoint(UserPath& path, int32_t at, bool after) {
  const int32_t n = static_cast<int32_t>(path.points.size());
  // With a single point there is no neighbour to take a direction from.
  if (n < 2) return;
  const UserPathPoint& p = path.points[static_cast<size_t>(at)];
  const int32_t neighbour = after ? at + 1 : at - 1;
  UserPathPoint inserted;
  if (neighbour >= 0 && neighbour < n) {
    const UserPathPoint& q = path.points[static_cast<size_t>(neighbour)];
    inserted.x = (p.x + q.x) * 0.5f;
    inserted.z = (p.z + q.z) * 0.5f;
  } else {
    const UserPathPoint& q = path.points[static_cast<size_t>(after ? at - 1 : at + 1)];
    // Past an end the new point continues the line by half the length of the end segment: p.x =
    // 100 and q.x = 200 give 50. Between two points the same values would give 150.
    inserted.x = p.x + (p.x - q.x) * 0.5f;
    inserted.z = p.z + (p.z - q.z) * 0.5f;
  }
  // The position is worked out before this line because the insertion may move the points and
  // leave `p` and `q` invalid.
  path.points.insert(path.points.begin() + (after ? at + 1 : at), inserted);
  // A point added past an end becomes the new end, a plain ground point; the old end is now an
  // inner point and loses its return flag and unloading kind.
  path.NormalizePointKinds();
}

void RemovePathAndItsGroups(UserPaths& up, UserPath* path) {
  // The shared pointers are copied so that the orders stay alive while their units are taken out.
  std::vector<std::shared_ptr<GroupOrder>> orders = path->forwardGroups;
  orders.insert(orders.end(), path->reverseGroups.begin(), path->reverseGroups.end());
  for (const auto& order : orders) {
    for (uint16_t i = 0; i < order->GetUnitCount();) {
      Entity* unit = order->GetUnit(i);
      const uint16_t before = order->GetUnitCount();
      if (unit != nullptr) RemoveFromAllGroupOrders(unit);
      // The index moves on only when the removal did not shrink the order. With three units it
      // stays at 0 while the count goes 3, 2, 1, 0; advancing each time would skip units.
      if (order->GetUnitCount() == before) ++i;
    }
  }
  RemovePath(up, path);
  DropEmptyOrders(up);
}

}  // namespace

void RunPathMenuCommand(int32_t command) {
  UserPaths& up = GetUserPaths();
  // The point can be gone by the time a button is pressed; the menu then just closes.
  UserPathPoint* p = up.menu.get();
  if (p == nullptr) {
    ClosePathActionMenu();
    return;
  }
  UserPath* path = up.menu.path;
  const int32_t index = up.menu.point;
  switch (command) {
    case kPathMenuInsertBefore:
      InsertPoint(*path, index, false);
      break;
    case kPathMenuInsertAfter:
      InsertPoint(*path, index, true);
      break;
    case kPathMenuToggleLoad:
      // Switching on gives kind 1 with the return flag, 0x81; switching off clears the low eight
      // bits, so the return flag goes together with the kind.
      p->flags = p->kind() == kPathEntityPoint ? p->flags & ~0xFFu
                                               : (p->flags & ~kPathKindMask) | kPathEntityPoint | kPathReturnFlag;
      break;
    case kPathMenuToggleUnload:
      // The same toggle for unloading: 0x00 becomes 0x82, and 0x82 becomes 0x00.
      p->flags = p->kind() == kPathUnloadPoint ? p->flags & ~0xFFu
                                               : (p->flags & ~kPathKindMask) | kPathUnloadPoint | kPathReturnFlag;
      break;
    case kPathMenuToggleReturn:
      p->flags ^= kPathReturnFlag;
      break;
    case kPathMenuRemovePoint:
      // A path must keep two points, so removing one of the last two removes the whole path and
      // takes its groups' units out of their orders.
      if (path->points.size() > 2) {
        path->points.erase(path->points.begin() + index);
        // After the erase the old index would name the following point or none at all.
        up.menu.point = -1;
        up.hover.point = -1;
        if (up.grabbed.path == path) up.grabbed = PathPointRef{};
      } else {
        RemovePathAndItsGroups(up, path);
      }
      break;
    case kPathMenuRemovePath:
      RemovePathAndItsGroups(up, path);
      break;
    default:
      break;
  }
  ClosePathActionMenu();
}

// ---------------------------------------------------------------- hover and clicks

void UserPathHover(const Vector3& origin, const Vector3& ray) {
  UserPaths& up = GetUserPaths();
  // The hover starts empty on every call; with the tool off, or while a point is being dragged, it
  // stays empty.
  up.hover = PathPointRef{};
  if (up.mode == kPathToolOff) return;

  Vector3 mouse;
  const Vector3* ground = MouseGroundPoint(mouse);
  if (up.mode == kPathPointGrabbed) {
    UserPathPoint* p = up.grabbed.get();
    if (p == nullptr) return;
    const bool first = up.grabbed.point == 0;
    Entity* hovered = HoveredEntity();
    if (hovered == nullptr) {
      // Away from a building the first point loses its load bit, so 0x81 becomes 0x80 and the
      // return flag stays.
      if (first) p->flags &= ~1u;
      // With the pointer off the terrain the point keeps its last position.
      if (ground != nullptr) {
        p->x = ground->x;
        p->z = ground->z;
      }
      p->target = kNoEntity;
      p->radius = kPathPointRadius;
    } else if (first && LandingBuildingHovered(hovered)) {
      // Only the first point snaps to a landing building. Over any other entity, or with any other
      // point in hand, the point stays where it was.
      const UserPathPoint landing = LandingPoint(hovered);
      p->target = landing.target;
      p->x = landing.x;
      p->z = landing.z;
      p->radius = landing.radius;
      p->flags |= landing.flags;
    }
    return;
  }

  if (up.menu.path != nullptr) {
    up.hover = up.menu;
    return;
  }
  for (const auto& path : up.paths) {
    for (size_t i = 0; i < path->points.size(); ++i) {
      const UserPathPoint& p = path->points[i];
      const Vector3 centre{p.x, GroundHeight(p.x, p.z), p.z};
      float t = 0.0f;
      // The test sphere has half the point's radius, 12 for the default 24. If several points of
      // one path are hit, the highest index wins; between paths, the first one listed wins.
      if (IntersectRaySphere(centre, kPointHoverShare * p.radius, origin, ray, t) && t >= 0.0f) {
        up.hover = {path.get(), static_cast<int32_t>(i)};
      }
    }
    if (up.hover.path != nullptr) return;
  }
  // Points are tested along the ray, but segments need the mouse's ground point. Every path's
  // points come before any segment, so a point wins over a line near it.
  if (ground == nullptr) return;
  for (const auto& path : up.paths) {
    for (size_t i = 0; i + 1 < path->points.size(); ++i) {
      const UserPathPoint& a = path->points[i];
      const UserPathPoint& b = path->points[i + 1];
      Vector3 closest;
      const float t = ClosestPointOnSegment({a.x, GroundHeight(a.x, a.z), a.z}, {b.x, GroundHeight(b.x, b.z), b.z},
                                            *ground, closest);
      // ClosestPointOnSegment does not clamp t, so the range test keeps the line's extension
      // beyond its ends from counting as a hover.
      if (t >= 0.0f && t <= 1.0f && Vector3::Length(closest - *ground) < kSegmentHoverDistance) {
        up.hover = {path.get(), -1};
        return;
      }
    }
  }
}

bool UserPathClick(int button, bool pressed) {
  UserPaths& up = GetUserPaths();
  GameStateStruct& game = GetGameState();
  const bool shift = ShiftHeld();
  if (up.mode == kPathToolOff) return false;

  if (button == 0 && !shift && (up.mode == kPathToolIdle || up.mode == kPathPointGrabbed)) {
    if (pressed) {
      // A point can be grabbed only with nothing selected; with units selected, a click on the
      // path sends them along it instead.
      if (up.hover.hasPoint() && game.selectionHead == nullptr && Ui().GetCursorType() == 0) {
        up.grabbed = up.hover;
        up.mode = kPathPointGrabbed;
        return true;
      }
    } else if (up.grabbed.path != nullptr) {
      UserPath* path = up.grabbed.path;
      up.grabbed = PathPointRef{};
      up.mode = kPathToolIdle;
      // The path may have been removed while its point was held, so its address is looked up
      // before it is used. Its groups are then sent again along the changed points.
      if (!up.paths.empty() && up.IndexOf(path) >= 0) ReassignPathGroups(path);
      return true;
    }
  }
  // Apart from grabbing a point, the tool acts when a button is released.
  if (pressed) return false;
  if (game.placementMode != 0) return false;
  // Shift switches to drawing within the same event, so the click that starts the drawing also
  // places the first point.
  if (shift && up.mode == kPathToolIdle) up.mode = kPathDrawing;

  if (up.mode == kPathDrawing) {
    if (button == 0) {
      if (up.hover.hasPoint()) {
        OpenPathPointMenu();
      } else if (up.hover.path != nullptr) {
        // A click on an existing path's line adds no point; it pins that path as the hover until
        // the menu is closed.
        up.menu = up.hover;
      } else {
        Entity* hovered = HoveredEntity();
        Vector3 mouse;
        const Vector3* ground = MouseGroundPoint(mouse);
        if (LandingBuildingHovered(hovered)) {
          if (!up.drawing) up.drawing = std::make_unique<UserPath>();
          up.drawing->points.push_back(LandingPoint(hovered));
        } else if (hovered == nullptr && ground != nullptr) {
          if (!up.drawing) up.drawing = std::make_unique<UserPath>();
          UserPathPoint p;
          p.x = ground->x;
          p.z = ground->z;
          up.drawing->points.push_back(p);
        }
      }
    } else if (button == 1) {
      ClosePathActionMenu();
      // A drawing with fewer than two points is thrown away, since AssignUserPath refuses such a
      // path.
      if (up.drawing && up.drawing->points.size() >= 2) up.paths.push_back(std::move(up.drawing));
      up.drawing.reset();
      up.mode = kPathToolIdle;
    }
    return false;
  }

  if (up.mode == kPathToolIdle && button == 0 && up.hover.path != nullptr && game.selectionHead != nullptr &&
      HoveredEntity() == nullptr) {
    std::unique_ptr<TAIUnitList> units = SelectionUnitList();
    if (units->count() == 0) return false;
    bool emptyTransporters = true;
    for (Entity* e = game.selectionHead; e != nullptr; e = e->nextSelected) {
      const EntityState& s = *e->state;
      // One selected unit without cargo space or with something aboard is enough to clear this:
      // capacity 10 with 10 free counts as empty, with 7 free it does not.
      if (!(s.cargoCapacity > 0 && s.freeCargoSpace == s.cargoCapacity)) emptyTransporters = false;
    }
    // Reverse travel ends at the first point, so empty transporters go there to load when it has a
    // target. Ctrl forces this direction for any group.
    const bool reverse = CtrlHeld() || (emptyTransporters && !up.hover.path->points.empty() &&
                                        up.hover.path->points.front().target != kNoEntity);
    Vector3 mouse;
    // The clicked ground point serves as the centre, so the group joins the path where the player
    // clicked rather than where the units stand.
    AssignUserPath(std::move(units), up.hover.path, reverse, nullptr, MouseGroundPoint(mouse), true);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- assignment

void AssignUserPath(std::unique_ptr<TAIUnitList> units, UserPath* path, bool reverse,
                    std::shared_ptr<GroupOrder> order, const Vector3* centre, bool announce) {
  // A null list means that `order` is to be used; an empty list means there is nobody to send. No
  // order, selection or list is changed until all these checks have passed.
  if (units && units->count() == 0) return;
  if (path == nullptr || path->points.size() < 2) return;
  if (!order) {
    if (!units) return;
    order = std::make_shared<GroupOrder>(std::move(units), 0);
  }
  // The group as it is now: an order whose units are all gone has nowhere to start from.
  std::vector<Entity*> members;
  for (uint16_t i = 0; i < order->GetUnitCount(); ++i) {
    if (Entity* unit = order->GetUnit(i)) members.push_back(unit);
  }
  if (members.empty()) return;

  UserPaths& up = GetUserPaths();
  DropEmptyOrders(up);

  GameStateStruct& game = GetGameState();
  double sumX = 0.0, sumZ = 0.0;
  for (Entity* unit : members) {
    if (game.selectionHead == unit) {
      game.selectionHead = unit->nextSelected;
      unit->nextSelected = nullptr;
    }
    sumX += unit->state->position[0];
    sumZ += unit->state->position[2];
  }
  // The division is sound because an order without members has already returned above.
  float cx = static_cast<float>(sumX / static_cast<double>(members.size()));
  float cz = static_cast<float>(sumZ / static_cast<double>(members.size()));
  if (centre != nullptr) {
    cx = centre->x;
    cz = centre->z;
  }

  const std::vector<UserPathPoint>& points = path->points;
  const size_t last = points.size() - 1;
  size_t nearest = 0;
  float best = 0.0f;
  for (size_t i = 0; i < points.size(); ++i) {
    const float dx = points[i].x - cx, dz = points[i].z - cz;
    const float d = dx * dx + dz * dz;
    // Squared distances are enough for comparing, and on a tie the lower index stays.
    if (i == 0 || d < best) {
      best = d;
      nearest = i;
    }
  }
  std::vector<GroupRoutePoint> route;
  auto addPoint = [&route](const UserPathPoint& p) {
    uint32_t gx = 0, gz = 0;
    Grid::world_to_grid(p.x, p.z, gx, gz);
    route.push_back({static_cast<int32_t>(gx), static_cast<int32_t>(gz)});
  };
  // The route begins with the point after the nearest one. With five points and the nearest at
  // index 2, forward visits 3 and 4, reverse visits 1 and 0.
  if (!reverse) {
    for (size_t i = nearest + 1; i <= last; ++i) addPoint(points[i]);
    // When the nearest point is itself the end, it becomes the only stop, so the route is never
    // empty.
    if (route.empty()) addPoint(points[last]);
  } else {
    // The index is unsigned, so it is tested before it is lowered; with nearest 0 the loop does
    // not run.
    for (size_t i = nearest; i-- > 0;) addPoint(points[i]);
    if (route.empty()) addPoint(points[0]);
  }
  const UserPathPoint& final = reverse ? points.front() : points.back();
  // A target id can remain on a point that is no longer an entity point, so it counts only
  // together with that kind.
  const EntityID target = final.kind() == kPathEntityPoint ? final.target : kNoEntity;
  const int result = order->SetMovePath(route, true, target);

  if (announce) {
    if (reverse) Announce("pw_reversepath");
    Announce(result == kNoPath ? "pw_nopath" : result == kPartialPath ? "pw_partpath" : "pw_fullpath");
  }
  // Done so that the units do not stay in an earlier order as well; orders emptied by this are
  // dropped a few lines below.
  RemoveGroupFromOtherOrders(order.get());
  // While loading, one order can be named by several paths and is then sent more than once, hence
  // the checks against listing it twice.
  if (up.groups.IndexOf(order.get()) < 0) up.groups.Add(order);
  auto& travelling = reverse ? path->reverseGroups : path->forwardGroups;
  if (!Contains(travelling, order.get())) travelling.push_back(order);
  // Orders whose units all left for this one go now, not at the next assignment.
  DropEmptyOrders(up, path);

  if (final.kind() == kPathEntityPoint && target != kNoEntity) {
    // Entering or unloading is set after the move path, as what the group does at the path's final
    // point.
    order->SetTargetOrder(kGroupOrderEnter, 0, 0, target);
  } else if (final.kind() == kPathUnloadPoint) {
    // The place is passed in world units with the fraction cut off, 120.7 becoming 120, unlike the
    // route, which uses grid cells.
    order->SetTargetOrder(kGroupOrderUnload, static_cast<int32_t>(final.x), static_cast<int32_t>(final.z), kNoEntity);
  }
  MarkGroupOrderMembers();
}

void ReassignPathGroups(UserPath* path) {
  if (path == nullptr) return;
  // The path lets go of its orders; each group is sent again as a new order, and the old orders,
  // left without units, go.
  std::vector<std::shared_ptr<GroupOrder>> forward = std::move(path->forwardGroups);
  std::vector<std::shared_ptr<GroupOrder>> reverse = std::move(path->reverseGroups);
  path->forwardGroups.clear();
  path->reverseGroups.clear();
  // All unit lists are taken before the first group is sent, because sending a group removes its
  // units from other orders and empties the old ones.
  std::vector<std::unique_ptr<TAIUnitList>> forwardUnits, reverseUnits;
  for (const auto& order : forward) forwardUnits.push_back(UnitsOf(*order));
  for (const auto& order : reverse) reverseUnits.push_back(UnitsOf(*order));
  for (auto& units : forwardUnits) AssignUserPath(std::move(units), path, false, nullptr, nullptr, true);
  for (auto& units : reverseUnits) AssignUserPath(std::move(units), path, true, nullptr, nullptr, true);
  // AssignUserPath returns early for an empty list, so the old orders are cleared here even when
  // nothing was sent.
  DropEmptyOrders(GetUserPaths());
}

void OnPathOrderFinished(GroupOrder* order) {
  UserPaths& up = GetUserPaths();
  // Paths may be added while the groups turn back; only those there now are looked at.
  std::vector<UserPath*> paths;
  // Bare pointers are collected so that changes to the path list cannot disturb the loop; each one
  // is looked up again before it is read.
  for (const auto& path : up.paths) paths.push_back(path.get());
  for (UserPath* path : paths) {
    if (up.IndexOf(path) < 0 || path->points.empty()) continue;
    if (Contains(path->forwardGroups, order)) {
      // The order leaves the path first, so the group turning back is listed only under its new
      // direction.
      Erase(path->forwardGroups, order);
      // A forward group ends at the last point, a reverse one at the first, so each case checks
      // its own end. Without the flag the order just leaves the path.
      if (path->points.back().flags & kPathReturnFlag) AssignUserPath(UnitsOf(*order), path, true, nullptr, nullptr, false);
    } else if (Contains(path->reverseGroups, order)) {
      Erase(path->reverseGroups, order);
      if (path->points.front().flags & kPathReturnFlag) {
        AssignUserPath(UnitsOf(*order), path, false, nullptr, nullptr, false);
      }
    }
  }
}

float ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p, Vector3& out) {
  const Vector3 ab = b - a;
  const float lengthSq = Vector3::LengthSq(ab);
  // Written as a negation so that a NaN length takes this branch too and nothing is divided by it.
  if (!(lengthSq > 0.0f)) {
    out = a;
    return 0.0f;
  }
  const float t = Vector3::Dot(ab, p - a) / lengthSq;
  // Neither t nor the point is held to the segment: from (0,0,0) to (10,0,0) with p at (15,0,0), t
  // is 1.5 and out is (15,0,0). Callers that need the segment only must check t.
  out = a + ab * t;
  return t;
}

bool IsLandingBuilding(int32_t typeCode) { return typeCode == kTypeHarbor || typeCode == kTypeBigAirport; }

}  // namespace kvz
