// Packed file system: exact reads of stored and packed files, seeking, path folding, loose-file
// override, enumeration, repeated mounts, and archives spoiled in every field.
#include "base/packed_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/archive_writer.h"
#include "datakit/datakit.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using datakit::ArchiveFileOptions;
using datakit::ArchiveLayout;
using datakit::ArchiveWriter;
using datakit::BlockFault;

// Bytes that pack partly: runs of words between stretches of noise.
std::string SampleData(size_t size, uint32_t seed) {
  // The generator is the standard mt19937 with a caller-given seed, so the same size and seed give
  // the same bytes. Tests rely on that when they call SampleData(6000, 8) a second time to get the
  // expected content instead of passing it around.
  std::mt19937 rng(seed);
  static const char* const kWords[] = {"object ", "unit_type ", "0x00000040 ", "12.500000 ", "{\n", "}\n"};
  std::string s;
  while (s.size() < size) {
    // About one round in three adds 20 raw bytes and the others add a word, so a block of a few
    // kilobytes holds both repeats worth packing and bytes that hardly pack.
    if (rng() % 3 == 0) {
      for (int k = 0; k < 20; ++k) s.push_back(static_cast<char>(rng()));
    } else {
      s += kWords[rng() % 6];
    }
  }
  // The last piece may overshoot, by up to 19 bytes for a run of noise, so the string is cut back
  // to the exact size. Size 0 skips the loop and gives an empty string.
  s.resize(size);
  return s;
}

// The other options keep their defaults. Tests that need a damaged block or a hand-set offset
// start from this result and change further fields.
ArchiveFileOptions Method(uint16_t method, bool literalOnly = false) {
  ArchiveFileOptions o;
  o.method = method;
  o.literalOnly = literalOnly;
  return o;
}

// Everything a mount can change, as text: folders, their flags and every entry.
std::string Snapshot(const PackedFileSystem& fs) {
  // Failed mounts are checked by comparing this text before and after. Offsets, both sizes and the
  // archive index are included, so an entry replaced by another of the same name shows up too. The
  // braces make the flags an int, since a char-sized value would be streamed as a character.
  std::ostringstream s;
  for (const PackedDirectory& d : fs.Directories()) {
    s << "[" << d.name << "] " << int{d.flags} << "\n";
    for (const PackedFileEntry& f : d.files) {
      s << "  " << f.name << " m" << f.method << " @" << f.dataOffset << " " << f.storedSize << "/" << f.unpackedSize
        << " a" << f.archiveIndex << "\n";
    }
  }
  return s.str();
}

// Each test gets its own temporary folder as the working folder, so relative names such as
// "data\\system.fs" and loose paths resolve inside it. Tests that mount several unrelated archives
// in a loop use a local PackedFileSystem, because mounts on fs_ would pile up.
class PackedFileSystemTest : public ::testing::Test {
 protected:
  // Writes an archive image below the working folder; returns its game path.
  std::string Put(const std::string& image, const std::string& name = "data\\system.fs") {
    // A second Put under the same name writes a new image at the same path. The loops depend on
    // that, and so does the test that swaps an archive while it is mounted.
    dir_.Write(name, image);
    return name;
  }
  std::string Put(const ArchiveWriter& w, const std::string& name = "data\\system.fs") { return Put(w.Build(), name); }

  // Reads a stream to its end in pieces of `piece` bytes; "<error>" on a read error.
  static std::string ReadAll(PackedFileSystem& fs, int32_t id, uint32_t piece = 1000) {
    // The two kinds of stream end differently: archived ones report -2 and loose ones 0. Any other
    // negative result drops what was collected and returns "<error>". With 10 bytes and pieces of
    // 3 the reads give 3, 3, 3, 1 and then the end. `piece` must not be 0, since an empty request
    // on an archived stream also reads as the end.
    std::string out;
    std::vector<char> buf(piece);
    for (;;) {
      const int32_t n = fs.Read(id, buf.data(), piece);
      if (n == -2 || n == 0) return out;
      if (n < 0) return "<error>";
      out.append(buf.data(), static_cast<size_t>(n));
    }
  }
  std::string ReadPath(const std::string& path, int buffer = 0) {
    const int32_t id = fs_.Open(path, buffer);
    // Compare with -1 exactly. Ids of loose streams have bit 31 set and are negative too, so a
    // test for id < 0 would report every loose file as missing.
    if (id == -1) return "<missing>";
    std::string s = ReadAll(fs_, id);
    fs_.Close(id);
    return s;
  }

  // The order of these three members matters. cd_ is built from dir_.path(), so dir_ must come
  // first; on destruction the file system goes first, then the folder change, then the temporary
  // folder itself.
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
  PackedFileSystem fs_;
};

// ---------------------------------------------------------------- reads

struct StreamKind {
  // Goes into the failure messages, because the tests run the same checks over every kind in one
  // loop.
  const char* what;
  uint16_t method;
  bool literalOnly;
  // Passed to Open as the buffer size; 0 asks for no buffer. The two fields above shape the
  // archive, this one only the stream.
  int buffer;
};

// Each entry is one way to store and read the same bytes, and the results must not differ between
// them. Method 7 is expected to read like a stored file. The buffers of 100 and 333 bytes are
// smaller than a block and than many of the reads, so one read has to cross several buffer fills.
const StreamKind kKinds[] = {
    {"stored, unbuffered", 0, false, 0},
    {"stored, 4096-byte buffer", 0, false, 4096},
    {"stored, 100-byte buffer", 0, false, 100},
    {"stored, odd method number", 7, false, 333},
    {"4 KB blocks", 2, false, 0},
    {"4 KB blocks of literals", 2, true, 0},
    {"16 KB blocks", 3, false, 0},
};

TEST_F(PackedFileSystemTest, ReadsTenThousandBytesInOneCallThenReportsTheEnd) {
  const std::string data = SampleData(10000, 1);
  for (const StreamKind& k : kKinds) {
    ArchiveWriter w;
    w.AddFile("data\\f.bin", data, Method(k.method, k.literalOnly));
    // A fresh file system for each kind, so the archive just written is the only one mounted.
    PackedFileSystem fs;
    ASSERT_EQ(fs.Mount(Put(w), 0), 1) << k.what;
    const int32_t id = fs.Open("data\\f.bin", k.buffer);
    ASSERT_GE(id, 0) << k.what;
    EXPECT_EQ(fs.GetSize(id), 10000) << k.what;
    // 2000 bytes more than the file holds: the read must be cut to 10000 and not be refused. The
    // data spans blocks of 4096, 4096 and 1808 bytes with method 2, and a single short block with
    // method 3.
    std::string got(12000, '\0');
    EXPECT_EQ(fs.Read(id, got.data(), 12000), 10000) << k.what;
    got.resize(10000);
    EXPECT_EQ(got, data) << k.what;
    // At the end an archived stream answers -2, which callers can tell from the -1 of an error.
    EXPECT_EQ(fs.Read(id, got.data(), 1), -2) << k.what;
    fs.Close(id);
  }
}

TEST_F(PackedFileSystemTest, ReadAcrossABlockBoundaryFromInsideABlock) {
  const std::string data = SampleData(10000, 2);
  for (const StreamKind& k : kKinds) {
    ArchiveWriter w;
    w.AddFile("f.bin", data, Method(k.method, k.literalOnly));
    PackedFileSystem fs;
    ASSERT_EQ(fs.Mount(Put(w), 0), 1);
    const int32_t id = fs.Open("f.bin", k.buffer);
    // Starting at 100 puts the read inside block 0, so it cannot begin with a whole block.
    EXPECT_EQ(fs.Seek(id, 100, 0), 100);
    std::string got(5000, '\0');
    EXPECT_EQ(fs.Read(id, got.data(), 5000), 5000) << k.what;  // 3996 from block 0, 1004 from block 1
    EXPECT_EQ(got, data.substr(100, 5000)) << k.what;
    // Moving by 0 from the current place (origin 1) reports the position: 100 + 5000 = 5100. The
    // tests use this call as their "tell".
    EXPECT_EQ(fs.Seek(id, 0, 1), 5100) << k.what;
  }
}

