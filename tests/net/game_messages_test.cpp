// The game message codecs byte by byte: each layout written from its fields and compared with a
// hand-written array, read back to the same fields, the batches cut into their parts, and a table
// of malformed messages that every reader refuses without touching what it was given.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "net/frpath_codec.h"
#include "net/game_messages.h"

namespace kvz::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes of a value, for the hand-written arrays.
void Le(Bytes& b, size_t at, uint32_t v, size_t width) {
  // Overwrites in place and does not grow the vector, so `b` must already reach `at` + `width`.
  // 1000 in four bytes gives E8 03 00 00. With a width of 2 the upper half of the value is
  // dropped.
  for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A creation that passes the reader's checks, used as the base for both layouts and for the
// malformed variants. The top four bits of `id` must agree with `owner`: 0x30000004 goes with
// owner 3, so changing one of them means changing the other.
CreateEntityMessage SampleCreation() {
  CreateEntityMessage m;
  m.typeCode = 0x0102;
  m.x = 1000;
  m.z = -2000;
  m.height = -1;
  m.placement = 3;
  m.facing = 5;
  m.transport = 0x20000007;
  m.tubeNodeValue = -2;
  m.tubeNodeValue2 = 0x11223344;
  m.creatorsWanted = 255;
  m.carriedTypeCode = 79;
  m.owner = 3;
  m.upgradeLevel = 2;
  m.id = 0x30000004;
  m.scrap[0] = 10;
  m.scrap[1] = 20;
  m.scrap[2] = 30;
  m.scrap[3] = 40;
  return m;
}

// Written by hand, without the codec, so that it can catch a writer and a reader that are wrong in
// the same way. Bytes 1, 17 to 19, 26, 27 and 33 belong to no field and stay zero from the initial
// fill; the writer has to produce zeros there too.
Bytes SampleCreationBytes() {
  Bytes b(64, 0);
  b[0] = 5;
  Le(b, 2, 0x0102, 2);
  Le(b, 4, 1000, 4);
  Le(b, 8, static_cast<uint32_t>(-2000), 4);
  // The height of -1 in two bytes. The reader must extend the sign when it widens the field, or it
  // would come back as 65535.
  Le(b, 12, 0xFFFF, 2);
  Le(b, 14, 3, 2);
  b[16] = 5;
  Le(b, 20, 0x20000007, 4);
  // -2 in two bytes. The second tube node value, at offset 28, takes four.
  Le(b, 24, 0xFFFE, 2);
  Le(b, 28, 0x11223344, 4);
  b[32] = 255;
  Le(b, 34, 79, 2);
  Le(b, 36, 3, 4);
  Le(b, 40, 2, 4);
  Le(b, 44, 0x30000004, 4);
  Le(b, 48, 10, 4);
  Le(b, 52, 20, 4);
  Le(b, 56, 30, 4);
  Le(b, 60, 40, 4);
  return b;
}

TEST(GameMessages, CreateEntityHasEveryFieldAtItsOffset) {
  // The writer is compared with the hand-written array first. After that, writing the fields that
  // were read back and getting the same bytes shows that the reader put each value in its place.
  EXPECT_EQ(WriteCreateEntity(SampleCreation()), SampleCreationBytes());
  CreateEntityMessage read;
  std::string why;
  const Bytes bytes = SampleCreationBytes();
  ASSERT_TRUE(ReadCreateEntity(bytes.data(), bytes.size(), read, why)) << why;
  EXPECT_EQ(WriteCreateEntity(read), bytes);
  EXPECT_EQ(read.height, -1);
  EXPECT_EQ(read.tubeNodeValue, -2);
  EXPECT_EQ(read.id, 0x30000004u);
}

TEST(GameMessages, CreateEntityRequestIsTheFirst44Bytes) {
  Bytes expected = SampleCreationBytes();
  // The id starts at offset 44, so the cut takes away the id and the four scrap amounts and keeps
  // the owner and the upgrade level.
  expected.resize(44);
  // Besides the length, only the type byte differs: 6 for the request, 5 for the creation.
  expected[0] = 6;
  EXPECT_EQ(WriteCreateEntityRequest(SampleCreation()), expected);
  CreateEntityMessage read;
  std::string why;
  // The same reader takes both forms, 44 bytes and 64 bytes.
  ASSERT_TRUE(ReadCreateEntity(expected.data(), expected.size(), read, why)) << why;
  EXPECT_EQ(read.owner, 3);
  EXPECT_EQ(read.id, kNoEntity);  // a request names no id
}

// Fixed layouts written from their fields, against hand-written bytes, and read back.
struct LayoutCase {
  const char* name;
  std::function<Bytes()> write;
  Bytes expected;
  std::function<bool(const Bytes&, std::string&)> readBack;  // reads and writes again: equal?
};

// Each case pairs a writer call with its expected bytes and a reader check. Where the check writes
// the message again, it covers all fields at once; the others compare the fields they read. A new
// fixed layout needs its own entry here, as the test below goes through this list.
std::vector<LayoutCase> Layouts() {
  std::vector<LayoutCase> cases;
  cases.push_back({"hello", [] { return WriteHello({3, 1, 1}); }, {0, 0, 3, 1, 1},
                   [](const Bytes& b, std::string& why) {
                     HelloMessage m;
                     return ReadHello(b.data(), b.size(), m, why) && WriteHello(m) == b;
                   }});
  // Only the first string's length is stored, the 2 at offset 4. The second string takes what is
  // left: 13 bytes less 8 of header less 2 gives the 3 letters of "xyz".
  cases.push_back({"mission info", [] { return WriteMissionInfo({"ab", "xyz"}); },
                   {1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 'x', 'y', 'z'},
                   [](const Bytes& b, std::string& why) {
                     MissionInfoMessage m;
                     return ReadMissionInfo(b.data(), b.size(), m, why) && m.scenario == "ab" && m.mission == "xyz";
                   }});
  // The ids are little-endian, so 0x10000002 appears as 02 00 00 10, and the absent second entity
  // as four FF bytes.
  cases.push_back({"attack request", [] { return WriteAttackRequest({0x10000002, kNoEntity}); },
                   {14, 0, 0, 0, 2, 0, 0, 0x10, 0xFF, 0xFF, 0xFF, 0xFF},
                   [](const Bytes& b, std::string& why) {
                     AttackRequestMessage m;
                     return ReadAttackRequest(b.data(), b.size(), m, why) && WriteAttackRequest(m) == b;
                   }});
  cases.push_back({"load mission", [] { return WriteSignal(KVMSG_LoadMission); }, {7, 0, 0, 0},
                   [](const Bytes& b, std::string& why) { return ReadSignal(b.data(), b.size(), KVMSG_LoadMission, why); }});
  cases.push_back({"start mission", [] { return WriteTickMessage(KVMSG_StartMission, 0x01020304); },
                   {9, 0, 0, 0, 4, 3, 2, 1},
                   [](const Bytes& b, std::string& why) {
                     uint32_t tick = 0;
                     return ReadTickMessage(b.data(), b.size(), KVMSG_StartMission, tick, why) && tick == 0x01020304;
                   }});
  // With sub-kind 1 at offset 12, the four bytes at offset 16 are the value itself; -5 is FB FF FF
  // FF.
  cases.push_back({"entity command value", [] { return WriteEntityCommand({0x20000001, 7, 1, -5, {}}); },
                   {15, 0, 0, 0, 1, 0, 0, 0x20, 7, 0, 0, 0, 1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF},
                   [](const Bytes& b, std::string& why) {
                     EntityCommandMessage m;
                     return ReadEntityCommand(b.data(), b.size(), m, why) && WriteEntityCommand(m) == b;
                   }});
  // With sub-kind 4 the same four bytes at offset 16 hold the length of the data, here 2, and the
  // data follows from offset 20. The value given as 0 does not appear in the message.
  cases.push_back({"entity command data", [] { return WriteEntityCommand({0x20000001, 12, 4, 0, {9, 8}}); },
                   {15, 0, 0, 0, 1, 0, 0, 0x20, 12, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 9, 8},
                   [](const Bytes& b, std::string& why) {
                     EntityCommandMessage m;
                     return ReadEntityCommand(b.data(), b.size(), m, why) && m.data == Bytes{9, 8};
                   }});
  // The floats are IEEE single precision, lowest byte first: 1.0 is 0x3F800000, so 00 00 80 3F,
  // and -1.0 differs only in its last byte, BF.
  cases.push_back({"change weather", [] { return WriteChangeWeather({1.0f, 2.0f, -1.0f, 3, 0.5f, 4}); },
                   {16, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x80, 0xBF, 3, 0, 0, 0, 0, 0, 0, 0x3F, 4, 0, 0, 0},
                   [](const Bytes& b, std::string& why) {
                     // The 5 is the capacity that the index at offset 24 must stay below. The 4
                     // used here is the highest index that passes; the malformed table has the
                     // same field at 5.
                     WeatherMessage m;
                     return ReadChangeWeather(b.data(), b.size(), 5, m, why) && WriteChangeWeather(m) == b;
                   }});
  cases.push_back({"turn control", [] { return WriteTurnControl(1); }, {17, 0, 1},
                   [](const Bytes& b, std::string& why) {
                     // Starts at a value the message does not hold, so a reader that succeeds
                     // without writing its output fails the comparison.
                     uint8_t a = 9;
                     return ReadTurnControl(b.data(), b.size(), a, why) && a == 1;
                   }});
  cases.push_back({"empty chat", [] { return WriteChat(""); }, {18, 0, 0, 0},
                   [](const Bytes& b, std::string& why) {
                     // Starts non-empty for a reason: an empty chat must replace the old text, not
                     // leave it standing.
                     std::string text = "x";
                     return ReadChat(b.data(), b.size(), text, why) && text.empty();
                   }});
  // The text length is a two-byte number at offset 2, directly after the type, so the text begins
  // at offset 4 with no terminating zero.
  cases.push_back({"chat", [] { return WriteChat("hi"); }, {18, 0, 2, 0, 'h', 'i'},
                   [](const Bytes& b, std::string& why) {
                     std::string text;
                     return ReadChat(b.data(), b.size(), text, why) && text == "hi";
                   }});
  cases.push_back({"send out", [] { return WriteSendEntOut({0x10000003, 0x10000001, 2.0f, 0.0f, -2.0f, 6, 1}); },
                   {19, 0, 0, 0, 3, 0, 0, 0x10, 1, 0, 0, 0x10, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0xC0,
                    6, 0, 0, 0, 1, 0, 0, 0},
                   [](const Bytes& b, std::string& why) {
                     // `true` asks for the checks of a server's announcement, which include the
                     // direction and the position. This case holds values that satisfy them.
                     SendEntOutMessage m;
                     return ReadSendEntOut(b.data(), b.size(), true, m, why) && WriteSendEntOut(m) == b;
                   }});
  cases.push_back({"destroy", [] { return WriteDestroyEntity(0x50000010); }, {21, 0, 0, 0, 0x10, 0, 0, 0x50},
                   [](const Bytes& b, std::string& why) {
                     EntityID id = 0;
                     return ReadDestroyEntity(b.data(), b.size(), id, why) && id == 0x50000010u;
                   }});
  // Sub-kind 2, at offset 12, is the unit speed, and the speed itself stands at offset 16. The
  // tests below patch those two offsets directly.
  cases.push_back({"unit speed", [] { return WritePlayerSetting({2, 0, 2, 3, {}}); },
                   {22, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
                   [](const Bytes& b, std::string& why) {
                     PlayerSettingMessage m;
                     return ReadPlayerSetting(b.data(), b.size(), m, why) && WritePlayerSetting(m) == b;
                   }});
  cases.push_back({"talk state", [] { return WriteTalkState(2); }, {31, 0, 0, 0, 2, 0, 0, 0},
                   [](const Bytes& b, std::string& why) {
                     int32_t s = 0;
                     return ReadTalkState(b.data(), b.size(), s, why) && s == 2;
                   }});
  cases.push_back({"go inside", [] { return WriteGoInside({0x10000005, 0x10000009}); },
                   {34, 0, 0, 0, 5, 0, 0, 0x10, 9, 0, 0, 0x10},
                   [](const Bytes& b, std::string& why) {
                     GoInsideMessage m;
                     return ReadGoInside(b.data(), b.size(), m, why) && WriteGoInside(m) == b;
                   }});
  cases.push_back({"transfer cargo", [] { return WriteTransferCargo({0x1, 0x2, 0x3}); },
                   {35, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
                   [](const Bytes& b, std::string& why) {
                     TransferCargoMessage m;
                     return ReadTransferCargo(b.data(), b.size(), m, why) && WriteTransferCargo(m) == b;
                   }});
  return cases;
}

TEST(GameMessages, FixedLayoutsAreByteExactAndReadBack) {
  for (const LayoutCase& c : Layouts()) {
    SCOPED_TRACE(c.name);
    const Bytes written = c.write();
    EXPECT_EQ(written, c.expected);
    std::string why;
    // Reads the hand-written bytes, not the written ones, so a fault in the writer is reported
    // once and does not disturb the reader's result.
    EXPECT_TRUE(c.readBack(c.expected, why)) << why;
    // The general check has to agree with the separate readers. Its third argument is the same
    // capacity of 5 that the weather case uses.
    EXPECT_TRUE(CheckGameMessage(c.expected.data(), c.expected.size(), 5, why)) << why;
  }
}

TEST(GameMessages, TheSignalsAreFourBytesOfType) {
  for (int type : {7, 8, 23, 24, 25, 26, 27, 32}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(IsSignalType(type));
    EXPECT_EQ(WriteSignal(static_cast<GameMessageType>(type)), (Bytes{static_cast<uint8_t>(type), 0, 0, 0}));
  }
  // Type 9, the mission start, carries a tick after its four header bytes, so it must not pass as
  // a bare signal.
  EXPECT_FALSE(IsSignalType(9));
}

TEST(GameMessages, StatisticsAre88BytesAnd12PerMine) {
  StatisticsMessage m;
  m.player = 2;
  // Fills 100, 200 and so on to 600. Value i stands at offset 4 + 4 * i, which puts the last one
  // at 24, where 600 = 0x0258 is checked as 58 02.
  for (int i = 0; i < 6; ++i) m.values[i] = 100 * (i + 1);
  EXPECT_EQ(WriteStatistics(m).size(), 88u);  // a player without mines
  m.mines = {{0x20000003, 1.5f, 2.0f}, {0x20000008, 0.0f, 4.0f}};
  const Bytes b = WriteStatistics(m);
  // An ASSERT, because the lines below index into the bytes and would run past a shorter message.
  ASSERT_EQ(b.size(), 88u + 24u);
  EXPECT_EQ(b[0], 20);
  EXPECT_EQ(b[4], 100);
  EXPECT_EQ(b[24], 0x58);  // 600
  EXPECT_EQ(b[25], 0x02);
  // The six values end at offset 28 and the player number stands at 84; the bytes between must be
  // written as zero.
  for (size_t i = 28; i < 84; ++i) EXPECT_EQ(b[i], 0) << i;
  // The player, then at 85 the number of mines. Both are single bytes, and they happen to be 2
  // here.
  EXPECT_EQ(b[84], 2);
  EXPECT_EQ(b[85], 2);
  // The first mine's record: its id, then 1.5 (0x3FC00000) and 2.0 (0x40000000) as little-endian
  // floats.
  EXPECT_EQ((Bytes(b.begin() + 88, b.begin() + 100)),
            (Bytes{3, 0, 0, 0x20, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40}));
  StatisticsMessage read;
  std::string why;
  ASSERT_TRUE(ReadStatistics(b.data(), b.size(), read, why)) << why;
  EXPECT_EQ(WriteStatistics(read), b);
}

TEST(GameMessages, TheTwoBatchHeadersOrderTheirFieldsDifferently) {
  // After the four type bytes come part, part count, record count and player, two bytes each. The
  // command batch below puts the record count at offset 2 and the player at 4, with the part
  // numbers last, so the two headers can't share one reader.
  const Bytes tube = WriteTubeCenters({KVMSG_TubeCentersCreated, 2, 3, 5, {{8, 16, -1, 7, 9, 0x50000002}}});
  EXPECT_EQ(tube, (Bytes{29, 0, 0, 0, 2, 0, 3, 0, 1, 0, 5, 0,  // part 2 of 3, 1 record, player 5
                         8, 0, 0, 0, 16, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0x50}));
  // A request's record has no entity id and takes 20 bytes instead of 24, so one record makes 12 +
  // 20 = 32.
  const Bytes request = WriteTubeCenters({KVMSG_TubeCentersRequest, 1, 1, 4, {{8, 16, -1, 7, 9, 0}}});
  EXPECT_EQ(request.size(), 32u);
  const Bytes commands = WriteCommandBatch({2, 3, 5, {{0x50000002, 11, -1}}});
  EXPECT_EQ(commands, (Bytes{30, 0, 1, 0, 5, 0, 0, 0, 2, 0, 3, 0,  // 1 record, player 5, part 2 of 3
                             2, 0, 0, 0x50, 11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  TubeCentersMessage t;
  CommandBatchMessage c;
  std::string why;
  ASSERT_TRUE(ReadTubeCenters(tube.data(), tube.size(), t, why)) << why;
  EXPECT_EQ(WriteTubeCenters(t), tube);
  ASSERT_TRUE(ReadCommandBatch(commands.data(), commands.size(), c, why)) << why;
  EXPECT_EQ(WriteCommandBatch(c), commands);
}

TEST(GameMessages, QueuesAreCutIntoNumberedParts) {
  // The ids rise by one from 0x10000000, so a record's id shows its place in the queue and a lost
  // or repeated record at the cut can be seen.
  std::vector<EntityCommandRecord> commands(200);
  for (size_t i = 0; i < commands.size(); ++i) commands[i] = {static_cast<EntityID>(0x10000000 + i), 1, 2};
  const auto parts = SplitCommandBatch(1, commands);
  ASSERT_EQ(parts.size(), 2u);
  // A part holds at most 106 commands, so 200 are cut into 106 and 94.
  EXPECT_EQ(parts[0].size(), 12u + 12u * 106u);  // 1284 bytes
  EXPECT_EQ(parts[1].size(), 12u + 12u * 94u);
  CommandBatchMessage first, second;
  std::string why;
  ASSERT_TRUE(ReadCommandBatch(parts[0].data(), parts[0].size(), first, why)) << why;
  ASSERT_TRUE(ReadCommandBatch(parts[1].data(), parts[1].size(), second, why)) << why;
  EXPECT_EQ(first.part, 1);
  EXPECT_EQ(first.partCount, 2);
  EXPECT_EQ(second.part, 2);
  // The second part starts with record 106, which is 0x6A, so the cut neither skips nor repeats a
  // record.
  EXPECT_EQ(second.records.front().id, 0x1000006Au);

  // The same 116 nodes are cut in two ways, because the longer record of the created message lets
  // fewer into a part: 63 + 53 for requests, 53 + 53 + 10 for creations.
  const std::vector<TubeCenterRecord> nodes(116);
  const auto requests = SplitTubeCenters(KVMSG_TubeCentersRequest, 1, nodes);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].size(), 12u + 20u * 63u);  // 1272 bytes
  EXPECT_EQ(requests[1].size(), 12u + 20u * 53u);
  const auto created = SplitTubeCenters(KVMSG_TubeCentersCreated, 1, nodes);
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[0].size(), 12u + 24u * 53u);  // 1284 bytes
  EXPECT_EQ(created[2].size(), 12u + 24u * 10u);
  // An empty queue is one empty part.
  EXPECT_EQ(SplitCommandBatch(0, {}).size(), 1u);
}

TEST(GameMessages, WritersCutOrRefuseWhatDoesNotFit) {
  // Overlong chat is shortened, not refused: 4 bytes of header and 1292 of text fill the limit of
  // 1296 exactly. The other writers in this test return an empty vector when the content does not
  // fit, so their callers have to look for that.
  EXPECT_EQ(WriteChat(std::string(5000, 'a')).size(), 4u + 1292u);
  EXPECT_TRUE(WriteMissionInfo({std::string(260, 's'), "m"}).empty());
  // 259 characters is the longest string accepted, and each of the two strings may have that
  // length in the same message.
  EXPECT_EQ(WriteMissionInfo({std::string(259, 's'), std::string(259, 'm')}).size(), 8u + 518u);
  EXPECT_TRUE(WritePlayerSetting({0, 0, 4, 0, {1, 2, 3}}).empty());
  // The header of a command with data takes 20 bytes, so 1277 bytes of data would make 1297, one
  // over the limit. The 1276 on the next line just fit.
  EXPECT_TRUE(WriteEntityCommand({1, 1, 3, 0, Bytes(1277, 0)}).empty());
  EXPECT_EQ(WriteEntityCommand({1, 1, 3, 0, Bytes(1276, 0)}).size(), 1296u);
}

TEST(GameMessages, AUnitSpeedOutsideTheFourSettingsIsTheSlowest) {
  // -1 and 4 are the first values on either side of the valid range 0 to 3; 1000 lies far outside
  // it.
  for (int32_t speed : {-1, 4, 1000}) {
    Bytes b = WritePlayerSetting({1, 0, 2, 0, {}});
    // The speed is patched into finished bytes, so the reader alone is tested, whatever the writer
    // does with such a value. The message is still accepted, unlike the broken ones in the table
    // below, and its speed is read as 0.
    Le(b, 16, static_cast<uint32_t>(speed), 4);
    PlayerSettingMessage m;
    std::string why;
    ASSERT_TRUE(ReadPlayerSetting(b.data(), b.size(), m, why)) << why;
    EXPECT_EQ(m.speed, 0);
  }
}

// Every malformed message is refused by its reader and by the per-type rule, and the reader's
// output is left as it was.
struct Malformed {
  const char* name;
  Bytes bytes;
};

// Takes its own copy, so the sample it is given stays whole. The message must not be empty, as
// pop_back needs an element.
Bytes CutByOne(Bytes b) {
  b.pop_back();
  return b;
}

// Changes a copy and returns it, so one valid sample can serve many rows. The change may also
// lengthen the message, as the tube path row does.
template <typename F>
Bytes With(Bytes b, F change) {
  change(b);
  return b;
}

std::vector<Malformed> MalformedMessages() {
  // The samples from here on are valid, and most rows break a single rule in one of them. To keep
  // a row meaningful, the rest of the message must still pass: the row for player 13 changes the
  // id and the owner together, so that it is the range that is wrong and not their agreement.
  const Bytes creation = SampleCreationBytes();
  const Bytes statistics = WriteStatistics({1, {}, {{1, 0, 0}}});
  const Bytes weather = WriteChangeWeather({1, 2, 3, 1, 4, 0});
  const Bytes setting = WritePlayerSetting({1, 0, 2, 1, {}});
  const Bytes tubePath = WritePlayerSetting({1, 0, 4, 0, Bytes(16, 1)});
  const Bytes tubes = WriteTubeCenters({KVMSG_TubeCentersCreated, 1, 1, 2, {{}}});
  const Bytes batch = WriteCommandBatch({1, 1, 2, {{1, 2, 3}}});
  const Bytes command = WriteEntityCommand({1, 2, 3, 0, {'a', 'b'}});
  // Several rows turn on exact sizes. "ab" and "c" make 11 bytes, so a first length of 4 would
  // need 12. One mine makes 100 bytes, so a count of 2 would need 112. The row with 107 commands
  // is 1296 bytes long and matches its own count, which leaves the limit of 106 records as the
  // reason to refuse it.
  std::vector<Malformed> table = {
      {"hello player 8", {0, 0, 8, 0, 0}},
      {"hello alliance 2", {0, 0, 1, 2, 0}},
      {"mission info L beyond the message", With(WriteMissionInfo({"ab", "c"}), [](Bytes& b) { b[4] = 4; })},
      {"mission info L = 260", With(Bytes(8 + 260, 's'), [](Bytes& b) { b[0] = 1; b[1] = 0; Le(b, 4, 260, 4); })},
      {"mission info M = 260", With(Bytes(8 + 260, 's'), [](Bytes& b) { b[0] = 1; b[1] = 0; Le(b, 4, 0, 4); })},
      {"create entity owner bits not the owner", With(creation, [](Bytes& b) { Le(b, 44, 0x40000004, 4); })},
      {"create entity id of player 13", With(creation, [](Bytes& b) { Le(b, 44, 0xD0000004, 4); Le(b, 36, 13, 4); })},
      {"create entity owner 13", With(creation, [](Bytes& b) { Le(b, 36, 13, 4); })},
      {"create entity facing 8", With(creation, [](Bytes& b) { b[16] = 8; })},
      {"create entity x 65536", With(creation, [](Bytes& b) { Le(b, 4, 65536, 4); })},
      {"create entity z -65537", With(creation, [](Bytes& b) { Le(b, 8, static_cast<uint32_t>(-65537), 4); })},
      {"create entity negative upgrade", With(creation, [](Bytes& b) { Le(b, 40, 0xFFFFFFFF, 4); })},
      {"start mission of 9 bytes", {9, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"entity command sub-kind 5", With(WriteEntityCommand({1, 2, 1, 3, {}}), [](Bytes& b) { b[12] = 5; })},
      {"entity command n beyond the message", With(command, [](Bytes& b) { b[16] = 3; })},
      {"entity command n = -1", With(command, [](Bytes& b) { Le(b, 16, 0xFFFFFFFF, 4); })},
      {"change weather index = capacity", With(weather, [](Bytes& b) { b[24] = 5; })},
      {"change weather NaN", With(weather, [](Bytes& b) { Le(b, 12, 0x7FC00000, 4); })},
      {"change weather type 4", With(weather, [](Bytes& b) { Le(b, 16, 4, 4); })},
      {"change weather type -1", With(weather, [](Bytes& b) { Le(b, 16, 0xFFFFFFFF, 4); })},
      {"change weather infinite time", With(weather, [](Bytes& b) { Le(b, 20, 0x7F800000, 4); })},
      {"turn control alliance 2", {17, 0, 2}},
      {"chat n = 5000", With(WriteChat("hello"), [](Bytes& b) { Le(b, 2, 5000, 2); })},
      {"statistics n = 101", With(statistics, [](Bytes& b) { b[85] = 101; })},
      {"statistics player 8", With(statistics, [](Bytes& b) { b[84] = 8; })},
      {"statistics one record more than the length", With(statistics, [](Bytes& b) { b[85] = 2; })},
      {"player setting player 200", With(setting, [](Bytes& b) { Le(b, 4, 200, 4); })},
      {"player setting sub-kind 3", With(setting, [](Bytes& b) { b[12] = 3; })},
      {"tube path of 17 bytes", With(tubePath, [](Bytes& b) { b.push_back(0); Le(b, 16, 17, 4); })},
      {"tubes player 8", With(tubes, [](Bytes& b) { b[10] = 8; })},
      {"tubes part 0", With(tubes, [](Bytes& b) { b[4] = 0; })},
      {"tubes part 2 of 1", With(tubes, [](Bytes& b) { b[4] = 2; })},
      {"tubes 2 records in the length of 1", With(tubes, [](Bytes& b) { b[8] = 2; })},
      {"tubes 54 created records", With(Bytes(12 + 24 * 54, 0), [](Bytes& b) { b[0] = 29; b[4] = 1; b[6] = 1; b[8] = 54; })},
      {"tubes 65535 parts", With(tubes, [](Bytes& b) { Le(b, 6, 0xFFFF, 2); })},
      {"commands player 8", With(batch, [](Bytes& b) { b[4] = 8; })},
      {"commands 107 records", With(Bytes(12 + 12 * 107, 0), [](Bytes& b) { b[0] = 30; b[2] = 107; b[8] = 1; b[10] = 1; })},
      {"commands part 3 of 2", With(batch, [](Bytes& b) { b[8] = 3; b[10] = 2; })},
      {"move S = 201 and direction 9",
       With(Bytes(MoveMessageSize(201, 0), 0), [](Bytes& b) { b[0] = 2; Le(b, 8, 201, 2); b[28 + 5] = 9; })},
      {"attack with 207 targets",
       With(Bytes(12 + 43 + 6 * 207, 0), [](Bytes& b) { b[0] = 3; })},
      {"longer than any game message", With(Bytes(1297, 0), [](Bytes& b) { b[0] = 18; Le(b, 2, 1293, 2); })},
      {"one byte", {18}},
  };
  // Every fixed-size type cut by one byte.
  const Bytes fixed[] = {WriteHello({}), creation, WriteCreateEntityRequest(SampleCreation()),
                         WriteSignal(KVMSG_LoadMission), WriteSignal(KVMSG_LoadingDone),
                         WriteTickMessage(KVMSG_StartMission, 1), WriteMoveNotice(KVMSG_MoveFailed, 1),
                         WriteMovePath(1, nullptr), WriteMoveNotice(KVMSG_EndMove, 1), WriteAttackRequest({}),
                         WriteEntityCommand({1, 2, 1, 3, {}}), weather, WriteTurnControl(0), WriteChat("ab"),
                         WriteSendEntOut({}), statistics, WriteDestroyEntity(1), setting, tubePath,
                         WriteSignal(KVMSG_PauseAll), WriteSignal(KVMSG_ContinueAll), WriteSignal(KVMSG_ReadyCheck),
                         WriteSignal(KVMSG_ClientReady), WriteSignal(KVMSG_PauseRequest),
                         WriteTubeCenters({KVMSG_TubeCentersRequest, 1, 1, 2, {{}}}), tubes, batch, WriteTalkState(1),
                         WriteSignal(KVMSG_EAIInitDone), WriteTickMessage(KVMSG_ShowMission, 1), WriteGoInside({}),
                         WriteTransferCargo({}), command, WriteMissionInfo({"a", ""})};
  // The contents stay as they were and only the length is wrong. For the messages that store a
  // length or a count, that number now reaches one byte past the end; a creation is left with 63
  // bytes, which is neither of its two sizes.
  for (const Bytes& b : fixed) table.push_back({"cut by one byte", CutByOne(b)});
  return table;
}

TEST(GameMessages, MalformedMessagesAreRefusedAndChangeNothing) {
  for (const Malformed& m : MalformedMessages()) {
    // The rows cut by one byte share a name, so the type is added to tell them apart in a failure.
    // An empty message would have no first byte to read and is shown as -1.
    SCOPED_TRACE(std::string(m.name) + " (type " + std::to_string(m.bytes.empty() ? -1 : m.bytes[0]) + ")");
    std::string why;
    EXPECT_FALSE(CheckGameMessage(m.bytes.data(), m.bytes.size(), 5, why));
    // A refusal must also give its reason; callers print `why`, as the other tests here do.
    EXPECT_FALSE(why.empty());
  }
  // The readers leave their output alone.
  const Bytes bad = With(SampleCreationBytes(), [](Bytes& b) { b[16] = 8; });
  CreateEntityMessage out = SampleCreation();
  // 77 is neither the sample's 1000 nor anything in the bad bytes. The faulty facing stands at
  // offset 16, after x at offset 4, so a reader that filled the output as it went would have
  // overwritten this before it refused.
  out.x = 77;
  std::string why;
  EXPECT_FALSE(ReadCreateEntity(bad.data(), bad.size(), out, why));
  EXPECT_EQ(out.x, 77);
  StatisticsMessage stats;
  // The bad message names player 1, at the offset just before the faulty count, so a 6 that
  // survives shows that nothing was stored early.
  stats.player = 6;
  const Bytes badStats = With(WriteStatistics({1, {}, {}}), [](Bytes& b) { b[85] = 101; });
  EXPECT_FALSE(ReadStatistics(badStats.data(), badStats.size(), stats, why));
  EXPECT_EQ(stats.player, 6);
}

// A client's request names only the two ids; the server's announcement must place the cargo.
TEST(GameMessages, ASendOutAnnouncementNeedsADirectionAndAPlaceInTheWorld) {
  const Bytes request = WriteSendEntOut({1, 2, 0, 0, 0, 0, 0});
  SendEntOutMessage m;
  std::string why;
  EXPECT_TRUE(ReadSendEntOut(request.data(), request.size(), false, m, why));
  // Zeros are a valid direction and position, so this request passes the stricter rule as well,
  // and the variants below fail only because of the one field each of them changes.
  EXPECT_TRUE(ReadSendEntOut(request.data(), request.size(), true, m, why));
  // The three variants set the direction at offset 24 to 9, the float at 12 to infinity and the
  // float at 20 to a finite value outside the world.
  for (const Bytes& bad : {With(request, [](Bytes& b) { b[24] = 9; }),
                           With(request, [](Bytes& b) { Le(b, 12, 0x7F800000, 4); }),
                           With(request, [](Bytes& b) { Le(b, 20, 0x48000000, 4); })}) {  // z = 131072
    // Has to be set again in each round, because the lenient read at the end of the round before
    // succeeds and stores the message's own container.
    m.container = 77;
    EXPECT_FALSE(ReadSendEntOut(bad.data(), bad.size(), true, m, why));
    EXPECT_EQ(m.container, 77u);
    // Without the announcement rule the same bytes are accepted: the direction and the place are
    // not checked in a client's request.
    EXPECT_TRUE(ReadSendEntOut(bad.data(), bad.size(), false, m, why));
  }
}

TEST(GameMessages, TypesWithoutALayoutPassTheRule) {
  std::string why;
  // The general check refuses only types whose layout it knows; others pass whatever bytes follow.
  // Code that handles such a type can't take a pass here as proof of its contents.
  for (uint8_t type : {4, 10, 36, 100, 113, 255}) {
    const Bytes b = {type, 0, 1, 2};
    // Converted to int because a uint8_t would be printed as a character.
    EXPECT_TRUE(CheckGameMessage(b.data(), b.size(), 5, why)) << int(type);
  }
}

}  // namespace
}  // namespace kvz::test
