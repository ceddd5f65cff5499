// The user paths: their file read and written, the path tool's clicks and hover, the action
// menu's edits, and the assignment of a path to a group of units.
#include "game/user_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "datakit/user_paths_writer.h"
#include "entities/tai_unit_list.h"
#include "game/mission_control_fixture.h"
#include "support/log_capture.h"
#include "units/route_services.h"
#include "world/grid.h"

namespace kvz::test {
namespace {

constexpr int kKeyLeftShift = 42;
constexpr int kKeyLeftCtrl = 29;

using Point = datakit::UserPathsFile::Point;

// Turns world coordinates into the cell that a route is expected to hold. Inside this namespace
// the function's name hides the world class, so the class has to be written as kvz::Grid.
GroupRoutePoint Grid(float x, float z) {
  uint32_t gx = 0, gz = 0;
  kvz::Grid::world_to_grid(x, z, gx, gz);
  return {static_cast<int32_t>(gx), static_cast<int32_t>(gz)};
}

// Every leg is the straight step from its start to its goal: these tests run without a world
// grid to plan over.
class StraightLegs final : public RoutePlannerServices {
 public:
  bool PlanRoute(uint32_t, int32_t, GroupRoutePoint start, GroupRoutePoint goal,
                 std::vector<GroupRoutePoint>& route) override {
    // The two points are appended without clearing the route, and success is reported for every
    // leg, so no test here meets a failed plan.
    route.push_back(start);
    route.push_back(goal);
    return true;
  }
};

// Runs the user paths, which live in a global object, with a planner of straight legs. The texts
// are set to short words so the recorded messages can be compared exactly. Units a_ and b_ stand
// near x = 320, the far end of StraightPath, and c_ stands just before its start, which decides
// where each of them joins the path.
class UserPathsTest : public MissionControlTest {
 protected:
  // The installed planner is a member of this fixture, so the global pointer to it must be cleared
  // before the member is destroyed.
  ~UserPathsTest() override { InstallRoutePlanner(nullptr); }
  UserPathsTest() {
    InstallRoutePlanner(&legs_);
    Texts().Set("pw_fullpath", "full");
    Texts().Set("pw_partpath", "part");
    Texts().Set("pw_nopath", "none");
    Texts().Set("pw_reversepath", "reverse");
    a_ = Spawn("tank", 0, 300, 10);
    b_ = Spawn("tank", 0, 310, 20);
    c_ = Spawn("tank", 0, -10, 0);
  }

  StraightLegs legs_;
  static UserPaths& Paths() { return GetUserPaths(); }
  std::string Write(const std::string& text, const char* name = "user_paths") {
    log_.dir().Write(name, text);
    return name;
  }
  // A path along x at z = 0: points at 0, 160 and 320.
  static UserPath* StraightPath() {
    auto path = std::make_unique<UserPath>();
    for (float x : {0.0f, 160.0f, 320.0f}) {
      UserPathPoint p;
      p.x = x;
      path->points.push_back(p);
    }
    Paths().paths.push_back(std::move(path));
    return Paths().paths.back().get();
  }
  // The list is handed over by unique pointer, so each AssignUserPath call needs a fresh one.
  static std::unique_ptr<TAIUnitList> Units(std::initializer_list<Entity*> units) {
    auto list = std::make_unique<TAIUnitList>(true);
    for (Entity* e : units) list->add_with_value(e, 0);
    return list;
  }
  // Stands in for the mouse resting on the terrain. Clicks take new points from this position, and
  // a grabbed point follows it.
  static void Mouse(float x, float z) {
    GameStateStruct& game = GetGameState();
    game.pointerOnTerrain = true;
    game.pickPosition[0] = x;
    game.pickPosition[1] = 40.0f;
    game.pickPosition[2] = z;
  }

