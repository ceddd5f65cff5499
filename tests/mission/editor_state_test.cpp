// The goal list and its file, the editor state's mode names, brush table, state.bin and reset.
#include "mission/editor_state.h"

#include <gtest/gtest.h>

#include <bit>

#include "datakit/mission_writer.h"
#include "mission/goal_list.h"
#include "mission/mission_fixture.h"

namespace kvz {
namespace {

class GoalsTest : public test::MissionTest {
 protected:
  // Refers to the one global list. The tests expect it to be empty when they begin, as their first
  // Add has to return index 0.
  GoalList& goals_ = GetGoalList();
};

TEST_F(GoalsTest, TheListAddsGetsAndMarksGoals) {
  EXPECT_TRUE(goals_.AllDone());  // a mission without goals is won by its first goal_reached
  EXPECT_EQ(goals_.Add("g_find"), 0);
  EXPECT_EQ(goals_.Add("g_find"), 1);  // the same name twice makes two goals
  // A null name still takes an index, since goals are addressed by position.
  EXPECT_EQ(goals_.Add(nullptr), 2);
  EXPECT_FALSE(goals_.Get(2)->name.has_value());
  EXPECT_EQ(goals_.Get(3), nullptr);
  EXPECT_EQ(goals_.Get(-1), nullptr);
  // Indices outside the list are ignored; the check that follows shows that no goal was marked.
  goals_.SetDone(-1, 1);
  goals_.SetDone(3, 1);
  EXPECT_FALSE(goals_.AllDone());
  // Only the low byte is kept: 0x101 & 0xFF is 1, so the goal counts as done.
  goals_.SetDone(0, 0x101);  // the low 8 bits
  goals_.SetDone(1, 1);
  goals_.SetDone(2, 1);
  EXPECT_EQ(goals_.Get(0)->done, 1);
  EXPECT_TRUE(goals_.AllDone());
  goals_.Clear();
  EXPECT_EQ(goals_.Get(0), nullptr);
  EXPECT_EQ(goals_.Add("again"), 0);
}

TEST_F(GoalsTest, GoalsDefHasEveryGoalAndNoLineEndAfterTheBrace) {
  goals_.Add("g1");
  goals_.SetDone(goals_.Add("g2"), 1);
  ASSERT_EQ(GetEditorState().SaveGoals("save\\work"), 0);
  // The text is compared byte for byte, with the tabs and without a newline after the closing
  // brace. The number after each name is the done flag.
  EXPECT_EQ(Read("save\\work\\goals.def"), "resource {\n\tadd_goal \"g1\" 0;\n\tadd_goal \"g2\" 1;\n}");
  goals_.Clear();
  ASSERT_EQ(GetEditorState().SaveGoals("save\\work"), 0);
  EXPECT_EQ(Read("save\\work\\goals.def"), "resource {\n}");
}

// A goal without a name keeps its place, so the goals after it keep their indices.
TEST_F(GoalsTest, AGoalWithoutANameKeepsItsPlaceThroughASave) {
  goals_.Add("g1");
  goals_.Add(nullptr);
  goals_.SetDone(goals_.Add("g3"), 1);
  ASSERT_EQ(GetEditorState().SaveGoals("save\\work"), 0);
  EXPECT_EQ(Read("save\\work\\goals.def"), "resource {\n\tadd_goal \"g1\" 0;\n\tadd_goal \"\" 0;\n\tadd_goal \"g3\" 1;\n}");
  goals_.Clear();
  // The save just written in save\work is what gets read, so the mission folder needs no goals
  // file here. The middle goal comes back as one without a name, and g3 is still at index 2.
  LoadGoals("data\\scenarios\\m\\m", nullptr);
  ASSERT_EQ(goals_.Count(), 3);
  EXPECT_FALSE(goals_.Get(1)->name.has_value());
  EXPECT_EQ(goals_.Get(2)->name, std::optional<std::string>("g3"));
  EXPECT_EQ(goals_.Get(2)->done, 1);
}

TEST_F(GoalsTest, GoalsAreReadFromSaveWorkFirstThenTheMissionAndFromANamedFile) {
  datakit::GoalsFile mission;
  mission.goals = {{"m1", false}, {"m2", true}};
  Write("data\\scenarios\\m\\m\\goals.def", datakit::GoalsFileText(mission));
  LoadGoals("data\\scenarios\\m\\m", nullptr);
  ASSERT_EQ(goals_.Count(), 2);
  EXPECT_EQ(goals_.Get(1)->done, 1);

  datakit::GoalsFile work;
  work.goals = {{"w1", true}};
  Write("save\\work\\goals.def", datakit::GoalsFileText(work));
  LoadGoals("data\\scenarios\\m\\m", nullptr);
  // Loading replaces the list: one goal remains, not the mission's two with one added.
  ASSERT_EQ(goals_.Count(), 1);
  EXPECT_EQ(goals_.Get(0)->name, std::optional<std::string>("w1"));

  datakit::GoalsFile second;
  second.goals = {{"s1", false}, {"s2", false}, {"s3", false}};
  Write("data\\scenarios\\m\\m\\goals2.def", datakit::GoalsFileText(second));
  LoadGoals("data\\scenarios\\m\\m", "goals2.def");
  EXPECT_EQ(goals_.Count(), 3);
  // The path leads back to the goals2.def that loaded a moment ago, so only the refusal of the
  // name can explain the empty list. A refused load also drops the goals held before.
  LoadGoals("data\\scenarios\\m\\m", "..\\m\\goals2.def");
  EXPECT_EQ(goals_.Count(), 0);
  EXPECT_NE(Logged().find("LoadGoals: goal file name \"..\\m\\goals2.def\" refused\n"), std::string::npos);
}

// ---------------------------------------------------------------- editor state

class EditorStateTest : public test::MissionTest {
 protected:
  // Both are globals shared with the code under test; setting the frame state here is what
  // SaveStateFile later sees.
  EditorState& editor_ = GetEditorState();
  FrameState& frame_ = GetFrameState();
};

TEST_F(EditorStateTest, ModeNamesByIndex) {
  const struct {
    int32_t index;
    const char* name;
  } cases[] = {{0, "Editor active"},         {3, "Terrain (Alpha Tex.)"}, {38, "Camera Foward"},
               {68, "DisplayText Box"},       {85, "Sunny"},               {93, "Play sound"},
               {108, "Left Down + Shift"},   {109, ""},                   {-1, ""}};
  // Indices just past either end, 109 and -1, give an empty name and not a null pointer.
  for (const auto& c : cases) EXPECT_STREQ(EditorState::ModeName(c.index), c.name) << c.index;
  editor_.modeIndex = 57;
  EXPECT_STREQ(editor_.GetModeName(), "Play sound");
  // Reset puts the mode index back to the entry named "Editor active".
  editor_.Reset();
  EXPECT_STREQ(editor_.GetModeName(), "Editor active");
}

TEST_F(EditorStateTest, TheBrushTableFallsFromTheStrengthAtTheCentre) {
  const std::vector<uint8_t>& t = editor_.BrushTable();
  ASSERT_EQ(t.size(), 121u);
  EXPECT_EQ(editor_.BrushName(), "Default - 11x11");
  // Cells are stored row by row, 11 to a row, so the centre at row 5, column 5 is element 60.
  auto at = [&](int row, int column) { return t[static_cast<size_t>(row * 11 + column)]; };
  // The expected numbers agree with 3 x (6 - distance) / 6 rounded: distance 1 gives 2.5 and so 3,
  // distance 5 gives 0.5 and so 1. A corner is about 7.07 away and gets 0.
  EXPECT_EQ(at(5, 5), 3);
  EXPECT_EQ(at(5, 6), 3);  // distance 1
  EXPECT_EQ(at(5, 7), 2);  // distance 2
  EXPECT_EQ(at(5, 9), 1);  // distance 4
  EXPECT_EQ(at(0, 5), 1);  // distance 5
  EXPECT_EQ(at(0, 0), 0);  // the corners lie beyond 6
  EXPECT_EQ(at(10, 10), 0);
  EXPECT_EQ(editor_.BrushSetName(0), "Iron Set");
  EXPECT_EQ(editor_.BrushSetEntry(1, 3, 3), "aldinium_0015");
  EditorState other;
  // Size 4 makes 16 cells, and a strength of 0 leaves all of them at 0.
  other.BuildBrushTable(4, 0);
  EXPECT_EQ(other.BrushTable(), std::vector<uint8_t>(16, 0));
}

TEST_F(EditorStateTest, StateBinHoldsTheCameraAndReadsBackExactly) {
  // The braces hold x, y, z, yaw and pitch; the height follows as a separate argument.
  frame_.RestoreCamera({123.25f, 61.75f, -4000.5f, 0.3f, -0.7f}, 17.125f);
  editor_.halfDay = 6000.0f;
  ASSERT_EQ(editor_.SaveStateFile("save\\work"), 0);
  const std::string bytes = Read("save\\work\\state.bin");
  ASSERT_EQ(bytes.size(), 32u);
  auto field = [&](size_t i) {
    uint32_t v = 0;
    // Puts the value together from the highest byte down, which reads the file as little-endian
    // whatever the machine's own byte order.
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<uint8_t>(bytes[4 * i + static_cast<size_t>(b)]);
    return v;
  };
  // Bit patterns are compared rather than floats, so rounding on the way to the file would be
  // noticed. The eight fields are x, y, z, pitch, yaw, a zero, the half day and the height.
  EXPECT_EQ(field(0), std::bit_cast<uint32_t>(123.25f));
  EXPECT_EQ(field(2), std::bit_cast<uint32_t>(-4000.5f));
  EXPECT_EQ(field(3), std::bit_cast<uint32_t>(-0.7f));  // pitch before yaw
  EXPECT_EQ(field(4), std::bit_cast<uint32_t>(0.3f));
  EXPECT_EQ(field(5), 0u);
  EXPECT_EQ(field(6), std::bit_cast<uint32_t>(6000.0f));
  EXPECT_EQ(field(7), std::bit_cast<uint32_t>(17.125f));

  // Overwrites the saved values, so those checked below can only have come from the file.
  frame_.RestoreCamera({0, 0, 0, 0, 0}, 1.0f);
  editor_.halfDay = 0.0f;
  ASSERT_EQ(editor_.LoadStateFile("data\\scenarios\\m\\m", "save\\slot"), 0);
  EXPECT_EQ(frame_.CameraX(), 123.25f);
  EXPECT_EQ(frame_.CameraY(), 61.75f);
  EXPECT_EQ(frame_.CameraZ(), -4000.5f);
  EXPECT_EQ(frame_.yaw, 0.3f);
  EXPECT_EQ(frame_.pitch, -0.7f);
  EXPECT_EQ(frame_.GetCameraHeight(), 17.125f);
  EXPECT_EQ(editor_.halfDay, 6000.0f);
}

TEST_F(EditorStateTest, StateBinIsReadFromSaveWorkThenTheMapThenTheStateFolder) {
  auto file = [](float x) {
    StateFile s;
    s.cameraX = x;
    return s.Encode();
  };
  // Files are added from the lowest priority to the highest. Each new one has to win over those
  // already there, and the value of cameraX tells which was read.
  Write("save\\slot\\state.bin", file(3.0f));
  ASSERT_EQ(editor_.LoadStateFile("data\\scenarios\\m\\m", "save\\slot"), 0);
  EXPECT_EQ(frame_.CameraX(), 3.0f);
  Write("data\\scenarios\\m\\m\\state.bin", file(2.0f));
  ASSERT_EQ(editor_.LoadStateFile("data\\scenarios\\m\\m", "save\\slot"), 0);
  EXPECT_EQ(frame_.CameraX(), 2.0f);
  Write("save\\work\\state.bin", file(1.0f));
  ASSERT_EQ(editor_.LoadStateFile("data\\scenarios\\m\\m", "save\\slot"), 0);
  EXPECT_EQ(frame_.CameraX(), 1.0f);
  // Without any, the camera stays as the mission set it.
  EXPECT_EQ(editor_.LoadStateFile("data\\scenarios\\x\\x", "save\\none"), 0);  // save\work's still there
  // With the file in save\work gone and both other folders without one, the load returns -1 and
  // the camera keeps the last value loaded.
  std::remove((log_.dir().path() + "/save/work/state.bin").c_str());
  EXPECT_EQ(editor_.LoadStateFile("data\\scenarios\\x\\x", "save\\none"), -1);
  EXPECT_EQ(frame_.CameraX(), 1.0f);
}

TEST_F(EditorStateTest, AStateBinOtherThan32BytesOfNumbersChangesNothing) {
  StateFile good;
  good.cameraX = 5.0f;
  std::string nan = good.Encode();
  // The fields are little-endian, so bytes 3 and 2 are the top of cameraX: 5.0f, 0x40A00000, turns
  // into 0x7FC00000, a quiet NaN, with the length still right.
  nan[3] = static_cast<char>(0x7f);
  nan[2] = static_cast<char>(0xc0);  // cameraX becomes a NaN
  const std::string cases[] = {good.Encode().substr(0, 20), good.Encode() + "x", nan, ""};
  for (const std::string& bytes : cases) {
    // Set again for each case, so values changed by one refused file could not hide behind the
    // next. The whole file is checked before anything is applied, as the unchanged yaw and half
    // day show.
    frame_.RestoreCamera({9.0f, 0, 0, 0.5f, 0}, 1.0f);
    editor_.halfDay = 42.0f;
    Write("save\\work\\state.bin", bytes);
    EXPECT_EQ(editor_.LoadStateFile("data\\scenarios\\m\\m", "save\\slot"), -1) << bytes.size();
    EXPECT_EQ(frame_.CameraX(), 9.0f);
    EXPECT_EQ(frame_.yaw, 0.5f);
    EXPECT_EQ(editor_.halfDay, 42.0f);
  }
  EXPECT_NE(Logged().find("EditorState::LoadStateFile: save\\work\\state.bin refused: not 32 bytes of finite camera "
                          "values\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kvz
