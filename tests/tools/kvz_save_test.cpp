// kvz-save in a game folder written by the data kit: the facts of a slot, and the check that
// LoadGame makes, accepting a whole slot and refusing a truncated object file, a short state.bin,
// a mission or scenario the game folder has not, and save\work itself.
#include <gtest/gtest.h>

#include <string>

#include "datakit/mission_writer.h"
#include "datakit/tubes_writer.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz {
namespace {

class KvzSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    datakit::SaveFolderFiles save;
    save.scenario = "Camp";
    save.mission = "m1";
    save.pool = 123.0f;
    save.state = datakit::SaveFolderFiles::State{10.0f, 20.5f, -30.0f, 0.25f, 1.5f, 6000.0f, 40.0f};
    datakit::ObjectFile objects;
    objects.objects = {{"tank", 0x00000001u, {datakit::PositionCmd(1, 2, 3)}},
                       {"tank", 0x00000002u, {datakit::PositionCmd(4, 5, 6)}}};
    save.objectFiles["north.p00"] = objects;
    save.objectFiles["no_isle.p01"] = datakit::ObjectFile{};
    datakit::TubeGraphFile graph;
    graph.nodes = {{4100, 4100}, {4103, 4100}, {4103, 4102}};
    graph.paths = {{0, 1, {{4100, 4100}, {4101, 4100}, {4102, 4100}, {4103, 4100}}}, {2, 1, {}}};
    save.extraFiles["eaipaths0"] = datakit::TubePathsFileBytes(graph);
    save.extraFiles["eaibldpl1"] = datakit::PlannedBuildingsFileBytes({{"BPowerPlant", 2, 300, -40}, {"BIronOreMine", 6, 10, 20}});
    graph.paths[0].to = 7;  // an index beyond the nodes
    save.extraFiles["eaipthpl1"] = datakit::TubePathsFileBytes(graph);
    ASSERT_TRUE(datakit::WriteSaveFolder(dir_.path(), "save\\save0001", save));
    // The game's scenario "Camp" with its mission "m1".
    dir_.Write("data/scenarios/Camp/m1/res", "resource {\n}\n");
  }
  test::ToolRun Run(const std::string& arguments) { return test::RunTool("kvz-save", arguments, dir_.path()); }

  test::TempDir dir_;
};

TEST_F(KvzSaveTest, InfoPrintsTheSlotsFacts) {
  const test::ToolRun run = Run("info 'save\\save0001'");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.rfind("generic \"Camp\" \"m1\" 123.000\nstate 10.000 20.500 -30.000 0.250 1.500 6000.000 40.000\n", 0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("file state.bin 32\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("file generic_data 19\n"), std::string::npos) << run.out;  // "Camp\nm1\n123.000000\n"
  EXPECT_NE(run.out.find("objects north.p00 2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("objects no_isle.p01 0\n"), std::string::npos) << run.out;
  // Sorted without regard to case: generic_data, no_isle.p01, north.p00, state.bin.
  const size_t a = run.out.find("file generic_data"), b = run.out.find("file no_isle.p01"),
               c = run.out.find("file north.p00"), d = run.out.find("file state.bin");
  EXPECT_TRUE(a < b && b < c && c < d) << run.out;
}

TEST_F(KvzSaveTest, InfoPrintsTheTubesNetFilesInFileOrder) {
  const test::ToolRun run = Run("info 'save\\save0001'");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const size_t at = run.out.find("eaibldpl 1 ");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(at),
            "eaibldpl 1 BPowerPlant 2 300 -40\n"
            "eaibldpl 1 BIronOreMine 6 10 20\n"
            "eaipaths 0 node 0 4100 4100\n"
            "eaipaths 0 node 1 4103 4100\n"
            "eaipaths 0 node 2 4103 4102\n"
            "eaipaths 0 path 0 0 1 4100,4100 4101,4100 4102,4100 4103,4100\n"
            "eaipaths 0 path 1 2 1\n"
            "eaipthpl1 refused: node index out of range\n");
}

TEST_F(KvzSaveTest, CheckAcceptsAWholeSlotAndRefusesABrokenOne) {
  EXPECT_EQ(Run("check 'save\\save0001'").out, "ok\n");
  EXPECT_EQ(Run("check 'save\\save0001'").exitCode, 0);

  struct Case {
    const char* file;
    std::string contents;
    std::string refusal;
    std::string generic = "Camp\nm1\n0.000000\n";
  };
  const Case cases[] = {
      {"save/save0002/state.bin", std::string(20, '\0'), "refused state.bin: "},
      {"save/save0003/north.p00", "object2 \"tank\" 0x00000001 {\n\tposition 1 2", "refused north.p00: "},
      // A slot whose mission or scenario the game has not: a load would unload the running game
      // for a mission that cannot start.
      {"save/save0004/TaiSave", "0 0 0 0", "refused generic_data: the mission m2 has no res file in data\\scenarios\\Camp\\m2\n",
       "Camp\nm2\n0.000000\n"},
      {"save/save0005/TaiSave", "0 0 0 0", "refused generic_data: the mission m1 has no res file in data\\scenarios\\m1\\m1\n",
       "\nm1\n0.000000\n"},
      {"save/save0006/scenario_pos", "state {\n\tscenario \"Elsewhere\";\n\tcur_command 0;\n\tstack;\n\texec 1;\n\tstrings;\n}",
       "refused scenario_pos: names no known scenario\n"},
  };
  for (const Case& c : cases) {
    dir_.Write(c.file, c.contents);
    const std::string slot = std::string(c.file).substr(0, 13);
    dir_.Write(slot + "/generic_data", c.generic);
    const test::ToolRun run = Run("check '" + slot + "'");
    EXPECT_EQ(run.exitCode, 1) << c.file;
    EXPECT_EQ(run.out.rfind(c.refusal, 0), 0u) << run.out;
  }
  const test::ToolRun work = Run("check 'save\\work'");
  EXPECT_EQ(work.exitCode, 1);
  EXPECT_EQ(work.out, "refused save\\work: it is the running game's own folder\n");
  EXPECT_EQ(Run("info").exitCode, 2);
}

}  // namespace
}  // namespace kvz
