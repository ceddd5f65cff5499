// The move messages byte by byte: a path exported and imported again, the longest path cut to
// what one message holds, the answers and end reports of a move, and the messages a computer
// must refuse, which change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/frpath_codec.h"
#include "support/log_capture.h"
#include "units/fr_path.h"

namespace kvz::test {
namespace {

struct Step {
  uint32_t kind;
  uint32_t count;
  uint32_t direction;
  uint32_t value;
};

FRPath MakePath(const std::vector<Step>& steps, const std::vector<std::pair<uint16_t, uint16_t>>& entries,
                int32_t ap, int32_t energy) {
  FRPath path;
  path.Clear();
  for (size_t i = 0; i < steps.size(); ++i)
    path.steps[i] = FRPath::MakeStep(steps[i].kind, steps[i].count, steps[i].direction, steps[i].value);
  for (size_t i = 0; i < entries.size(); ++i) {
    path.SetActionPointsAt(static_cast<int>(i), entries[i].first);
    path.SetEnergyAt(static_cast<int>(i), entries[i].second);
  }
  path.SetStepCount(static_cast<uint32_t>(entries.size()));
  path.SetActionPointsTotal(ap);
  path.SetEnergyTotal(energy);
  return path;
}

// Two runs (2 cells north-east with the search's mask 0x1234, 1 cell south), the end, and the
// points after each of the three cells.
FRPath ThreeStepPath() {
  return MakePath({{1, 2, 1, 0x1234}, {1, 1, 6, 0}, {0, 0, 0, 0}}, {{90, 40}, {80, 35}, {70, 30}}, 70, 30);
}

// The move message of ThreeStepPath for unit 0x20000005 with argument -1: S = 3, N = 3.
const std::vector<uint8_t> kThreeStepMessage = {
    0x02, 0x00, 0x00, 0x00,  // type 2, not resent
    0x05, 0x00, 0x00, 0x20,  // EntityID
    0x03, 0x00, 0x00, 0x00,  // S = 3
    0x46, 0x00, 0x00, 0x00,  // action points total 70
    0x1E, 0x00, 0x00, 0x00,  // energy total 30
    0xFF, 0xFF, 0xFF, 0xFF,  // argument -1
    0x03, 0x00, 0x00, 0x00,  // N = 3
    // run, count 2, direction 1, value 0x1234
    0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
    // run, count 1, direction 6
    0x01, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // end
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // {90, 40}, {80, 35}, {70, 30}
    0x5A, 0x00, 0x28, 0x00, 0x50, 0x00, 0x23, 0x00, 0x46, 0x00, 0x1E, 0x00,
};

void ExpectSamePath(const FRPath& a, const FRPath& b, int steps) {
  for (int i = 0; i < steps; ++i) {
    EXPECT_EQ(a.GetKindAt(i), b.GetKindAt(i)) << "step " << i;
    EXPECT_EQ(a.GetCountAt(i), b.GetCountAt(i)) << "step " << i;
    EXPECT_EQ(a.GetDirectionAt(i), b.GetDirectionAt(i)) << "step " << i;
    EXPECT_EQ(a.GetValueAt(i), b.GetValueAt(i)) << "step " << i;
  }
  ASSERT_EQ(a.GetStepCount(), b.GetStepCount());
  for (uint32_t i = 0; i < a.GetStepCount(); ++i) {
    EXPECT_EQ(a.GetActionPointsAt(static_cast<int>(i)), b.GetActionPointsAt(static_cast<int>(i)));
    EXPECT_EQ(a.GetEnergyAt(static_cast<int>(i)), b.GetEnergyAt(static_cast<int>(i)));
  }
  EXPECT_EQ(a.GetActionPointsTotal(), b.GetActionPointsTotal());
  EXPECT_EQ(a.GetEnergyTotal(), b.GetEnergyTotal());
}

TEST(MoveCodecTest, APathOfThreeStepsAndThreeCellsIs76BytesAndComesBackTheSame) {
  LogCapture log;
  FRPath path = ThreeStepPath();
  const std::vector<uint8_t> message = ExportFRPath(path, 0x20000005u, -1);
  EXPECT_EQ(message, kThreeStepMessage);
  EXPECT_EQ(path.cursor, 0u);

  MoveMessage read;
  std::string reason;
  ASSERT_TRUE(ReadMoveMessage(message.data(), message.size(), read, reason)) << reason;
  EXPECT_EQ(read.unit, 0x20000005u);
  EXPECT_EQ(read.argument, -1);
  ExpectSamePath(*read.path, ThreeStepPath(), 3);
  EXPECT_EQ(read.path->GetKindAt(3), 0u);
  EXPECT_EQ(read.path->cursor, 0u);

  // The import logs where it reads, as it always has.
  const std::unique_ptr<FRPath> imported = ImportFRPath(message.data(), message.size());
  ASSERT_NE(imported, nullptr);
  ExpectSamePath(*imported, ThreeStepPath(), 3);
  const std::string text = log.Read("net.log");
  for (const char* line : {"\nImportFRPath : datapos == 64", "\nfrp->get_ap_ep_counter() == 3",
                           "\nap == 90,datapos = 66", "\nep == 40,datapos = 68", "\nep == 30,datapos = 76"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Entry i of the long paths: 1000 - i action points and 500 - i energy.
std::vector<std::pair<uint16_t, uint16_t>> LongEntries() {
  std::vector<std::pair<uint16_t, uint16_t>> entries;
  for (int i = 0; i < 200; ++i)
    entries.emplace_back(static_cast<uint16_t>(1000 - i), static_cast<uint16_t>(500 - i));
  return entries;
}

// 200 runs and no end, 200 entries: 28 + 12 x 200 + 4 x 200 = 3228 bytes as a whole. Cut to a message, the
// path keeps the steps and cells that fit, a run perhaps in part, and the totals of its last
// cell kept.
TEST(MoveCodecTest, TheLongestPathIsCutToWhatOneMessageHolds) {
  const struct {
    uint32_t firstCount;  // the first run's cells; every other run has 2
    size_t limit;
    size_t size;
    int end;               // the end's step
    uint32_t lastCount;    // the cells of the step before the end
    uint32_t cells;
  } cases[] = {
      // 28 + 12 x 64 + 4 x 125: 62 runs of 2, then 1 cell of the 63rd.
      {2, kMaxMoveMessage, 1296, 63, 1, 125},
      // 28 + 12 x 63 + 4 x 125: 3 + 61 x 2 cells, in the room a path has inside KVMSG_MovePath.
      {3, kMaxAttachedMoveMessage, 1284, 62, 2, 125},
      // The same path in a whole message: the next run does not fit even with one cell.
      {3, kMaxMoveMessage, 1284, 62, 2, 125},
  };
  for (const auto& c : cases) {
    std::vector<Step> steps(200, Step{1, 2, 0, 0});
    steps[0].count = c.firstCount;
    FRPath path = MakePath(steps, LongEntries(), 800, 300);
    LogCapture log;
    const std::vector<uint8_t> message = ExportFRPath(path, 0x10000001u, 0, c.limit);
    EXPECT_EQ(message.size(), c.size);
    EXPECT_EQ(path.GetKindAt(c.end), 0u);
    EXPECT_EQ(path.GetCountAt(c.end - 1), c.lastCount);
    EXPECT_EQ(path.PlayableStepCount(), c.end);
    EXPECT_EQ(path.GetStepCount(), c.cells);
    EXPECT_EQ(path.GetActionPointsTotal(), static_cast<int32_t>(1000 - (c.cells - 1)));
    EXPECT_EQ(path.GetEnergyTotal(), static_cast<int32_t>(500 - (c.cells - 1)));
    EXPECT_NE(log.Read("net.log").find("\nExportFRPath: the path of unit 10000001 is cut from 200 to "),
              std::string::npos);
    // What was sent is exactly the path kept.
    const std::unique_ptr<FRPath> imported = ImportFRPath(message.data(), message.size());
    ASSERT_NE(imported, nullptr);
    ExpectSamePath(*imported, path, c.end + 1);
  }
}

TEST(MoveCodecTest, AnEndThatIsNoCleanEndIsMadeOne) {
  // The walk stops at kind 9: that step becomes the end.
  FRPath path = MakePath({{1, 1, 0, 0}, {9, 3, 2, 7}}, {{5, 5}}, 5, 5);
  const std::vector<uint8_t> message = ExportFRPath(path, 1, 0);
  EXPECT_EQ(message.size(), MoveMessageSize(2, 1));
  EXPECT_EQ(path.steps[1], 0u);
  EXPECT_NE(ImportFRPath(message.data(), message.size()), nullptr);
  // Room for nothing but the header: no message.
  FRPath small = ThreeStepPath();
  EXPECT_TRUE(ExportFRPath(small, 1, 0, 39).empty());
}

// A move message from another computer that is not whole and well-formed is refused, however
// its counts are set.
TEST(MoveCodecTest, MalformedMoveMessagesAreRefused) {
  struct Case {
    const char* name;
    size_t offset;  // a byte set to `byte` (offset 0xFFFF: none)
    uint8_t byte;
    int sizeChange;
  };
  const Case cases[] = {
      {"cut by one byte", 0xFFFF, 0, -1},
      {"one byte too many", 0xFFFF, 0, +1},
      {"S = 0", 8, 0, 0},
      {"S = 201", 8, 201, 0},
      {"S = 4 (length of 3)", 8, 4, 0},
      {"N = 201", 24, 201, 0},
      {"N = 2 (length of 3)", 24, 2, 0},
      {"direction 9", 28 + 5, 9, 0},
      {"direction above 255", 28 + 6, 1, 0},
      {"kind 4", 28, 4, 0},
      {"no end at the last record", 52, 1, 0},
      {"an end before the last record", 40, 0, 0},
      {"type 3", 0, 3, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = kThreeStepMessage;
    if (c.offset != 0xFFFF) bytes[c.offset] = c.byte;
    bytes.resize(static_cast<size_t>(static_cast<int>(bytes.size()) + c.sizeChange), 0);
    MoveMessage read;
    read.unit = 77;
    std::string reason;
    EXPECT_FALSE(ReadMoveMessage(bytes.data(), bytes.size(), read, reason)) << c.name;
    EXPECT_FALSE(reason.empty()) << c.name;
    EXPECT_EQ(read.unit, 77u) << c.name;
    EXPECT_EQ(read.path, nullptr) << c.name;
    LogCapture log;
    EXPECT_EQ(ImportFRPath(bytes.data(), bytes.size()), nullptr) << c.name;
    EXPECT_NE(log.Read("net.log").find("\nImportFRPath: refused a move message of"), std::string::npos) << c.name;
  }
  // Shorter than a header, and nothing at all.
  for (size_t size : {size_t{0}, size_t{27}, size_t{39}}) EXPECT_EQ(ImportFRPath(kThreeStepMessage.data(), size), nullptr);
  EXPECT_EQ(ImportFRPath(nullptr, 76), nullptr);
  // The smallest move message: the end alone.
  std::vector<uint8_t> end(kThreeStepMessage.begin(), kThreeStepMessage.begin() + 28);
  end[8] = 1;
  end[24] = 0;
  end.resize(40, 0);
  EXPECT_NE(ImportFRPath(end.data(), end.size()), nullptr);
}

TEST(MoveCodecTest, TheAnswersAndEndReportsOfAMove) {
  const std::vector<uint8_t> endMove = {0x0D, 0, 0, 0, 0x02, 0x00, 0x00, 0x30, 0, 0, 0, 0};
  EXPECT_EQ(WriteMoveNotice(KVMSG_EndMove, 0x30000002u), endMove);
  std::vector<uint8_t> failed = endMove;
  failed[0] = 0x0B;
  EXPECT_EQ(WriteMoveNotice(KVMSG_MoveFailed, 0x30000002u), failed);
  EntityID id = 0;
  std::string reason;
  ASSERT_TRUE(ReadMoveNotice(endMove.data(), endMove.size(), KVMSG_EndMove, id, reason));
  EXPECT_EQ(id, 0x30000002u);
  id = 5;
  EXPECT_FALSE(ReadMoveNotice(endMove.data(), 11, KVMSG_EndMove, id, reason));
  std::vector<uint8_t> longer = endMove;
  longer.push_back(0);
  EXPECT_FALSE(ReadMoveNotice(longer.data(), longer.size(), KVMSG_EndMove, id, reason));
  EXPECT_FALSE(ReadMoveNotice(failed.data(), failed.size(), KVMSG_EndMove, id, reason));
  EXPECT_EQ(id, 5u);

  // KVMSG_MovePath: flag 0 alone, flag 1 with the path the unit takes instead.
  const std::vector<uint8_t> own = {0x0C, 0, 0, 0, 0x05, 0x00, 0x00, 0x20, 0, 0, 0, 0};
  EXPECT_EQ(WriteMovePath(0x20000005u, nullptr), own);
  MovePathMessage read;
  ASSERT_TRUE(ReadMovePath(own.data(), own.size(), read, reason)) << reason;
  EXPECT_EQ(read.unit, 0x20000005u);
  EXPECT_FALSE(read.attached);
  const std::vector<uint8_t> changed = WriteMovePath(0x20000005u, &kThreeStepMessage);
  ASSERT_EQ(changed.size(), 88u);
  EXPECT_EQ(changed[8], 1);
  EXPECT_EQ(std::vector<uint8_t>(changed.begin() + 12, changed.end()), kThreeStepMessage);
  ASSERT_TRUE(ReadMovePath(changed.data(), changed.size(), read, reason)) << reason;
  EXPECT_TRUE(read.attached);
  EXPECT_EQ(read.move.argument, -1);
  ExpectSamePath(*read.move.path, ThreeStepPath(), 3);
  // A path too long to ride along is not written.
  const std::vector<uint8_t> tooLong(kMaxAttachedMoveMessage + 1, 0);
  EXPECT_TRUE(WriteMovePath(1, &tooLong).empty());

  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> flagTwo = own;
  flagTwo[8] = 2;
  std::vector<uint8_t> ownWithMore = own;
  ownWithMore.push_back(0);
  std::vector<uint8_t> otherUnit = changed;
  otherUnit[4] = 0x06;
  std::vector<uint8_t> cutPath(changed.begin(), changed.end() - 1);
  const Bad bads[] = {{"11 bytes", std::vector<uint8_t>(own.begin(), own.end() - 1)},
                      {"flag 0 with more", ownWithMore},
                      {"flag 2", flagTwo},
                      {"the path of another unit", otherUnit},
                      {"a cut path", cutPath},
                      {"flag 1 without a path", std::vector<uint8_t>(changed.begin(), changed.begin() + 12)}};
  for (const Bad& b : bads) {
    MovePathMessage untouched;
    untouched.unit = 9;
    EXPECT_FALSE(ReadMovePath(b.bytes.data(), b.bytes.size(), untouched, reason)) << b.name;
    EXPECT_EQ(untouched.unit, 9u) << b.name;
  }
}

}  // namespace
}  // namespace kvz::test