  // Covers the file's fields: two groups, one sent forward and one backward, a path without
  // groups, and points with their own radius, flags and target. The fractions fit in the four
  // decimals the text holds, so a load and a save can give back exactly the same text.
  datakit::UserPathsFile SampleFile() const {
    datakit::UserPathsFile file;
    file.groups = {{a_->Id(), b_->Id()}, {c_->Id()}};
    datakit::UserPathsFile::Path first;
    first.points = {Point{0.0f, 0.0f}, Point{160.5f, -20.25f, 24.0f, 0}, Point{320.0f, 0.0f, 36.0f, 0x81, 0x2}};
    first.groups = {0};
    first.rgroups = {1};
    datakit::UserPathsFile::Path second;
    second.points = {Point{-100.0f, 50.0f, 24.0f, 0x80}, Point{-300.0f, 75.125f}};
    file.paths = {first, second};
    return file;
  }

  LogCapture log_;
  Entity* a_ = nullptr;
  Entity* b_ = nullptr;
  Entity* c_ = nullptr;
};

TEST_F(UserPathsTest, AFileSavesLoadsAndSavesToTheSameText) {
  const std::string text = datakit::UserPathsText(SampleFile());
  ASSERT_EQ(Paths().Load(Write(text).c_str()), 0);
  ASSERT_EQ(Paths().paths.size(), 2u);
  ASSERT_EQ(Paths().groups.GetCount(), 2);
  EXPECT_EQ(Paths().paths[0]->forwardGroups.size(), 1u);
  EXPECT_EQ(Paths().paths[0]->reverseGroups.size(), 1u);
  // The tests use IsUnitDone to tell that a unit belongs to a group.
  EXPECT_TRUE(Paths().groups.Get(0)->IsUnitDone(a_));
  EXPECT_TRUE(Paths().groups.Get(1)->IsUnitDone(c_));
  EXPECT_EQ(Paths().SaveText(), text);
  ASSERT_EQ(Paths().Save("saved_paths"), 0);
  EXPECT_EQ(log_.dir().Read("saved_paths"), text);
  // This loads over paths that are already there. The text still matches afterwards, so a load
  // replaces the old content instead of adding to it.
  ASSERT_EQ(Paths().Load("saved_paths"), 0);
  EXPECT_EQ(Paths().SaveText(), text);
  // The members travelling the paths carry the group-order mark.
  EXPECT_NE(b_->state->flags & kStateFrameMark, 0u);
}

TEST_F(UserPathsTest, LoadResultsNameWhatIsWrong) {
  struct Case {
    const char* text;  // null: no file
    int result;
  };
  // A readable file needs two blocks, the group list first and the paths second. The cases break
  // this one step at a time: no file, an unclosed block, a single block, the paths block in first
  // place, and a second group list where the paths should be.
  const Case cases[] = {
      {nullptr, UserPaths::kLoadUnreadable},
      {"path_group_list { group 0x1; ", UserPaths::kLoadParseError},
      {"path_group_list {\n}\n", UserPaths::kLoadBlockCount},
      {"user_paths {\n}\npath_group_list {\n}\n", UserPaths::kLoadNoGroupList},
      {"path_group_list {\n}\npath_group_list {\n}\n", UserPaths::kLoadMisplaced},
  };
  for (const Case& c : cases) {
    const std::string path = c.text ? Write(c.text, "bad_paths") : "missing_paths";
    EXPECT_EQ(Paths().Load(path.c_str()), c.result) << (c.text ? c.text : "missing");
  }
}

TEST_F(UserPathsTest, APathWithAPointOutsideTheWorldIsDroppedAndSendsNoneOfItsGroups) {
  datakit::UserPathsFile file;
  file.groups = {{a_->Id()}};
  datakit::UserPathsFile::Path path;
  path.points = {Point{0.0f, 0.0f}, Point{100.0f, 0.0f}};
  path.groups = {0};
  file.paths = {path};
  std::string text = datakit::UserPathsText(file);
  // A third point past the world's edge (4096) after the groups.
  text.insert(text.find("\t\trgroups"), "\t\tpoint 5000.0000 0.0000 24.0000 0x0 0xffffffff;\n");
  // The load still reports success: a bad point costs its path, not the file.
  ASSERT_EQ(Paths().LoadText(text), 0);
  EXPECT_TRUE(Paths().paths.empty());
  // The groups named before the point would travel a path nobody sees, and a save would keep
  // their group without a path (which the next load drops).
  EXPECT_EQ(Paths().groups.GetCount(), 0);
  EXPECT_EQ(a_->state->flags & kStateFrameMark, 0u);
  // The text equals that of an empty file, so neither the path nor its group leaves a trace in a
  // save.
  EXPECT_EQ(Paths().SaveText(), datakit::UserPathsText(datakit::UserPathsFile{}));
}

// The group list keeps the file's order whatever order the paths send their groups in, so a
// load and a save write the file again, and that text reads back to itself.
TEST_F(UserPathsTest, TheGroupListKeepsTheFilesOrderThroughALoadAndASave) {
  // The ids are known only once the units are spawned, so they are printed into the text at run
  // time. The text is put together by hand because the cases need orders of groups and rgroups
  // lines, and repeats of them, that a save does not write.
  char ids[3][16];
  const Entity* units[3] = {a_, b_, c_};
  for (int i = 0; i < 3; ++i) std::snprintf(ids[i], sizeof ids[i], "0x%x", static_cast<unsigned>(units[i]->Id()));
  const std::string list = std::string("path_group_list {\n\tgroup ") + ids[0] + ";\n\tgroup " + ids[1] +
                           ";\n\tgroup " + ids[2] + ";\n}\n\n";
  const std::string first = "\tpath {\n\t\tpoint 0.0000 0.0000 24.0000 0x0 0xffffffff;\n"
                            "\t\tpoint 100.0000 0.0000 24.0000 0x0 0xffffffff;\n";
  const std::string second = "\tpath {\n\t\tpoint 0.0000 100.0000 24.0000 0x0 0xffffffff;\n"
                             "\t\tpoint 100.0000 100.0000 24.0000 0x0 0xffffffff;\n";
  struct Case {
    const char* what;
    std::string paths;
  };
  // Each case sends the groups in an order other than the file's. In the third, the first path
  // sends group 2 and the second sends 1 and then 0, yet the list must still read 0, 1, 2. Every
  // group is sent by some kept path, since a group that no path sends is not kept.
  const Case cases[] = {
      {"a path's rgroups before its groups", first + "\t\trgroups 0x0;\n\t\tgroups 0x1 0x2;\n\t}\n"},
      {"groups, rgroups and groups again", first + "\t\tgroups 0x2;\n\t\trgroups 0x0;\n\t\tgroups 0x1;\n\t}\n"},
      {"the second path sending the first group",
       first + "\t\tgroups 0x2;\n\t}\n" + second + "\t\tgroups 0x1 0x0;\n\t}\n"},
      {"a dropped path sending the last group first",
       first + "\t\tgroups 0x2;\n\t\tpoint 9000.0000 0.0000 24.0000 0x0 0xffffffff;\n\t}\n" + second +
           "\t\tgroups 0x1 0x0 0x2;\n\t}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty paths, so the count of three cannot include groups from the case
    // before.
    ResetUserPaths();
    ASSERT_EQ(Paths().LoadText(list + "user_paths {\n" + c.paths + "}\n"), 0);
    ASSERT_EQ(Paths().groups.GetCount(), 3);
    EXPECT_TRUE(Paths().groups.Get(0)->IsUnitDone(a_));
    EXPECT_TRUE(Paths().groups.Get(1)->IsUnitDone(b_));
    EXPECT_TRUE(Paths().groups.Get(2)->IsUnitDone(c_));
    const std::string saved = Paths().SaveText();
    // Comparing the first part of the saved text with the list as written checks the order, the
    // ids and the layout at once.
    EXPECT_EQ(saved.substr(0, list.size()), list);
    // The second round trip shows that the saved text is stable, even where the first text had its
    // lines in an unusual order.
    ASSERT_EQ(Paths().LoadText(saved), 0);
    EXPECT_EQ(Paths().SaveText(), saved);
  }
}

TEST_F(UserPathsTest, AGroupIndexPastTheListIsIgnored) {
  datakit::UserPathsFile file;
  file.groups = {{a_->Id()}};
  datakit::UserPathsFile::Path path;
  path.points = {Point{0.0f, 0.0f}, Point{100.0f, 0.0f}};
  // The list holds one group, so index 5 is past its end, and 0xFFFFFFFF would turn into -1 if it
  // were read as signed. The path survives without groups, and the one real group is not kept
  // because no valid index names it.
  path.groups = {5};
  path.rgroups = {0xFFFFFFFFu};
  file.paths = {path};
  ASSERT_EQ(Paths().LoadText(datakit::UserPathsText(file)), 0);
  ASSERT_EQ(Paths().paths.size(), 1u);
  EXPECT_TRUE(Paths().paths[0]->forwardGroups.empty());
  EXPECT_EQ(Paths().groups.GetCount(), 0);
}

TEST_F(UserPathsTest, PathsOfFewerThanTwoPointsAndGroupsWithoutUnitsAreNotKept) {
  datakit::UserPathsFile file;
  file.groups = {{0x0ABCDEFu, 0x0ABCDF0u}, {}};  // no such entities; an empty group
  // The three paths have zero, one and two points, and two is the least that is kept. The second
  // also names a group, which must not be assigned through a path that is dropped.
  datakit::UserPathsFile::Path none, one, two;
  one.points = {Point{0.0f, 0.0f}};
  one.groups = {0};
  two.points = {Point{0.0f, 0.0f}, Point{10.0f, 0.0f}};
  two.groups = {0, 1};
  file.paths = {none, one, two};
  ASSERT_EQ(Paths().LoadText(datakit::UserPathsText(file)), 0);
  ASSERT_EQ(Paths().paths.size(), 1u);
  // The group whose units are all gone is not assigned: the path stays without groups.
  EXPECT_TRUE(Paths().paths[0]->forwardGroups.empty());
  EXPECT_EQ(Paths().groups.GetCount(), 0);
  // Nothing was assigned, so no message may appear either.
  EXPECT_TRUE(ControlCalls().empty());
}

TEST_F(UserPathsTest, AnEmptyGroupListWritesItsBlockAlone) {
  StraightPath();
  const std::string text = Paths().SaveText();
  // The 19 characters are the opening line and the closing brace, which shows that nothing is
  // written between them.
  EXPECT_EQ(text.substr(0, 19), "path_group_list {\n}");
  EXPECT_NE(text.find("\tpath {\n\t\tpoint 0.0000 0.0000 24.0000 0x0 0xffffffff;\n"), std::string::npos);
  // A path without groups still writes both keywords, each with its semicolon and no index.
  EXPECT_NE(text.find("\t\tgroups;\n\t\trgroups;\n\t}\n}\n\n"), std::string::npos);
}

// The route starts at the point after the nearest one in the direction of travel, and ends at the
// last point, or at the first when travelling backward. If the nearest point is already that end,
// the end alone is the route.
TEST_F(UserPathsTest, AGroupTravelsFromThePathPointNearestToItsCentre) {
  UserPath* path = StraightPath();
  struct Case {
    Entity* unit;
    bool reverse;
    std::vector<GroupRoutePoint> route;
  };
  // At 150 this unit is nearest to the middle point at 160. Forward it skips that point and goes
  // to 320, backward to 0, so it never turns back to a point it stands beside.
  Entity* middle = Spawn("tank", 0, 150, 5);
  const Case cases[] = {
      {a_, false, {Grid(320, 0)}},  // nearest the last point: just the last point
      {c_, true, {Grid(0, 0)}},     // nearest the first point, backward: just the first
      {middle, false, {Grid(320, 0)}},
      {middle, true, {Grid(0, 0)}},
      {c_, false, {Grid(160, 0), Grid(320, 0)}},
      {a_, true, {Grid(160, 0), Grid(0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit->Id());
    // The record is emptied for each case because the messages are compared as a whole.
    ControlCalls().clear();
    // The last argument asks for the messages; assignments made with false leave none.
    AssignUserPath(Units({c.unit}), path, c.reverse, nullptr, nullptr, true);
    const auto& groups = c.reverse ? path->reverseGroups : path->forwardGroups;
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.back()->givenPoints(), c.route);
    EXPECT_EQ(groups.back()->type(), kGroupOrderMove);
    // Backward travel is announced first, and the message on how much of the path could be planned
    // follows it.
    const std::vector<std::string> messages =
        c.reverse ? std::vector<std::string>{"message reverse", "message full"} : std::vector<std::string>{"message full"};
    EXPECT_EQ(ControlCalls(), messages);
  }
  // Each unit travels with one order only; the orders it left behind are gone.
  EXPECT_EQ(Paths().groups.GetCount(), 3);
}

TEST_F(UserPathsTest, TheEndOfThePathGivesTheOrdersCommand) {
  UserPath* path = StraightPath();
  // The kind of the last point picks the order type: an entity point makes an enter order that
  // carries the point's target, and an unload point makes an unload order at its position.
  path->points.back().flags = kPathEntityPoint;
  path->points.back().target = 0x7;
  AssignUserPath(Units({c_}), path, false, nullptr, nullptr, false);
  const GroupOrder& enter = *path->forwardGroups.back();
  EXPECT_EQ(enter.type(), kGroupOrderEnter);
  EXPECT_EQ(enter.target(), 0x7u);
  path->points.back().flags = kPathUnloadPoint;
  // The fraction shows how the target is stored: 321.75 is cut to 321, not rounded to 322.
  path->points.back().x = 321.75f;
  AssignUserPath(Units({c_}), path, false, nullptr, nullptr, false);
  // Sending c_ again has dropped its earlier order, so the reference named enter must not be read
  // from here on.
  const GroupOrder& unload = *path->forwardGroups.back();
  EXPECT_EQ(unload.type(), kGroupOrderUnload);
  EXPECT_EQ(unload.targetX(), 321);
  EXPECT_EQ(unload.targetZ(), 0);
}

TEST_F(UserPathsTest, AnEmptyListOrAPathOfOnePointAssignsNothing) {
  UserPath* path = StraightPath();
  AssignUserPath(Units({}), path, false, nullptr, nullptr, true);
  // Cutting the path to one point leaves the unit list valid, so this second call tests the path's
  // length alone.
  path->points.resize(1);
  AssignUserPath(Units({a_}), path, false, nullptr, nullptr, true);
  EXPECT_TRUE(path->forwardGroups.empty());
  EXPECT_EQ(Paths().groups.GetCount(), 0);
  EXPECT_TRUE(ControlCalls().empty());
}

TEST_F(UserPathsTest, APathOfOnePointIsDiscardedWhenDrawingEndsTwoPointsMakeAPath) {
  Paths().mode = kPathToolIdle;
  GetFrameState().SetKey(kKeyLeftShift, true);
  Mouse(10.0f, 20.0f);
  EXPECT_FALSE(UserPathClick(0, false));  // Shift and a release: a new path with its first point
  GetFrameState().SetKey(kKeyLeftShift, false);
  EXPECT_EQ(Paths().mode, kPathDrawing);
  ASSERT_TRUE(Paths().drawing);
  // Releasing button 1 ends the drawing. The path has one point so far and is thrown away, and the
  // tool goes back to idle.
  EXPECT_FALSE(UserPathClick(1, false));
  EXPECT_TRUE(Paths().paths.empty());
  EXPECT_FALSE(Paths().drawing);
  EXPECT_EQ(Paths().mode, kPathToolIdle);

  GetFrameState().SetKey(kKeyLeftShift, true);
  UserPathClick(0, false);
  // Shift is needed only to begin a path. While drawing, a plain release of button 0 adds the next
  // point.
  GetFrameState().SetKey(kKeyLeftShift, false);
  Mouse(110.0f, 20.0f);
  UserPathClick(0, false);
  UserPathClick(1, false);
  ASSERT_EQ(Paths().paths.size(), 1u);
  ASSERT_EQ(Paths().paths[0]->points.size(), 2u);
  EXPECT_FLOAT_EQ(Paths().paths[0]->points[1].x, 110.0f);
  EXPECT_EQ(Paths().paths[0]->points[1].target, kNoEntity);
}

TEST_F(UserPathsTest, APointBesideASegmentHoversThePathWithinTwelveUnits) {
  StraightPath();
  Paths().mode = kPathToolIdle;
  // The ray goes up into the sky: no point's sphere is met.
  const Vector3 origin{0.0f, 500.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  struct Case {
    float x, z;
    bool hovered;
  };
  // The distance counts only beside a segment. 325,5 is about 7 units from the end point at 320,0,
  // but it lies past the end of the line, so it does not hover; -5,-5 is the same case at the
  // start.
  for (const Case& c : {Case{80.0f, 11.9f, true}, Case{80.0f, 12.1f, false}, Case{325.0f, 5.0f, false},
                        Case{-5.0f, -5.0f, false}}) {
    Mouse(c.x, c.z);
    UserPathHover(origin, up);
    EXPECT_EQ(Paths().hover.path != nullptr, c.hovered) << c.x << " " << c.z;
    EXPECT_EQ(Paths().hover.point, -1);
  }
  // A ray through a point's sphere (half its radius) hovers that point.
  UserPathHover({160.0f, 500.0f, 11.0f}, {0.0f, -1.0f, 0.0f});
  // The default radius is 24, so the sphere reaches 12 units. A ray straight down at z = 11 meets
  // it and one at z = 13 passes it by.
  EXPECT_EQ(Paths().hover.point, 1);
  UserPathHover({160.0f, 500.0f, 13.0f}, {0.0f, -1.0f, 0.0f});
  EXPECT_NE(Paths().hover.point, 1);
  // The same ray that met point 1 above is cast again, so the empty hover comes from the tool
  // being off.
  Paths().mode = kPathToolOff;
  UserPathHover({160.0f, 500.0f, 11.0f}, {0.0f, -1.0f, 0.0f});
  EXPECT_EQ(Paths().hover.path, nullptr);
}

TEST_F(UserPathsTest, TheFirstPointDraggedOntoAHarbourNamesItAndFollowsTheMouseOffIt) {
  UserPath* path = StraightPath();
  Entity* harbour = Spawn("harbour", 0, -200, 64);
  Paths().mode = kPathPointGrabbed;
  // The grabbed point is named by its path and its index, here the first point.
  Paths().grabbed = {path, 0};
  GetGameState().hoverEntities[1] = harbour;
  // The harbour under the pointer wins over the terrain position: the point jumps to the harbour's
  // place and takes its id as target.
  UserPathHover({0, 0, 0}, {0, 1, 0});
  UserPathPoint& p = path->points[0];
  EXPECT_EQ(p.target, harbour->Id());
  EXPECT_EQ(p.kind(), kPathEntityPoint);
  EXPECT_FLOAT_EQ(p.x, -200.0f);
  EXPECT_FLOAT_EQ(p.radius, 12.0f);  // the larger footprint size 8, times 1.5
  GetGameState().hoverEntities[1] = nullptr;
  Mouse(-150.0f, 30.0f);
  UserPathHover({0, 0, 0}, {0, 1, 0});
  // Leaving the harbour must undo everything it set: the target, the kind and the radius, which
  // returns to the default 24. Otherwise a ground point would still carry an entity.
  EXPECT_EQ(p.target, kNoEntity);
  EXPECT_EQ(p.kind(), kPathGroundPoint);
  EXPECT_FLOAT_EQ(p.x, -150.0f);
  EXPECT_FLOAT_EQ(p.radius, 24.0f);
}

TEST_F(UserPathsTest, ReleasingAGrabbedPointSendsThePathsGroupsAgain) {
  UserPath* path = StraightPath();
  // Both setup assignments are silent, so the messages counted at the end belong to the release.
  AssignUserPath(Units({a_, b_}), path, false, nullptr, nullptr, false);
  AssignUserPath(Units({c_}), path, true, nullptr, nullptr, false);
  const GroupOrder* before = path->forwardGroups[0].get();
  Paths().mode = kPathToolIdle;
  Paths().hover = {path, 1};
  At(1.0f);
  // The press grabs the hovered point and the release lets it go. Only the release sends the
  // groups again, because the path has its final shape then.
  ASSERT_TRUE(UserPathClick(0, true));
  EXPECT_EQ(Paths().mode, kPathPointGrabbed);
  ASSERT_TRUE(UserPathClick(0, false));
  EXPECT_EQ(Paths().mode, kPathToolIdle);
  ASSERT_EQ(path->forwardGroups.size(), 1u);
  ASSERT_EQ(path->reverseGroups.size(), 1u);
  EXPECT_NE(path->forwardGroups[0].get(), before);
  EXPECT_TRUE(path->forwardGroups[0]->IsUnitDone(a_));
  EXPECT_TRUE(path->forwardGroups[0]->IsUnitDone(b_));
  // Two groups, not four: the new orders replace the old ones in the list.
  EXPECT_EQ(Paths().groups.GetCount(), 2);
  // One "full" for each of the two groups, and one "reverse" for the group travelling backward.
  EXPECT_EQ(Count("message full"), 2u);
  EXPECT_EQ(Count("message reverse"), 1u);
}

TEST_F(UserPathsTest, AClickOnAHoveredPathSendsTheSelectionCtrlBackward) {
  UserPath* path = StraightPath();
  Paths().mode = kPathToolIdle;
  // A point index of -1 means the path itself is hovered, between its points. The click then sends
  // units instead of grabbing a point.
  Paths().hover = {path, -1};
  SelectOnly(a_);
  GetFrameState().SetKey(kKeyLeftCtrl, true);
  EXPECT_TRUE(UserPathClick(0, false));
  ASSERT_EQ(path->reverseGroups.size(), 1u);
  EXPECT_TRUE(path->reverseGroups[0]->IsUnitDone(a_));
  // The unit heading the selection was taken off it.
  EXPECT_EQ(GetGameState().selectionHead, nullptr);
}

// Entity, unload and return flags belong to the two ends of a path. The first and last points keep
// theirs here, while the points between lose them and become plain ground points. The value 3 on a
// middle point comes out as 1.
TEST_F(UserPathsTest, PointKindsAreNormalisedAlongThePath) {
  UserPath path;
  path.points.resize(5);
  path.points[0].flags = kPathEntityPoint | kPathReturnFlag;
  path.points[1].flags = kPathEntityPoint | kPathReturnFlag;
  path.points[2].flags = kPathUnloadPoint;
  path.points[3].flags = 3;
  path.points[4].flags = kPathUnloadPoint | kPathReturnFlag;
  path.NormalizePointKinds();
  EXPECT_EQ(path.points[0].flags, kPathEntityPoint | kPathReturnFlag);
  EXPECT_EQ(path.points[1].flags, 0u);
  EXPECT_EQ(path.points[2].flags, 0u);
  EXPECT_EQ(path.points[3].flags, 1u);
  EXPECT_EQ(path.points[4].flags, kPathUnloadPoint | kPathReturnFlag);
}

TEST_F(UserPathsTest, TheActionMenuOpensAtThePointerAndItsCommandsEditThePath) {
  UserPath* path = StraightPath();
  path->points[0].target = 0x5;
  path->points[0].flags = kPathEntityPoint;
  // The menu takes its path and point from the hover at the moment it opens.
  Paths().hover = {path, 0};
  OpenPathPointMenu();
  EXPECT_TRUE(Called("move 5 325 252"));  // 400 - 128 / 2 - 11, 300 - 96 / 2
  EXPECT_TRUE(Called("icon icons1 0x20000bd 0 1"));
  EXPECT_TRUE(Called("icon icons1 0x20000be 1 1"));
  EXPECT_TRUE(Called("icon icons4 0x20000c2 0 0 pressed"));
  EXPECT_TRUE(Called("icon icons1 0x20000c4 1 0"));
  EXPECT_FALSE(Called("icon icons1 0x20000c3 1 0"));  // unloading only at the last point
  EXPECT_TRUE(Called("icon icons1 0x20000bf 0 2"));
  EXPECT_TRUE(Called("icon icons1 0x20000c0 1 2"));
  RunPathMenuCommand(kPathMenuInsertBefore);  // the first point: extended away from the second
  ASSERT_EQ(path->points.size(), 4u);
  // There is no point before the first, so the path is extended by half of its first leg in the
  // opposite direction: 0 - 160 / 2 = -80.
  EXPECT_FLOAT_EQ(path->points[0].x, -80.0f);
  EXPECT_EQ(path->points[1].kind(), kPathGroundPoint);  // no longer first
  // Running a command closes the menu and forgets its path, so each further command has to set the
  // hover and open the menu again.
  EXPECT_EQ(Paths().menu.path, nullptr);
  EXPECT_FALSE(ui_.IsHudWindowOpen(HudWindow::kPathPointMenu));

  Paths().hover = {path, 3};
  OpenPathPointMenu();
  RunPathMenuCommand(kPathMenuToggleUnload);
  // The toggle sets the return flag together with the unload kind.
  EXPECT_EQ(path->points[3].flags, kPathUnloadPoint | kPathReturnFlag);
  Paths().hover = {path, 3};
  OpenPathPointMenu();
  RunPathMenuCommand(kPathMenuInsertAfter);
  // The points are now -80, 0, 160 and 320. Inserting after the last one extends the path by half
  // of its last leg: 320 + 160 / 2 = 400.
  EXPECT_FLOAT_EQ(path->points[4].x, 400.0f);

  // Removing a point of a two-point path removes the path.
  path->points.resize(2);
  Paths().hover = {path, 1};
  OpenPathPointMenu();
  RunPathMenuCommand(kPathMenuRemovePoint);
  // One point would be left, which is no path, so the whole path goes. The local pointer is
  // invalid from here, and the hover has to be cleared for the same reason.
  EXPECT_TRUE(Paths().paths.empty());
  EXPECT_EQ(Paths().hover.path, nullptr);
}

TEST_F(UserPathsTest, ClosestPointOnASegment) {
  Vector3 out;
  // The result is the position along the segment as a share of its length: 4 of 10 gives 0.4. It
  // is not limited to the range 0 to 1, so 15 of 10 gives 1.5 and a caller can tell that the
  // nearest place lies past the end.
  EXPECT_FLOAT_EQ(ClosestPointOnSegment({0, 0, 0}, {10, 0, 0}, {4, 3, 0}, out), 0.4f);
  EXPECT_FLOAT_EQ(out.x, 4.0f);
  EXPECT_FLOAT_EQ(ClosestPointOnSegment({0, 0, 0}, {10, 0, 0}, {15, 0, 0}, out), 1.5f);
  // A segment of no length answers its start.
  EXPECT_FLOAT_EQ(ClosestPointOnSegment({2, 0, 2}, {2, 0, 2}, {5, 5, 5}, out), 0.0f);
  EXPECT_FLOAT_EQ(out.z, 2.0f);
  EXPECT_TRUE(IsLandingBuilding(64));
  EXPECT_TRUE(IsLandingBuilding(65));
  EXPECT_FALSE(IsLandingBuilding(53));
}

}  // namespace
}  // namespace kvz::test