TEST_F(PackedFileSystemTest, SeekingBackIntoTheLastBlockAfterARead) {
  const std::string data = SampleData(10000, 3);
  ArchiveWriter w;
  w.AddFile("f.bin", data, Method(2));
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
  const int32_t id = fs_.Open("f.bin", 0);
  std::string buf(9000, '\0');
  struct Step {
    // -1 goes on from where the previous read stopped, so the stream's own position is tested and
    // not just the one set by Seek.
    int32_t seek;  // -1: no seek
    uint32_t read;
  };
  // Reads that end exactly on block boundaries, then reads back inside the block just left.
  const Step steps[] = {{0, 100}, {-1, 3996}, {4000, 200}, {4096, 4096}, {8100, 50}, {0, 8192},
                        {4090, 6},  {8191, 1},   {-1, 2000}, {9999, 5},   {0, 1}};
  // Kept beside the stream's own position. The first steps go 0 to 100, then 3996 more to exactly
  // 4096, back to 4000 for 200 bytes across the boundary, then 4096 to 8192, and back to 8100
  // inside the block just finished.
  int64_t pos = 0;
  for (const Step& s : steps) {
    if (s.seek >= 0) pos = fs_.Seek(id, s.seek, 0);
    const int32_t n = fs_.Read(id, buf.data(), s.read);
    // Two steps run into the end: the 2000 bytes asked for at 8192 give 1808, and the 5 at 9999
    // give 1. No step starts at the end itself, so the -2 answer does not occur here.
    const int64_t want = std::min<int64_t>(s.read, 10000 - pos);
    // This must stop the test on a mismatch: the comparison below turns n into an unsigned length,
    // and the following steps start from pos.
    ASSERT_EQ(n, want) << "at " << pos;
    EXPECT_EQ(buf.substr(0, static_cast<size_t>(n)), data.substr(static_cast<size_t>(pos), static_cast<size_t>(n)))
        << "at " << pos;
    pos += n;
  }
}

TEST_F(PackedFileSystemTest, RandomSeeksAndReadsMatchTheSource) {
  // 49929 bytes: three whole 16 KB blocks or twelve whole 4 KB blocks, each followed by a tail of
  // 777 bytes, so both block sizes get a short last block.
  const std::string data = SampleData(3 * 16384 + 777, 4);
  // The fixed seed makes a failure repeatable. The generator stands outside the loop, so each kind
  // gets a different series of operations, and adding or reordering kinds changes the series of
  // those after it.
  std::mt19937 rng(99);
  for (const StreamKind& k : kKinds) {
    ArchiveWriter w;
    w.AddFile("data\\f.bin", data, Method(k.method, k.literalOnly));
    PackedFileSystem fs;
    ASSERT_EQ(fs.Mount(Put(w), 0), 1);
    const int32_t id = fs.Open("data\\f.bin", k.buffer);
    const int64_t size = static_cast<int64_t>(data.size());
    int64_t pos = 0;
    std::string buf(40000, '\0');
    for (int op = 0; op < 400; ++op) {
      if (rng() % 3 == 0) {
        // 0 counts from the start, 1 from the current position and 2 from the end. 3 is no known
        // origin and is expected to leave the position alone.
        const int origin = static_cast<int>(rng() % 4);
        // Runs from -100 to size + 99, so some targets fall before the start or past the end and
        // must be clamped.
        const int32_t offset = static_cast<int32_t>(rng() % (size + 200)) - 100;
        int64_t want = origin == 0 ? offset : origin == 1 ? pos + offset : origin == 2 ? size + offset : pos;
        want = std::clamp<int64_t>(want, 0, size);
        ASSERT_EQ(fs.Seek(id, offset, origin), want) << k.what;
        pos = want;
      } else {
        // A quarter of the reads ask for up to 39999 bytes, which covers several blocks and still
        // fits the buffer of 40000. The rest stay below 300, so many of them begin and end inside
        // one block.
        const uint32_t len = rng() % 4 == 0 ? static_cast<uint32_t>(rng() % 40000) : static_cast<uint32_t>(rng() % 300);
        const int32_t n = fs.Read(id, buf.data(), len);
        // An empty request and a request at the end give the same answer, -2. Neither moves the
        // stream, so pos stays as it is.
        if (len == 0 || pos == size) {
          ASSERT_EQ(n, -2) << k.what;
          continue;
        }
        const int64_t want = std::min<int64_t>(len, size - pos);
        ASSERT_EQ(n, want) << k.what << " at " << pos;
        // compare gives 0 for equal ranges. A failure then prints the kind and the position and
        // not tens of thousands of bytes.
        ASSERT_EQ(buf.compare(0, static_cast<size_t>(n), data, static_cast<size_t>(pos), static_cast<size_t>(n)), 0)
            << k.what << " at " << pos;
        pos += n;
      }
    }
  }
}

TEST_F(PackedFileSystemTest, SeekClampsToTheFile) {
  ArchiveWriter w;
  w.AddFile("f.bin", SampleData(5000, 5), Method(2));
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
  const int32_t id = fs_.Open("f.bin", 0);
  struct Case {
    int32_t offset;
    int origin;
    int32_t expected;
  };
  // The cases build on each other, as origin 1 starts from the position the case before left. From
  // 4990, +20 would be 5010 and stops at 5000; -7 gives 4993; the unknown origin 9 stays at 4993;
  // -99999 stops at 0. The last offset is the largest 32-bit value, so adding to it carelessly
  // would overflow.
  const Case cases[] = {{10, 2, 5000}, {-10, 0, 0},    {-10, 2, 4990}, {20, 1, 5000},
                        {-7, 1, 4993}, {77, 9, 4993},  {-99999, 1, 0}, {2147483647, 0, 5000}};
  for (const Case& c : cases) EXPECT_EQ(fs_.Seek(id, c.offset, c.origin), c.expected) << c.offset << " " << c.origin;
}

