// kvz-combat: the arc tables, hit weights, directions and sides it prints, and an attack payload
// decoded, written back and refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "entities/attack_payload.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz::test {
namespace {

// Runs kvz-combat and compares its exit status and printed text with fixed expectations. Plain
// numbers go in as arguments, while payloads are encoded with EncodeAttackPayload, written to a
// temporary folder and handed over by path. Status 0 means the request was answered, 1 that a
// payload was refused or its file absent, and 2 that the arguments could not be used.
TEST(KvzCombatTest, Tables) {
  const ToolRun run = RunTool("kvz-combat", "tables");
  EXPECT_EQ(run.exitCode, 0);
  // The whole text is compared, so row order, spacing and the last newline count too. A cost is
  // the shorter way round a ring of eight: from 1 to 6 it is min(5, 8 - 5) = 3, the seventh number
  // of row 1.
  EXPECT_EQ(run.out,
            "arc 0: 1 3 7 f f f d 9\n"
            "arc 1: 3 2 6 e f f f b\n"
            "arc 2: 7 6 4 c d f f f\n"
            "arc 3: f e c 8 9 b f f\n"
            "arc 4: f f d 9 1 3 7 f\n"
            "arc 5: f f f b 3 2 6 e\n"
            "arc 6: d f f f 7 6 4 c\n"
            "arc 7: d b f f f e c 8\n"
            "cost 0: 0 1 2 3 4 3 2 1\n"
            "cost 1: 1 0 1 2 3 4 3 2\n"
            "cost 2: 2 1 0 1 2 3 4 3\n"
            "cost 3: 3 2 1 0 1 2 3 4\n"
            "cost 4: 4 3 2 1 0 1 2 3\n"
            "cost 5: 3 4 3 2 1 0 1 2\n"
            "cost 6: 2 3 4 3 2 1 0 1\n"
            "cost 7: 1 2 3 4 3 2 1 0\n");
}

TEST(KvzCombatTest, WeightsDirectionsAndSides) {
  ToolRun run = RunTool("kvz-combat", "weight -100 0 10 15 -30");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "weight -100 4\nweight 0 32\nweight 10 60\nweight 15 74\nweight -30 4\n");
  // These results fit eight directions centred on multiples of pi/4: 6.2 is 7.89 steps and wraps
  // round to 0, 3.0 is 3.82 steps and gives 4. The value 0.39269908 is pi/8, the border between 0
  // and 1, and has to stay in 0.
  run = RunTool("kvz-combat", "direction 6.2 0.39269908 0.7853982 3.0");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "direction 6.2 0\ndirection 0.39269908 0\ndirection 0.7853982 1\ndirection 3.0 4\n");
  // 0.70710677 is the cosine of 45 degrees and still counts as side 0; nan has to end in the same
  // side as 0.
  run = RunTool("kvz-combat", "side -1 0.70710677 nan 0");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "side -1 2\nside 0.70710677 0\nside nan 1\nside 0 1\n");
  EXPECT_EQ(RunTool("kvz-combat", "weight 1.5").exitCode, 2);
  EXPECT_EQ(RunTool("kvz-combat", "side").exitCode, 2);
  EXPECT_EQ(RunTool("kvz-combat", "spin 1").exitCode, 2);
}

TEST(KvzCombatTest, PayloadDecodedAndWrittenBack) {
  TempDir dir;
  AttackPayload p;
  p.flightTime = 0.5f;
  p.startTime = 10.25f;
  p.attacker = 0x10000023u;
  p.attackKind = 3;
  p.impact[0] = -12.5f;
  p.impact[1] = 41.5f;
  p.impact[2] = 300.0f;
  p.fireDirection = 6;
  p.turnCostActionPoints = 2;
  p.turnCostEnergy = 2;
  p.shotId = 41;
  // Targets and damages are matched by index, and a damage of 0 still gets its line in the output.
  p.targets = {0x20000001u, 0x2000000Au};
  p.damages = {60, 0};
  const std::vector<uint8_t> bytes = EncodeAttackPayload(p);
  ASSERT_TRUE(datakit::WriteGameFile(dir.path(), "shot.bin", std::string(bytes.begin(), bytes.end())));
  const std::string in = dir.path() + "/shot.bin";
  const std::string out = dir.path() + "/again.bin";
  const ToolRun run = RunTool("kvz-combat", "payload " + in + " --resave " + out);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "flight 0.500000\n"
            "start 10.250000\n"
            "attacker 0x10000023\n"
            "kind 3\n"
            "impact -12.500000 41.500000 300.000000\n"
            "direction 6\n"
            "turn_ap 2\n"
            "turn_energy 2\n"
            "shot 41\n"
            "targets 2\n"
            "target 0x20000001 60\n"
            "target 0x2000000a 0\n");
  EXPECT_EQ(dir.Read("again.bin"), std::string(bytes.begin(), bytes.end()));
}

TEST(KvzCombatTest, ARefusedPayload) {
  TempDir dir;
  std::vector<uint8_t> bytes = EncodeAttackPayload(AttackPayload{});
  bytes[12] = 6;
  ASSERT_TRUE(datakit::WriteGameFile(dir.path(), "bad.bin", std::string(bytes.begin(), bytes.end())));
  const ToolRun run = RunTool("kvz-combat", "payload " + dir.path() + "/bad.bin --resave " + dir.path() + "/x.bin");
  EXPECT_EQ(run.exitCode, 1);
  // A search from the end that starts at 0 can match only at the front, so this is a starts-with
  // test that leaves the reason open.
  EXPECT_EQ(run.out.rfind("refused: ", 0), 0u);
  EXPECT_FALSE(dir.Exists("x.bin"));
  EXPECT_EQ(RunTool("kvz-combat", "payload " + dir.path() + "/absent.bin").exitCode, 1);
  // A flight time that is not a number.
  std::vector<uint8_t> nan = EncodeAttackPayload(AttackPayload{});
  const float notANumber = std::nanf("");
  // The flight time is the first four bytes of an encoded payload; the others keep their default
  // encoding.
  std::memcpy(nan.data(), &notANumber, 4);
  ASSERT_TRUE(datakit::WriteGameFile(dir.path(), "nan.bin", std::string(nan.begin(), nan.end())));
  const ToolRun refused = RunTool("kvz-combat", "payload " + dir.path() + "/nan.bin");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "refused: the flight time is not a finite number\n");
}

}  // namespace
}  // namespace kvz::test
