// kvz-tubes route: a segment of another slope becomes its diagonal and straight runs, printed
// newest first; bad segments are refused.
#include <gtest/gtest.h>

#include <string>

#include "tools/tool_run.h"

namespace kvz::test {
namespace {

TEST(KvzTubesTest, RoutesIntoAnEmptyNet) {
  const ToolRun run = RunTool("kvz-tubes", "route 0,0,5,2");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "node 5,2\n"
            "node 0,0\n"
            "node 2,2\n"
            "run 5,2 4,2 3,2 2,2\n"
            "run 2,2 1,1 0,0\n");
  // A second segment on the first run adds nothing but the nodes at its ends.
  const ToolRun again = RunTool("kvz-tubes", "route 0,0,4,0 1,0,3,0");
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out,
            "node 1,0\n"
            "node 3,0\n"
            "node 0,0\n"
            "node 4,0\n"
            "run 4,0 3,0\n"
            "run 3,0 2,0 1,0\n"
            "run 1,0 0,0\n");
  EXPECT_EQ(RunTool("kvz-tubes", "route 0,0,5").exitCode, 2);
  EXPECT_EQ(RunTool("kvz-tubes", "route 0,0,9000,0").exitCode, 2);
  EXPECT_EQ(RunTool("kvz-tubes", "draw 0,0,1,1").exitCode, 2);
}

}  // namespace
}  // namespace kvz::test