TEST_F(PackedFileSystemTest, EmptyFilesAndZeroLengthReads) {
  ArchiveWriter w;
  w.AddFile("empty.txt", "");
  // An empty file marked as packed has no blocks at all, so opening and reading it must work
  // without any block to look up.
  w.AddFile("empty.pk", "", Method(2));
  w.AddFile("one.txt", "x");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
  char c;
  for (const char* name : {"empty.txt", "empty.pk"}) {
    const int32_t id = fs_.Open(name, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(fs_.GetSize(id), 0);
    EXPECT_EQ(fs_.Read(id, &c, 1), -2);
  }
  const int32_t id = fs_.Open("one.txt", 0);
  EXPECT_EQ(fs_.Read(id, &c, 0), -2);  // nothing asked for reads as the end
  // The empty read before did not use up the stream: the one byte is still there.
  EXPECT_EQ(fs_.Read(id, &c, 1), 1);
  EXPECT_EQ(c, 'x');
}

// ---------------------------------------------------------------- spoiled block tables

TEST_F(PackedFileSystemTest, SpoiledBlocksAreReadErrors) {
  // 12788 bytes in four blocks, numbered 0 to 3; the last one holds 500 bytes.
  const std::string data = SampleData(3 * 4096 + 500, 6);
  const BlockFault faults[] = {BlockFault::kLengthPastEnd, BlockFault::kOffsetPastEnd, BlockFault::kHugeLength,
                               BlockFault::kShortBlock, BlockFault::kLongBlock};
  for (BlockFault fault : faults) {
    for (int block : {1, 3}) {  // a whole block read straight through, and the tail through the buffer
      ArchiveWriter w;
      ArchiveFileOptions o = Method(2);
      // Only this block is damaged when the archive is built. The mount still succeeds, so the
      // damage comes to light when the block is read.
      o.faultBlock = block;
      o.blockFault = fault;
      w.AddFile("f.bin", data, o);
      PackedFileSystem fs;
      ASSERT_EQ(fs.Mount(Put(w), 0), 1);
      const int32_t id = fs.Open("f.bin", 0);
      std::string buf(data.size(), '\0');
      const std::string what = "fault " + std::to_string(static_cast<int>(fault)) + " block " + std::to_string(block);
      // The good blocks ahead of the damaged one do not count: the call gives -1 and not the
      // number of bytes that could be read.
      EXPECT_EQ(fs.Read(id, buf.data(), static_cast<uint32_t>(data.size())), -1) << what;
      EXPECT_EQ(fs.Seek(id, 0, 1), 0) << what;  // a failed read does not move
      // The blocks around it still read.
      EXPECT_EQ(fs.Read(id, buf.data(), 4096), 4096) << what;
      EXPECT_EQ(buf.substr(0, 4096), data.substr(0, 4096)) << what;
      // An undamaged whole block other than block 0: block 2 when 1 is damaged, block 1 when 3 is.
      // Reading from its byte 10 shows that the failure left the stream usable.
      const uint32_t other = block == 1 ? 2 : 1;
      fs.Seek(id, static_cast<int32_t>(other * 4096 + 10), 0);
      EXPECT_EQ(fs.Read(id, buf.data(), 100), 100) << what;
      EXPECT_EQ(buf.substr(0, 100), data.substr(other * 4096 + 10, 100)) << what;
      // Ten bytes from inside the damaged block must fail as well, even for a request much smaller
      // than the block. For block 3 the place is 12298, still within the 12788 bytes.
      fs.Seek(id, static_cast<int32_t>(block * 4096 + 10), 0);
      EXPECT_EQ(fs.Read(id, buf.data(), 10), -1) << what;
    }
  }
}

TEST_F(PackedFileSystemTest, ReadWholeFileReadsArchivedAndLooseFilesAndReportsFailures) {
  using WholeRead = PackedFileSystem::WholeRead;
  // Again four blocks. Block 2, damaged below for one of the files, covers bytes 8192 to 12287,
  // which is why a limit of 8192 succeeds on that file while the full read fails.
  const std::string data = SampleData(3 * 4096 + 500, 7);
  ArchiveWriter w;
  w.AddFile("data\\packed.bin", data, Method(2));
  w.AddFile("data\\stored.txt", "stored text");
  w.AddFile("data\\empty.txt", "");
  ArchiveFileOptions spoiled = Method(2);
  spoiled.faultBlock = 2;
  spoiled.blockFault = BlockFault::kHugeLength;
  w.AddFile("data\\spoiled.bin", data, spoiled);
  dir_.Write("data/loose.txt", "on disk");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);

  struct Case {
    const char* path;
    // The most bytes wanted. A longer file is cut to this length and still counts as read;
    // 0x7FFFFFFF is larger than any file here.
    uint32_t limit;
    WholeRead result;
    std::string content;
  };
  const Case cases[] = {
      {"data\\packed.bin", 0x7FFFFFFF, WholeRead::kRead, data},
      {"DATA\\STORED.TXT", 0x7FFFFFFF, WholeRead::kRead, "stored text"},
      {"data\\empty.txt", 0x7FFFFFFF, WholeRead::kRead, ""},
      {"data\\loose.txt", 0x7FFFFFFF, WholeRead::kRead, "on disk"},
      {"data\\packed.bin", 5000, WholeRead::kRead, data.substr(0, 5000)},
      {"data\\loose.txt", 2, WholeRead::kRead, "on"},
      {"data\\missing.txt", 0x7FFFFFFF, WholeRead::kMissing, ""},
      // A damaged third block fails the read: nothing of the file comes back.
      {"data\\spoiled.bin", 0x7FFFFFFF, WholeRead::kFailed, ""},
      // Up to the damaged block everything reads.
      {"data\\spoiled.bin", 8192, WholeRead::kRead, data.substr(0, 8192)},
  };
  for (const Case& c : cases) {
    // Starts with old text because ReadWholeFile must replace it in every outcome: a missing or
    // failed file leaves an empty string, not the caller's previous content.
    std::string out = "left over";
    EXPECT_EQ(fs_.ReadWholeFile(c.path, out, c.limit), c.result) << c.path << " " << c.limit;
    EXPECT_EQ(out, c.content) << c.path << " " << c.limit;
  }
  // The loose file's descriptor was closed again: the system hands the same one out next.
  const int32_t before = fs_.Open("data\\loose.txt", 0);
  fs_.Close(before);
  std::string out;
  ASSERT_EQ(fs_.ReadWholeFile("data\\loose.txt", out), WholeRead::kRead);
  // Loose ids carry the descriptor number, so a descriptor left open by ReadWholeFile would still
  // occupy the lowest free number and this open would get a different id.
  const int32_t after = fs_.Open("data\\loose.txt", 0);
  EXPECT_EQ(after, before);
  fs_.Close(after);
}

TEST_F(PackedFileSystemTest, BufferedStoredFileAtTheVeryEndOfTheArchive) {
  // A stored file whose bytes are the last ones of the archive: a buffered read must not ask for
  // a whole buffer beyond them.
  ArchiveWriter w;
  w.AddFile("a.txt", "hello");
  ArchiveFileOptions o;
  // The options set the record's offset and sizes directly, while the content passed is empty.
  // Offset 0 is a placeholder, as the right one depends on the size of the finished archive; this
  // first image is only measured and not mounted.
  o.dataOffset = 0;
  o.storedSize = 10;
  o.unpackedSize = 10;
  w.AddFile("tail.bin", "", o);
  const size_t size = w.Build().size();
  // The last 10 bytes of the archive, which include the 4-byte trailer. What they contain does not
  // matter, because the test compares them with the image itself.
  o.dataOffset = static_cast<uint32_t>(size - 10);
  ArchiveWriter w2;
  w2.AddFile("a.txt", "hello");
  w2.AddFile("tail.bin", "", o);
  const std::string image = w2.Build();
  // Changing the offset must not change the image's length, or size - 10 would no longer point at
  // the tail.
  ASSERT_EQ(image.size(), size);
  ASSERT_EQ(fs_.Mount(Put(image), 0), 1);
  const int32_t id = fs_.Open("tail.bin", 4096);
  // The stream has a 4096-byte buffer but only 10 bytes left in the archive. Pieces of 3 give 3,
  // 3, 3 and 1, then the end.
  EXPECT_EQ(ReadAll(fs_, id, 3), image.substr(size - 10));
}

// ---------------------------------------------------------------- paths

TEST(PackedFileSystemPaths, SplitPathFoldsTheFolder) {
  struct Case {
    // A std::string and not a char pointer, so that a path with a zero byte inside can be given
    // with its full length.
    std::string path;
    bool ok;
    std::string directory;
    std::string name;
  };
  // Leading backslashes go, '/' becomes '\\', and a folder followed by ".." disappears with it.
  // Surplus ".." are dropped once something was folded ("a\\..\\..\\b" gives "b"), yet a path that
  // begins with ".." keeps it. The last part is the name even when it is "..", and a path ending
  // in a backslash has none and is refused. A folder may have 255 characters but not 256, and a
  // zero byte ends the path.
  const Case cases[] = {
      {"", false, "", ""},
      {"\\", false, "", ""},
      {"data\\texts\\", false, "", ""},
      {"a.eng", true, "", "a.eng"},
      {"\\a.eng", true, "", "a.eng"},
      {"\\\\a.eng", true, "", "a.eng"},
      {"data\\texts\\a.eng", true, "data\\texts", "a.eng"},
      {"\\data\\texts\\a.eng", true, "data\\texts", "a.eng"},
      {"data/texts/a.eng", true, "data\\texts", "a.eng"},
      {"data\\units\\..\\texts\\a.eng", true, "data\\texts", "a.eng"},
      {"a\\..\\..\\b\\c.txt", true, "b", "c.txt"},
      {"data\\..\\x.txt", true, "", "x.txt"},
      {"..\\b\\c.txt", true, "..\\b", "c.txt"},
      {"data\\..x\\y.txt", true, "data\\..x", "y.txt"},
      {"data\\..", true, "data", ".."},
      {std::string(258, 'd') + "\\", false, "", ""},
      {std::string(255, 'd') + "\\a.b", true, std::string(255, 'd'), "a.b"},
      {std::string(256, 'd') + "\\a.b", false, "", ""},
      {std::string("a\\b\0c", 5), true, "a", "b"},
  };
  for (const Case& c : cases) {
    // Filled with "?" so that an empty folder in the result must have been written by SplitPath
    // and is not just a string left untouched.
    std::string dir = "?", name = "?";
    ASSERT_EQ(PackedFileSystem::SplitPath(c.path, dir, name), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(dir, c.directory) << c.path;
      EXPECT_EQ(name, c.name) << c.path;
    }
  }
}

TEST_F(PackedFileSystemTest, SpellingsOfOnePathOpenTheSameFile) {
  ArchiveWriter w;
  w.AddFile("data\\texts\\a.eng", "the text", Method(2));
  w.AddFile("top.txt", "at the top");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
  // Letter case, either kind of slash, a leading backslash and ".." must all lead to one entry.
  // The last spelling has more ".." than folders before it and then names the whole path again
  // from the top.
  for (const char* p : {"\\data\\texts\\a.eng", "data\\texts\\a.eng", "DATA\\TEXTS\\A.ENG", "data\\units\\..\\texts\\a.eng",
                        "data/Texts/a.ENG", "data\\x\\..\\..\\..\\data\\texts\\a.eng"}) {
    const int32_t id = fs_.Open(p, 0);
    EXPECT_GE(id, 0) << p;
    EXPECT_EQ(ReadAll(fs_, id), "the text") << p;
    fs_.Close(id);
    EXPECT_EQ(fs_.Exists(p), 1) << p;
    // The unpacked length, 8 for "the text", although the file is archived with method 2.
    EXPECT_EQ(fs_.GetFileSize(p), 8) << p;
  }
  // More ".." than folders ends at the top, never above it.
  EXPECT_EQ(ReadPath("data\\..\\..\\..\\top.txt"), "at the top");
  // 265 characters in all, although the folder and the name are each shorter than 260. It is
  // answered like a missing file, as are the empty path and the one that ends at a folder.
  const std::string tooLong = "data\\texts\\" + std::string(250, 'x') + ".eng";
  for (const std::string& p : {std::string("data\\texts\\"), std::string(""), tooLong}) {
    EXPECT_EQ(fs_.Open(p, 0), -1) << p;
    EXPECT_EQ(fs_.Exists(p), 0) << p;
    EXPECT_EQ(fs_.GetFileSize(p), -1) << p;
  }
}

TEST(PackedFileSystemPaths, MatchWildcardKnowsOnlyTheStar) {
  struct Case {
    const char* pattern;
    std::string name;
    bool match;
  };
  // The pattern must cover the whole name, so "*.eng" rejects "a.eng.bak", and a star may stand
  // for nothing. Case is ignored and '?' matches only itself. The last case has ten stars against
  // 250 letters with no 'b': a matcher that tries every split recursively would run practically
  // without end.
  const Case cases[] = {
      {"*.def", "mission.DEF", true},  {"a?c", "abc", false},          {"a?c", "A?C", true},
      {"*", "", true},                 {"", "", true},                 {"", "a", false},
      {"a*", "", false},               {"music*", "MUSIC_01.mp3", true}, {"music*", "amusic", false},
      {"*a*b", "xaxxb", true},         {"*a*b", "xaxxbx", false},      {"**", "abc", true},
      {"*.eng", "a.eng.bak", false},   {"*.*", "noext", false},        {"*.eng", ".eng", true},
      {"*a*a*a*a*a*a*a*a*a*b", std::string(250, 'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackedFileSystem::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
}

// ---------------------------------------------------------------- loose files

// The loose-file cases' archive and folder: the game constants archived and overridden by a loose
// file in a folder of other letter case, another archived file, and a file only on disk.
void WriteOverriddenGameFolder(ArchiveWriter& w, test::TempDir& dir) {
  w.AddFile("data\\game\\GameConstants.def", "archived constants", Method(2));
  // Has no loose twin, so it must still come from the archive although its folder exists on disk.
  w.AddFile("data\\game\\other.def", "archived other");
  dir.Write("data/Game/gameconstants.DEF", "loose");
  dir.Write("data/Game/only_loose.def", "only on disk");
}

TEST_F(PackedFileSystemTest, LooseFilesWinOverArchivedOnes) {
  ArchiveWriter w;
  WriteOverriddenGameFolder(w, dir_);
  w.AddFile("readme.txt", "archived readme");
  // Here the overridden file lies in the top folder, where the path has no folder part.
  dir_.Write("README.TXT", "loose readme!");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);

  struct Case {
    const char* path;
    const char* content;
    bool loose;
  };
  const Case cases[] = {
      {"data\\game\\GameConstants.def", "loose", true},
      {"\\data\\game\\gameconstants.def", "loose", true},
      {"readme.txt", "loose readme!", true},
      {"data\\game\\other.def", "archived other", false},
      {"data\\game\\only_loose.def", "only on disk", true},
  };
  for (const Case& c : cases) {
    const int32_t id = fs_.Open(c.path, 0);
    // Only -1 means that nothing was found; a plain sign test would reject the loose files.
    ASSERT_NE(id, -1) << c.path;
    EXPECT_EQ(id < 0, c.loose) << c.path;  // loose streams carry bit 31
    EXPECT_EQ(fs_.GetSize(id), static_cast<int32_t>(std::string(c.content).size())) << c.path;
    // The loose and archived versions differ in length (5 against 18 bytes, 13 against 15), so the
    // size alone tells which one GetFileSize looked at.
    EXPECT_EQ(fs_.GetFileSize(c.path), static_cast<int32_t>(std::string(c.content).size())) << c.path;
    EXPECT_EQ(ReadAll(fs_, id), c.content) << c.path;
    if (c.loose) {
      char ch;
      EXPECT_EQ(fs_.Read(id, &ch, 1), 0) << c.path;  // a loose file ends with 0, not -2
    }
    fs_.Close(id);
  }
  EXPECT_EQ(fs_.Open("data\\game\\missing.def", 0), -1);
  EXPECT_EQ(fs_.Exists("data\\game\\missing.def"), 0);
}

// The start mounts with the data folder trusted (its folders listed once): loose files that
// override archived ones and loose files the archive lacks are found all the same, a file the
// program writes there meanwhile is read at once, and one that appears from outside after the
// start is found too.
TEST_F(PackedFileSystemTest, LooseFilesAreFoundThroughTheStartsKeptListings) {
  ArchiveWriter w;
  WriteOverriddenGameFolder(w, dir_);
  // This folder is not on disk when the mount happens. The same folder is created later, after the
  // trusted scope has ended, to check that a loose file in it is then found.
  w.AddFile("data\\units\\tank\\tank.def", "archived tank");
  {
    // Lives until the closing brace of this block. The mount and the first lookups must happen
    // inside it, and the write from outside must come after it.
    const platform::TrustedFolder data("data");
    ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
    struct Case {
      const char* path;
      const char* content;
    };
    const Case cases[] = {
        {"data\\game\\GameConstants.def", "loose"},
        {"DATA\\GAME\\GAMECONSTANTS.DEF", "loose"},
        {"data\\game\\other.def", "archived other"},
        {"data\\units\\tank\\tank.def", "archived tank"},
        {"data\\game\\only_loose.def", "only on disk"},
        {"data\\units\\tank\\missing.def", "<missing>"},
        {"data\\nothere\\x.def", "<missing>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadPath(c.path), c.content) << c.path;
    // Written through the platform functions and not through dir_, since this stands for the
    // program's own writes, which must be visible while the folder is still trusted. The folder is
    // new as well, so a kept listing of "data" does not have it yet.
    ASSERT_TRUE(platform::CreateDirectories("data\\maps"));
    ASSERT_TRUE(platform::WriteFileAtomic("data\\maps\\new.map", "written"));
    EXPECT_EQ(ReadPath("data\\maps\\new.map"), "written");
    EXPECT_EQ(fs_.Exists("data\\maps\\new.map"), 1);
  }
  dir_.Write("data/units/tank/added.def", "added later");
  EXPECT_EQ(ReadPath("data\\units\\tank\\added.def"), "added later");
  EXPECT_EQ(fs_.GetFileSize("data\\units\\tank\\added.def"), 11);
}

TEST_F(PackedFileSystemTest, LooseStreamsBehaveLikeFiles) {
  dir_.Write("data/x.bin", "0123456789");
  const int32_t id = fs_.Open("data\\x.bin", 0);
  // Below -1: a loose stream, neither missing (-1) nor archived (0 and up).
  ASSERT_LT(id, -1);
  // Ten bytes, so 3 back from the end is position 7. The read that follows asks for 8 and gets the
  // 3 that remain.
  EXPECT_EQ(fs_.Seek(id, -3, 2), 7);
  char buf[8] = {};
  EXPECT_EQ(fs_.Read(id, buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(fs_.Seek(id, 2, 0), 2);
  EXPECT_EQ(fs_.Seek(id, 1, 1), 3);
  EXPECT_EQ(fs_.GetSize(id), 10);
  fs_.Close(id);
  // After Close each call on the old id must give -1. The descriptor number may soon belong to
  // another file, so the id must not reach the system any more.
  EXPECT_EQ(fs_.Read(id, buf, 1), -1);
  EXPECT_EQ(fs_.GetSize(id), -1);
  EXPECT_EQ(fs_.Seek(id, 0, 0), -1);
  fs_.Close(id);  // closing twice is ignored
  // Ids that look loose but were never handed out reach no descriptor (this one would be stdin).
  const int32_t forged = static_cast<int32_t>(0x80000000u);
  EXPECT_EQ(fs_.Read(forged, buf, 1), -1);
  EXPECT_EQ(fs_.GetSize(forged), -1);
  fs_.Close(forged);
}

// ---------------------------------------------------------------- streams and handles

TEST_F(PackedFileSystemTest, StreamIdsAreDistinctAndClosedOnesAreRefused) {
  ArchiveWriter w;
  w.AddFile("a.txt", "abc");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
  std::vector<int32_t> ids;
  // All 250 stay open together, with buffer sizes 0, 1 and 2 in turn, so ids cannot be unique
  // merely because a closed one was reused.
  for (int i = 0; i < 250; ++i) ids.push_back(fs_.Open("a.txt", i % 3));
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_GE(ids[i], 0);
    for (size_t j = 0; j < i; ++j) ASSERT_NE(ids[i], ids[j]);
  }
  char c;
  // Shows that the stream worked before, so the -1 below comes from closing it.
  EXPECT_EQ(fs_.Read(ids[7], &c, 1), 1);
  fs_.Close(ids[7]);
  EXPECT_EQ(fs_.Read(ids[7], &c, 1), -1);
  EXPECT_EQ(fs_.Seek(ids[7], 0, 0), -1);
  EXPECT_EQ(fs_.GetSize(ids[7]), -1);
  EXPECT_EQ(fs_.Read(ids[8], &c, 1), 1);  // neighbours in the same chain are untouched
  EXPECT_EQ(fs_.Read(ids[107], &c, 1), 1);
  // Closing an id that was never given out, or the -1 of a failed Open, is ignored.
  fs_.Close(123456);
  fs_.Close(-1);
  EXPECT_EQ(fs_.Read(-1, &c, 1), -1);
}

TEST_F(PackedFileSystemTest, HandlePoolServesMoreArchivesThanItHolds) {
  // The pool holds two open archive handles, while five archives are mounted and read in turn.
  PackedFileSystem fs(2);
  std::vector<std::string> contents;
  for (int a = 0; a < 5; ++a) {
    ArchiveWriter w;
    contents.push_back(SampleData(9000 + static_cast<size_t>(a), static_cast<uint32_t>(10 + a)));
    // Archives 1 and 3 are packed and the others stored, so both ways of reading have to survive
    // losing their handle.
    w.AddFile("data\\file" + std::to_string(a) + ".bin", contents.back(), Method(a % 2 ? 2 : 0));
    ASSERT_EQ(fs.Mount(Put(w, "arc" + std::to_string(a) + ".fs"), 0), 1);
  }
  std::vector<int32_t> ids;
  std::vector<std::string> got(5);
  for (int a = 0; a < 5; ++a) ids.push_back(fs.Open("data\\file" + std::to_string(a) + ".bin", 64));
  // 200 rounds of 50 bytes ask for 10000, more than the longest file (9004), so every stream
  // reaches its end. Later reads give -2 and add nothing.
  for (int round = 0; round < 200; ++round) {
    for (int a = 0; a < 5; ++a) {
      char buf[50];
      const int32_t n = fs.Read(ids[static_cast<size_t>(a)], buf, 50);
      if (n > 0) got[static_cast<size_t>(a)].append(buf, static_cast<size_t>(n));
    }
  }
  for (int a = 0; a < 5; ++a) EXPECT_EQ(got[static_cast<size_t>(a)], contents[static_cast<size_t>(a)]) << a;
  // An archive that is gone from the disk cannot be reopened once it left the pool.
  std::filesystem::remove(dir_.Path("arc0.fs"));
  // Back to the start, far from the bytes the stream read last, so the next read needs the archive
  // file again.
  fs.Seek(ids[0], 0, 0);
  char c;
  EXPECT_EQ(fs.Read(ids[0], &c, 1), -1);
  fs.Seek(ids[3], 0, 0);
  // The loss of one archive must not spoil the others: this one is still on disk and can be opened
  // again.
  EXPECT_EQ(fs.Read(ids[3], &c, 1), 1);
}

// Small reads take a window of the archive ahead: files stored side by side, packed and stored,
// some longer than the window, read through streams that take turns in every order, each read
// its own bytes and not a neighbour's.
TEST_F(PackedFileSystemTest, StreamsTakingTurnsOverNeighbouringFilesReadTheirOwnBytes) {
  // Lengths just below, at and above 4096 and 16384, next to very short and long files, so that
  // neighbours begin at all sorts of places within a block or a read-ahead window.
  const size_t sizes[] = {1, 8, 300, 4095, 4097, 16383, 16384, 16385, 20000, 7, 50000, 64};
  ArchiveWriter w;
  std::vector<std::string> contents;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    contents.push_back(SampleData(sizes[i], static_cast<uint32_t>(100 + i)));
    // The methods take turns: stored, 4 KB blocks, 16 KB blocks. Each file's seed differs too, so
    // bytes taken from a neighbour would not match.
    w.AddFile("data\\n" + std::to_string(i) + ".bin", contents.back(), Method(i % 3 == 0 ? 0 : i % 3 == 1 ? 2 : 3));
  }
  PackedFileSystem fs;
  ASSERT_EQ(fs.Mount(Put(w), 0), 1);
  const size_t n = std::size(sizes);
  // From one byte at a time to more than the longest file, which then comes in a single read.
  for (const uint32_t piece : {1u, 13u, 4096u, 70000u}) {
    std::vector<int32_t> ids;
    std::vector<std::string> got(n);
    std::vector<bool> done(n, false);
    // Files with an odd index are read unbuffered, the others through a 512-byte buffer.
    for (size_t i = 0; i < n; ++i) ids.push_back(fs.Open("data\\n" + std::to_string(i) + ".bin", i % 2 ? 0 : 512));
    std::vector<char> buf(piece);
    // Backwards through the files, a piece of each in turn, until every one has ended.
    for (size_t left = n; left > 0;) {
      // Counts from n - 1 down to 0. The test comes before the decrement, so the unsigned index is
      // not used after it wraps.
      for (size_t k = n; k-- > 0;) {
        if (done[k]) continue;
        const int32_t r = fs.Read(ids[k], buf.data(), piece);
        // Must come before the check for the end: r <= 0 would otherwise take an error for the end
        // of the file and finish the loop with short data.
        ASSERT_NE(r, -1) << k;
        if (r <= 0) {
          done[k] = true;
          --left;
        } else {
          got[k].append(buf.data(), static_cast<size_t>(r));
        }
      }
    }
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(got[i], contents[i]) << "file " << i << ", pieces of " << piece;
      fs.Close(ids[i]);
    }
  }
}

// An archive whose handle left the pool is read from its file when it comes back, not from
// bytes read ahead before: the file may have been replaced meanwhile.
TEST_F(PackedFileSystemTest, AnArchiveBackInThePoolIsReadFromItsFileAgain) {
  // Both images have the same name, length and method and differ only in the fill byte. The
  // directory read at the first mount therefore still fits the replaced file, and only the data
  // shows which one was read.
  auto image = [](char fill) {
    ArchiveWriter w;
    w.AddFile("data\\a.bin", std::string(100, fill), Method(0));
    return w.Build();
  };
  ArchiveWriter other, third;
  other.AddFile("data\\b.bin", "other", Method(0));
  third.AddFile("data\\c.bin", "third", Method(0));
  PackedFileSystem fs(2);
  ASSERT_EQ(fs.Mount(Put(image('x'), "arc0.fs"), 0), 1);
  ASSERT_EQ(fs.Mount(Put(other, "arc1.fs"), 0), 1);
  ASSERT_EQ(fs.Mount(Put(third, "arc2.fs"), 0), 1);
  auto read = [&](const std::string& path) {
    const int32_t id = fs.Open(path, 0);
    // Pieces of 10 keep the reads small, the kind for which the archive is read ahead.
    std::string s = ReadAll(fs, id, 10);
    fs.Close(id);
    return s;
  };
  EXPECT_EQ(read("data\\a.bin"), std::string(100, 'x'));
  EXPECT_EQ(read("data\\b.bin"), "other");
  EXPECT_EQ(read("data\\c.bin"), "third");  // the first archive's handle goes to this one
  Put(image('y'), "arc0.fs");               // the same layout, other bytes
  // Old bytes kept from the first read would give 'x' here.
  EXPECT_EQ(read("data\\a.bin"), std::string(100, 'y'));
}

TEST_F(PackedFileSystemTest, UnmountAllEmptiesEverything) {
  ArchiveWriter w;
  w.AddFile("a.txt", "abc");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
  const int32_t id = fs_.Open("a.txt", 0);
  // The stream opened above is still open. It must be refused afterwards, since the archive it
  // reads from is gone.
  fs_.UnmountAll();
  char c;
  EXPECT_EQ(fs_.Read(id, &c, 1), -1);
  EXPECT_EQ(fs_.Open("a.txt", 0), -1);
  EXPECT_TRUE(fs_.Directories().empty());
}

// ---------------------------------------------------------------- mounting

TEST_F(PackedFileSystemTest, SecondMountWithFlagBitZeroKeepsTheFirstArchivesFiles) {
  ArchiveWriter first, second;
  first.AddFile("data\\x.txt", "one");
  first.AddFile("data\\only1.txt", "first only");
  // Other letter case and another method, yet the same file as the first archive's, so the two
  // must meet in one entry.
  second.AddFile("DATA\\X.TXT", "two", Method(2));
  second.AddFile("data\\only2.txt", "second only");
  const std::string a = Put(first, "a.fs"), b = Put(second, "b.fs");
  struct Case {
    uint32_t flags;
    const char* x;
  };
  // Flags 0xFFFFFFFE have every bit set but the lowest and act like 0, so bit 0 alone decides:
  // set, the files already mounted stay; clear, the later archive replaces them. Files found in
  // just one archive are there either way.
  for (const Case& c : {Case{1, "one"}, Case{0, "two"}, Case{0xFFFFFFFE, "two"}}) {
    PackedFileSystem fs;
    ASSERT_EQ(fs.Mount(a, 0), 1);
    ASSERT_EQ(fs.Mount(b, c.flags), 1);
    const int32_t id = fs.Open("data\\x.txt", 0);
    EXPECT_EQ(ReadAll(fs, id), c.x) << c.flags;
    EXPECT_EQ(fs.Open("data\\only1.txt", 0) >= 0, true);
    EXPECT_EQ(fs.Open("data\\only2.txt", 0) >= 0, true);
    ASSERT_EQ(fs.Directories().size(), 2u);  // the top folder and one "data"
  }
}

TEST_F(PackedFileSystemTest, FilesKeepReadingWhileLaterMountsGrowTheTree) {
  ArchiveWriter first;
  const std::string data = SampleData(20000, 7);
  first.AddFile("data\\big.bin", data, Method(3));
  ASSERT_EQ(fs_.Mount(Put(first, "a.fs"), 0), 1);
  const int32_t id = fs_.Open("data\\big.bin", 0);
  std::string buf(100, '\0');
  // Leaves the stream in the middle of its first 16 KB block, with 19900 bytes still to come.
  ASSERT_EQ(fs_.Read(id, buf.data(), 100), 100);
  for (int a = 0; a < 20; ++a) {
    ArchiveWriter w;
    // Each mount adds a new folder with 50 files, enough to make growing containers move their
    // elements. An open stream must not depend on where its entry was stored when it was opened.
    for (int f = 0; f < 50; ++f) w.AddFile("data\\d" + std::to_string(a) + "\\f" + std::to_string(f), "x");
    ASSERT_EQ(fs_.Mount(Put(w, "more" + std::to_string(a) + ".fs"), 0), 1);
  }
  EXPECT_EQ(buf + ReadAll(fs_, id), data);
}

TEST_F(PackedFileSystemTest, AFolderWithMoreThan32767Files) {
  ArchiveWriter w;
  // More than a signed 16-bit number can count, so an index kept in one would turn negative from
  // file 32768 on.
  constexpr int kCount = 40000;
  // The content is seven times the number, so a lookup that lands on the wrong file is noticed.
  for (int i = 0; i < kCount; ++i) w.AddFile("data\\many\\f" + std::to_string(i), std::to_string(i * 7));
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);
  for (int i : {0, 32766, 32767, 32768, 39999}) {
    EXPECT_EQ(ReadPath("data\\many\\f" + std::to_string(i)), std::to_string(i * 7)) << i;
  }
  int listed = 0;
  PackedFileFind* find = nullptr;
  while (fs_.FindNextFile("data\\many", "f3276*", &find)) ++listed;
  EXPECT_EQ(listed, 11);  // f3276 and f32760..f32769
}

TEST_F(PackedFileSystemTest, VersionOtherThan4096IsRefused) {
  ArchiveWriter good;
  good.AddFile("data\\kept.txt", "kept");
  ASSERT_EQ(fs_.Mount(Put(good, "good.fs"), 0), 1);
  const std::string before = Snapshot(fs_);
  // The two neighbours of 4096 and zero: the version must match exactly, and a lower one is
  // refused like a higher one.
  for (uint32_t version : {4095u, 4097u, 0u}) {
    ArchiveWriter w;
    // The same path as in the good archive, so a refused mount that had already merged its files
    // would change the snapshot and the text read at the end.
    w.AddFile("data\\kept.txt", "replaced");
    w.faults().version = version;
    EXPECT_EQ(fs_.Mount(Put(w, "bad.fs"), 0), 7) << version;
    EXPECT_EQ(Snapshot(fs_), before) << version;
  }
  // Mount gives 1 for success, 7 for a wrong version and 6 for an archive that is absent or
  // damaged.
  EXPECT_EQ(fs_.Mount("no such archive.fs", 0), 6);
  EXPECT_EQ(Snapshot(fs_), before);
  EXPECT_EQ(ReadPath("data\\kept.txt"), "kept");
}

// An archive with one file of each kind in a few folders, to be spoiled.
ArchiveWriter BaseArchive() {
  ArchiveWriter w;
  // The order matters: the tests below patch record 0 as this stored file and record 1 as the
  // packed one.
  w.AddFile("data\\texts\\a.eng", "text a");
  w.AddFile("data\\units\\tank\\def", SampleData(6000, 8), Method(2));
  w.AddFile("top.bin", SampleData(300, 9), Method(3));
  return w;
}

struct Spoil {
  const char* what;
  int expected;
  // Edits a copy of the good image in place and may shorten it, even to nothing. The layout tells
  // where the parts of the image begin.
  std::function<void(std::string& image, const ArchiveLayout& l)> apply;
};

TEST_F(PackedFileSystemTest, SpoiledArchivesFailCleanlyAndChangeNothing) {
  ArchiveLayout l;
  const std::string base = BaseArchive().Build(&l);
  const uint32_t size = static_cast<uint32_t>(base.size());
  // The header is six 32-bit numbers. The cases patch the version at h + 4, the size of the folder
  // names at h + 8, their count at h + 12, the size of the file names at h + 16 and the file count
  // at h + 20.
  const uint32_t h = l.headerOffset;
  // A record takes 20 bytes: data offset at 0, stored size at 4, unpacked size at 8 and the folder
  // index at 12.
  const size_t rec0 = l.fileTableOffset, rec1 = l.fileTableOffset + 20;
  using datakit::PatchU32;
  // Several values miss by the least possible amount. A header placed at size - 4 - 23 has 23
  // bytes before the trailer and needs 24; a file count of 4 is one more than the three records
  // present. An unpacked size of 0x7FFFFFFF would need 524288 blocks of 4 KB, whose table cannot
  // fit in the stored bytes.
  const std::vector<Spoil> spoils = {
      {"version 4095", 7, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, h + 4, 4095); }},
      {"header offset past the end", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, l.trailerOffset, size); }},
      {"header running into the trailer", 6,
       [&](std::string& s, const ArchiveLayout&) { PatchU32(s, l.trailerOffset, size - 4 - 23); }},
      {"header offset 0xFFFFFFFF", 6,
       [&](std::string& s, const ArchiveLayout&) { PatchU32(s, l.trailerOffset, 0xFFFFFFFFu); }},
      {"folder-name block past the end", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, h + 8, 0xFFFFFFF0u); }},
      {"file-name block past the end", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, h + 16, size); }},
      {"file count past the end", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, h + 20, 0x10000000u); }},
      {"file table one record too long", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, h + 20, 4); }},
      {"more folders counted than named", 6,
       [&](std::string& s, const ArchiveLayout&) { PatchU32(s, h + 12, 0xFFFFFFFFu); }},
      {"fewer folders counted than named", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, h + 12, 3); }},
      {"folder names without their last zero", 6,
       [&](std::string& s, const ArchiveLayout& x) { s[x.fileNamesOffset - 1] = 'x'; }},
      {"file names without their last zero", 6,
       [&](std::string& s, const ArchiveLayout& x) { s[x.fileTableOffset - 1] = 'x'; }},
      {"data offset past the end", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, rec0, size); }},
      {"stored size past the end", 6, [&](std::string& s, const ArchiveLayout&) { PatchU32(s, rec1 + 4, size); }},
      {"data range wrapping 32 bits", 6,
       [&](std::string& s, const ArchiveLayout&) {
         // 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, which would look like a range near the
         // start of the archive. The end of the range must be worked out without that wrap.
         PatchU32(s, rec0, 0xFFFFFFF0u);
         PatchU32(s, rec0 + 4, 0x20);
         PatchU32(s, rec0 + 8, 0x20);
       }},
      {"block table larger than the stored bytes", 6,
       [&](std::string& s, const ArchiveLayout&) { PatchU32(s, rec1 + 8, 0x7FFFFFFFu); }},
      {"unpacked size beyond 2 GB", 6,
       [&](std::string& s, const ArchiveLayout&) { PatchU32(s, rec1 + 8, 0x80000000u); }},
      {"only a trailer", 6, [&](std::string& s, const ArchiveLayout&) { s = std::string("\0\0\0\0", 4); }},
      {"empty file", 6, [&](std::string& s, const ArchiveLayout&) { s.clear(); }},
  };

  ArchiveWriter good;
  // Shares a path with the base archive, so a spoiled copy that got partly merged would replace
  // this entry and show in the snapshot.
  good.AddFile("data\\texts\\a.eng", "the good one");
  ASSERT_EQ(fs_.Mount(Put(good, "good.fs"), 0), 1);
  const std::string before = Snapshot(fs_);
  for (const Spoil& spoil : spoils) {
    // Each case starts from the undamaged image, so faults do not add up.
    std::string image = base;
    spoil.apply(image, l);
    EXPECT_EQ(fs_.Mount(Put(image, "bad.fs"), 0), spoil.expected) << spoil.what;
    EXPECT_EQ(Snapshot(fs_), before) << spoil.what;
  }
  // Truncated anywhere, the archive is refused as a whole (every byte of the directory, a sample
  // of the file data).
  for (uint32_t cut = 0; cut < size; cut += cut < h ? 97 : 1) {
    const int r = fs_.Mount(Put(base.substr(0, cut), "cut.fs"), 0);
    // After a cut, the last four bytes left stand where the header offset is expected and may
    // point anywhere. The mount can therefore fail on a range or on the version, and both answers
    // are accepted.
    EXPECT_TRUE(r == 6 || r == 7) << "cut at " << cut << " gave " << r;
    EXPECT_EQ(Snapshot(fs_), before) << "cut at " << cut;
  }
  EXPECT_EQ(ReadPath("data\\texts\\a.eng"), "the good one");
  // The failed mounts took no archive index: the next good archive is the second one.
  ASSERT_EQ(fs_.Mount(Put(base, "base.fs"), 0), 1);
  for (const PackedDirectory& d : fs_.Directories()) {
    // Indexes count from 0, so the second archive has 1. The base archive also replaced the one
    // file of the good archive, so no entry with index 0 is left.
    for (const PackedFileEntry& f : d.files) EXPECT_EQ(f.archiveIndex, 1) << f.name;
  }
}

TEST_F(PackedFileSystemTest, ARecordNamingNoFolderIsLeftOutAndTheRestMounts) {
  ArchiveLayout l;
  const std::string base = BaseArchive().Build(&l);
  const size_t rec0 = l.fileTableOffset;  // data\texts\a.eng, stored
  struct Case {
    const char* what;
    // The 16 bits as they stand in the record. They are read as signed, so 0xFFFE is reported as
    // -2 and 0x8000 as -32768. A value of -1 is valid and means the top folder.
    uint16_t index;
    int16_t reported;
  } cases[] = {
      {"folder index -2", 0xFFFE, -2},
      {"folder index past the folders", 5, 5},
      {"folder index -32768", 0x8000, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackedFileSystem fs;
    std::string image = base;
    // Low byte first: 0xFFFE is written as FE, then FF.
    image[rec0 + 12] = static_cast<char>(c.index & 0xFF);
    image[rec0 + 13] = static_cast<char>(c.index >> 8);
    // Holds an old entry on purpose: Mount must clear the list before it adds its own, so exactly
    // one entry is expected.
    std::vector<ArchiveLeftOut> leftOut = {ArchiveLeftOut{99, "stale", 1}};
    ASSERT_EQ(fs.Mount(Put(image, "left.fs"), 0, &leftOut), 1);
    ASSERT_EQ(leftOut.size(), 1u);
    EXPECT_EQ(leftOut[0].record, 0u);
    EXPECT_EQ(leftOut[0].name, "a.eng");
    EXPECT_EQ(leftOut[0].directoryIndex, c.reported);
    EXPECT_EQ(fs.Open("data\\texts\\a.eng", 0), -1);
    // The file must not turn up in the top folder instead, as it would if any negative index were
    // taken for -1.
    EXPECT_EQ(fs.Exists("a.eng"), 0);
    // The other files and every folder are there and read whole.
    for (const auto& [path, data] : {std::pair<const char*, std::string>{"data\\units\\tank\\def", SampleData(6000, 8)},
                                     {"top.bin", SampleData(300, 9)}}) {
      const int32_t id = fs.Open(path, 0);
      ASSERT_GE(id, 0) << path;
      EXPECT_EQ(ReadAll(fs, id), data) << path;
      fs.Close(id);
    }
    int folders = 0;
    // Adds 1 for each folder of that name. The folder stays in the tree exactly once, even though
    // its only file was left out.
    for (const PackedDirectory& d : fs.Directories()) folders += d.name == "data\\texts";
    EXPECT_EQ(folders, 1);
  }
  // A good archive reports nothing left out.
  std::vector<ArchiveLeftOut> leftOut = {ArchiveLeftOut{}};
  ASSERT_EQ(fs_.Mount(Put(base, "good.fs"), 0, &leftOut), 1);
  EXPECT_TRUE(leftOut.empty());
}

TEST_F(PackedFileSystemTest, AStoredFileReadsItsStoredBytesAndReportsItsUnpackedSize) {
  ArchiveLayout l;
  const std::string base = BaseArchive().Build(&l);
  const size_t rec0 = l.fileTableOffset;  // data\texts\a.eng: "text a", stored
  // One more and one less than the 6 bytes stored. For a stored file the reads follow the stored
  // size, while GetSize and GetFileSize report the unpacked one, so with 3 the stream still
  // delivers all 6 bytes.
  for (uint32_t unpacked : {7u, 3u}) {
    SCOPED_TRACE(unpacked);
    PackedFileSystem fs;
    std::string image = base;
    datakit::PatchU32(image, rec0 + 8, unpacked);
    std::vector<ArchiveLeftOut> leftOut;
    ASSERT_EQ(fs.Mount(Put(image, "sizes.fs"), 0, &leftOut), 1);
    EXPECT_TRUE(leftOut.empty());
    EXPECT_EQ(fs.GetFileSize("data\\texts\\a.eng"), static_cast<int32_t>(unpacked));
    // No buffer, one larger than the file and one smaller than the pieces of 4, so neither the
    // buffered nor the direct path may stop at the unpacked size.
    for (int buffer : {0, 4096, 2}) {
      const int32_t id = fs.Open("data\\texts\\a.eng", buffer);
      ASSERT_GE(id, 0);
      EXPECT_EQ(fs.GetSize(id), static_cast<int32_t>(unpacked));
      EXPECT_EQ(ReadAll(fs, id, 4), "text a") << buffer;
      char c;
      EXPECT_EQ(fs.Read(id, &c, 1), -2);
      fs.Close(id);
    }
  }
}

// A one-file archive written by hand, for names the writer refuses to make.
std::string HandMadeArchive(const std::string& fileName) {
  // The image is four data bytes, a 24-byte header, the file name with its zero, one 20-byte
  // record and the trailer. There are no folder names, so the header's folder size and count are
  // both 0.
  datakit::ByteWriter w;
  w.Bytes("data");
  // The header begins right after the data, at 4. The trailer at the end repeats this number,
  // which is how the mount finds the header.
  const uint32_t header = static_cast<uint32_t>(w.size());
  w.U32(0);
  w.U32(4096);
  w.U32(0);
  w.U32(0);
  // Counts the closing zero, which CString writes after the name; the two must agree or the record
  // table would start in the wrong place.
  w.U32(static_cast<uint32_t>(fileName.size() + 1));
  w.U32(1);
  w.CString(fileName);
  w.U32(0);
  w.U32(4);
  w.U32(4);
  // Folder index -1 puts the file in the top folder, so it opens by its bare name.
  w.I16(-1);
  w.U16(0);
  w.U16(0);
  w.U16(0);
  w.U32(header);
  return w.str();
}

TEST_F(PackedFileSystemTest, NamesOf260CharactersOrMoreAreRefused) {
  // With its closing zero a name of 259 characters takes 260 bytes, the longest that is accepted;
  // one more makes the whole archive fail with 6.
  EXPECT_EQ(fs_.Mount(Put(HandMadeArchive(std::string(259, 'n')), "ok.fs"), 0), 1);
  EXPECT_EQ(ReadPath(std::string(259, 'n')), "data");
  const std::string before = Snapshot(fs_);
  EXPECT_EQ(fs_.Mount(Put(HandMadeArchive(std::string(260, 'm')), "long.fs"), 0), 6);
  EXPECT_EQ(Snapshot(fs_), before);
}

TEST_F(PackedFileSystemTest, NameBlocksMayEndWithZeroPadding) {
  // The file-name block holds "abc" and four zero bytes.
  datakit::ByteWriter b;
  b.Bytes("data");
  b.U32(0);
  b.U32(4096);
  b.U32(0);
  b.U32(0);
  // Three letters and four zeros make 7. The count that follows stays at 1, so the spare zeros
  // must be taken neither for further empty names nor for damage.
  b.U32(7);
  b.U32(1);
  b.Bytes(std::string("abc\0\0\0\0", 7));
  b.U32(0);
  b.U32(4);
  b.U32(4);
  b.I16(-1);
  b.U16(0);
  b.U16(0);
  b.U16(0);
  // The header offset in the trailer: the header follows the four bytes of "data".
  b.U32(4);
  EXPECT_EQ(fs_.Mount(Put(b.str()), 0), 1);
  EXPECT_EQ(ReadPath("abc"), "data");
}

// ---------------------------------------------------------------- enumeration

std::vector<std::string> ListFiles(PackedFileSystem& fs, const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  // Must start as null: the first call creates the search and stores it here, and later calls go
  // on from it. Running to the end sets it back to null, which is checked after the loop, so a
  // finished search leaves nothing for the caller to release.
  PackedFileFind* find = nullptr;
  while (fs.FindNextFile(folder, pattern, &find)) names.push_back(find->currentName);
  EXPECT_EQ(find, nullptr);
  return names;
}

std::vector<std::string> ListFolders(PackedFileSystem& fs, const std::string& parent, const std::string& pattern) {
  std::vector<std::string> names;
  // The same rule as for files: null to begin with, and null again once the last folder was given.
  PackedFileFind* find = nullptr;
  while (fs.FindNextDirectory(parent, pattern, &find)) names.push_back(find->currentName);
  EXPECT_EQ(find, nullptr);
  return names;
}

using Names = std::vector<std::string>;

TEST_F(PackedFileSystemTest, FindNextFileListsTheArchiveThenTheDisk) {
  ArchiveWriter w;
  // Added before a.eng on purpose: the expected lists have the names in order, not in the order
  // they were added.
  w.AddFile("data\\texts\\b.eng", "b");
  w.AddFile("data\\texts\\a.eng", "a", Method(2));
  w.AddFile("data\\texts\\c.ger", "c");
  w.AddFile("data\\texts\\sub\\z.eng", "z");
  // Differs from the archived b.eng only in letter case, so it must not be listed a second time.
  dir_.Write("data/texts/B.ENG", "loose b");
  dir_.Write("data/texts/d.eng", "d");
  dir_.Write("data/texts/e.ger", "e");
  dir_.Write("data/texts/f.eng/inside", "a folder named like a file");
  dir_.Write("data/other/x.txt", "x");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);

  struct Case {
    const char* folder;
    const char* pattern;
    Names expected;
  };
  // Archived names come first, then those found only on disk. For "?.eng" the disk search would
  // also match B.ENG, but that name is still left out because the archive has it, although the
  // archive's own search did not list it. A closing backslash on the folder makes no difference,
  // and an empty pattern finds nothing.
  const Case cases[] = {
      {"data\\texts", "*.eng", {"a.eng", "b.eng", "d.eng"}},
      {"DATA\\Texts\\", "*.ENG", {"a.eng", "b.eng", "d.eng"}},
      {"data\\texts", "*", {"a.eng", "b.eng", "c.ger", "d.eng", "e.ger"}},
      {"data\\texts", "?.eng", {"d.eng"}},  // '?' is literal in the archive, a wildcard on disk
      {"data\\texts\\sub", "*", {"z.eng"}},
      {"data\\other", "*.txt", {"x.txt"}},
      {"data\\nowhere", "*", {}},
      {"data\\texts", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListFiles(fs_, c.folder, c.pattern), c.expected) << c.folder << " " << c.pattern;
}

TEST_F(PackedFileSystemTest, FindNextDirectoryListsDirectChildrenOnly) {
  ArchiveWriter w;
  // m1 holds no file of its own in the archive, only a folder below it. It must still be listed as
  // a child of "data\\scenarios", and "sub" must appear only when m1 itself is asked about.
  w.AddFile("data\\scenarios\\m1\\sub\\deep.def", "x");
  w.AddFile("data\\scenarios\\M2\\def", "x");
  // A folder without any file, to show that the listing comes from the folders and is not worked
  // out from file paths.
  w.AddDirectory("data\\scenarios\\empty");
  w.AddFile("data\\scenariosX\\def", "a sibling with the same beginning");
  dir_.Write("data/scenarios/m3/def", "on disk");
  dir_.Write("data/scenarios/m1/def", "also on disk");
  dir_.Write("data/scenarios/file.txt", "a file, not a folder");
  ASSERT_EQ(fs_.Mount(Put(w), 0), 1);

  struct Case {
    const char* parent;
    const char* pattern;
    Names expected;
  };
  // Archived folders come first, ordered without regard to case, so M2 follows m1; m3 exists only
  // on disk and comes last. The m1 on disk adds no second entry, and an empty parent means the top
  // folder.
  const Case cases[] = {
      {"data\\scenarios", "*", {"empty", "m1", "M2", "m3"}},
      {"data\\scenarios", "m*", {"m1", "M2", "m3"}},
      {"data\\scenarios\\m1", "*", {"sub"}},
      {"data", "*", {"scenarios", "scenariosX"}},
      {"", "*", {"data"}},
      {"data\\nowhere", "*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListFolders(fs_, c.parent, c.pattern), c.expected) << c.parent << " " << c.pattern;
}

}  // namespace
}  // namespace kvz
