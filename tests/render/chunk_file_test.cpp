// The chunk container: a file assembled byte by byte here loads through every source, damaged
// files leave the reader closed, reads are checked against the caller's buffer, and the writer's
// files match the datakit's byte for byte and replace the old file only when complete.
#include "render/chunk_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/chunk_writer.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

// Writes the low byte first whatever the host's byte order, so 77 becomes 4D 00 00 00. The
// expected files are built from this and not from the code under test.
void U32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A small file written out by hand: type 77, version 0x10000, chunks {5: "hello"}, {9: empty},
// {5: "abc"} and the directory at offset 40.
std::string HandMadeFile() {
  // The header takes 32 bytes, the bodies 8 and the directory 4 + 3 * 12 = 40, so the file is 80
  // bytes long. Offsets are literals here: changing a body means changing the 40 in the header and
  // the entries after it.
  std::string f;
  U32(f, 0xCABADABA);
  U32(f, 77);
  U32(f, 0x10000);
  U32(f, 40);
  // Four words and these 16 zero bytes make up the 32-byte header, which is why the first body
  // starts at 32.
  f.append(16, '\0');
  f += "hello";  // 32..36
  f += "abc";    // 37..39
  U32(f, 3);
  U32(f, 5), U32(f, 32), U32(f, 5);
  // An empty chunk still has an offset, the one where the next body starts, so two entries share
  // 37.
  U32(f, 9), U32(f, 37), U32(f, 0);
  U32(f, 5), U32(f, 37), U32(f, 3);
  return f;
}

// Reads through the entry rather than the key, because a key lookup finds only the first of two
// chunks with the same key. The marker text keeps a failed read apart from an empty body, which
// gives "".
std::string Body(ChunkFileReader& r, const ChunkDirEntry* e) {
  std::vector<uint8_t> out;
  if (r.read_entry(out, e) != ChunkFileReader::kOk) return "<failed>";
  return std::string(out.begin(), out.end());
}

class ChunkFileTest : public ::testing::Test {
 protected:
  // Mounts are held by FileSystem() and not by the fixture, so they are dropped on both sides of a
  // test; otherwise an archive mounted by one test could answer the lookups of the next.
  void SetUp() override { FileSystem().UnmountAll(); }
  void TearDown() override { FileSystem().UnmountAll(); }
  test::TempDir dir_;
  // Must stay below dir_: it is initialised from dir_.path(), and members are destroyed in reverse
  // order, so this one goes before the folder does. Relative paths in the tests resolve inside
  // that folder.
  test::ScopedChdir cd_{dir_.path()};
};

// The assertions that stop do so only for this helper; the calling test carries on with its next
// source.
void ExpectHandMadeContents(ChunkFileReader& r) {
  ASSERT_TRUE(r.is_open());
  EXPECT_EQ(r.type(), 77u);
  EXPECT_EQ(r.version(), 0x10000u);
  EXPECT_EQ(r.chunk_size(5), 5u);  // the first of the two
  EXPECT_EQ(r.chunk_size(9), 0u);
  EXPECT_NE(r.find_entry(9), nullptr);
  EXPECT_EQ(r.find_entry(1), nullptr);
  EXPECT_EQ(r.chunk_size(1), 0u);
  char buffer[8] = {};
  ASSERT_EQ(r.read_chunk(buffer, sizeof buffer, 5), ChunkFileReader::kOk);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // A capacity of 0 is enough for a chunk of size 0, so the size check must refuse only what is
  // strictly larger than the buffer.
  EXPECT_EQ(r.read_chunk(buffer, 0, 9), ChunkFileReader::kOk);

  std::vector<uint32_t> keys, offsets, sizes;
  std::vector<std::string> bodies;
  // Passing null starts the walk, and passing the last entry continues it in directory order until
  // null comes back. This is the way to reach the second chunk with key 5.
  for (const ChunkDirEntry* e = r.next_entry(nullptr); e; e = r.next_entry(e)) {
    keys.push_back(e->key);
    offsets.push_back(e->offset);
    sizes.push_back(e->size);
    bodies.push_back(Body(r, e));
    // The file stores three words for an entry, so the flags exist only in the reader's memory.
    // For the second chunk 5 the bit can come only from the read in Body.
    EXPECT_EQ(e->flags & 1, 1u);  // marked read
  }
  EXPECT_EQ(keys, (std::vector<uint32_t>{5, 9, 5}));
  EXPECT_EQ(offsets, (std::vector<uint32_t>{32, 37, 37}));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{5, 0, 3}));
  EXPECT_EQ(bodies, (std::vector<std::string>{"hello", "", "abc"}));
}

TEST_F(ChunkFileTest, HandMadeFileLoadsFromDiskArchiveAndMemory) {
  const std::string file = HandMadeFile();
  dir_.Write("models/loose/hand.bin", file);
  datakit::ArchiveWriter archive;
  datakit::ArchiveFileOptions blocks;
  blocks.method = datakit::kMethodBlocks4K;
  ASSERT_TRUE(archive.AddFile("models\\packed\\hand.bin", file, blocks));
  ASSERT_TRUE(archive.AddFile("models\\stored\\hand.bin", file));
  dir_.Write("data/system.fs", archive.Build());
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);

  // The folders vary in case and in the trailing separator, and the name is asked for as HAND.bin
  // though it was stored as hand.bin, so lookups must ignore case on disk as well as in the
  // archive.
  for (const char* folder : {"models\\loose", "MODELS\\Loose\\", "models\\packed", "models\\stored"}) {
    SCOPED_TRACE(folder);
    ChunkFileReader r(folder, "HAND.bin");
    ExpectHandMadeContents(r);
  }
  ChunkFileReader memory(file.data(), file.size());
  ExpectHandMadeContents(memory);
  // A null name opens the folder string itself as the path.
  ChunkFileReader whole("models\\loose\\hand.bin", nullptr);
  ExpectHandMadeContents(whole);
}

TEST_F(ChunkFileTest, ReadsAreCheckedAgainstTheBufferAndTheFile) {
  std::string file = HandMadeFile();
  // A fourth entry whose body runs past the end of the file.
  file.resize(40);
  // The directory is rebuilt at offset 40, where the header still points, now with room for four
  // entries.
  U32(file, 4);
  U32(file, 5), U32(file, 32), U32(file, 5);
  U32(file, 9), U32(file, 37), U32(file, 0);
  U32(file, 5), U32(file, 37), U32(file, 3);
  // This body would end at 30 + 1000 = 1030 in a file of 92 bytes. The reader still opens: a
  // body's range matters when it is read, not when the directory is loaded.
  U32(file, 6), U32(file, 30), U32(file, 1000);
  ChunkFileReader r(file.data(), file.size());
  ASSERT_TRUE(r.is_open());

  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(r.read_chunk(buffer, 4, 5), ChunkFileReader::kTooLarge);
  EXPECT_EQ(r.read_chunk(buffer, sizeof buffer, 1), ChunkFileReader::kNoChunk);
  // Neither refusal above may touch the caller's buffer, so all eight fill characters are still
  // there.
  EXPECT_EQ(std::string(buffer, sizeof buffer), "########");
  // The chunk is both too large for the buffer and cut off by the file; the buffer check comes
  // first and decides the result.
  EXPECT_EQ(r.read_chunk(buffer, sizeof buffer, 6), ChunkFileReader::kTooLarge);
  std::vector<uint8_t> out{1, 2, 3};
  // A vector has no capacity to exceed, so this overload gets as far as the file check. On failure
  // the vector keeps its old contents.
  EXPECT_EQ(r.read_chunk(out, 6), ChunkFileReader::kShortRead);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  // With 2000 bytes the 1000 of chunk 6 would fit, which leaves the end of the file as the reason
  // for the failure.
  std::vector<char> big(2000, '#');
  EXPECT_EQ(r.read_chunk(big.data(), big.size(), 6), ChunkFileReader::kShortRead);

  // An entry of another reader is no entry of this one.
  ChunkFileReader other(file.data(), file.size());
  // Both readers hold the same bytes, so key, offset and size agree. The entry must be told apart
  // by which directory it sits in.
  EXPECT_EQ(r.read_entry(out, other.next_entry(nullptr)), ChunkFileReader::kNoChunk);
  EXPECT_EQ(r.next_entry(other.next_entry(nullptr)), nullptr);

  r.close();
  EXPECT_FALSE(r.is_open());
  EXPECT_EQ(r.read_chunk(buffer, sizeof buffer, 5), ChunkFileReader::kNotOpen);
  EXPECT_EQ(r.read_chunk(out, 5), ChunkFileReader::kNotOpen);
  EXPECT_EQ(r.chunk_size(5), 0u);
  EXPECT_EQ(r.next_entry(nullptr), nullptr);
  EXPECT_EQ(r.type(), 0u);
}

TEST_F(ChunkFileTest, DamagedFilesLeaveTheReaderClosed) {
  const std::string good = HandMadeFile();
  // Overwrites one little-endian word in a copy of the good file: offset 0 is the magic, 12 the
  // directory offset and 40 the entry count.
  auto patched = [&](size_t offset, uint32_t value) {
    std::string f = good;
    for (int i = 0; i < 4; ++i) f[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return f;
  };
  struct Case {
    const char* name;
    std::string file;
  };
  // The good file has 80 bytes. A directory at 78 leaves two bytes for the four-byte count, and
  // cutting 12 bytes leaves room for two entries where the count says three. The huge count tests
  // the arithmetic: 44 + 0xFFFFFFFF * 12 wraps to 32 in 32 bits, which would seem to fit.
  const Case cases[] = {
      {"empty", ""},
      {"header of 31 bytes", good.substr(0, 31)},
      {"header only", good.substr(0, 32)},
      {"wrong magic", patched(0, 0xCABADABB)},
      {"directory past the end", patched(12, static_cast<uint32_t>(good.size()) + 1)},
      {"directory offset far away", patched(12, 0xFFFFFFF0u)},
      {"count cut off", patched(12, static_cast<uint32_t>(good.size()) - 2)},
      {"one entry short", good.substr(0, good.size() - 12)},
      {"entry cut in the middle", good.substr(0, good.size() - 5)},
      {"huge count", patched(40, 0xFFFFFFFFu)},
      {"directory in the header", patched(12, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("bad/file.bin", c.file);
    ChunkFileReader fromDisk("bad", "file.bin");
    ChunkFileReader fromMemory(c.file.data(), c.file.size());
    // Disk and memory must refuse the same bytes in the same way, and a refused file must not
    // leave a type or version behind from a header that was already read.
    for (ChunkFileReader* r : {&fromDisk, &fromMemory}) {
      EXPECT_FALSE(r->is_open());
      EXPECT_EQ(r->type(), 0u);
      EXPECT_EQ(r->version(), 0u);
      EXPECT_EQ(r->chunk_size(5), 0u);
      EXPECT_EQ(r->next_entry(nullptr), nullptr);
      char buffer[8];
      EXPECT_EQ(r->read_chunk(buffer, sizeof buffer, 5), ChunkFileReader::kNotOpen);
    }
  }
  ChunkFileReader missing("bad", "missing.bin");
  EXPECT_FALSE(missing.is_open());
  ChunkFileReader noPath(nullptr, nullptr);
  EXPECT_FALSE(noPath.is_open());
}

TEST_F(ChunkFileTest, EmptyDirectoryOpens) {
  std::string f;
  U32(f, 0xCABADABA);
  U32(f, 261);
  U32(f, 0x10000);
  // The directory may begin directly after the header; with a count of 0 the whole file is 36
  // bytes.
  U32(f, 32);
  f.append(16, '\0');
  U32(f, 0);
  ChunkFileReader r(f.data(), f.size());
  ASSERT_TRUE(r.is_open());
  EXPECT_EQ(r.type(), 261u);
  for (uint32_t key : {0u, 1u, 256u, 0xFFFFFFFFu}) EXPECT_EQ(r.chunk_size(key), 0u);
  EXPECT_EQ(r.next_entry(nullptr), nullptr);
}

TEST_F(ChunkFileTest, WriterWithoutChunksWritesHeaderAndEmptyDirectory) {
  {
    ChunkFileWriter w("save", "empty.bin");
    EXPECT_FALSE(w.is_open());  // no such folder yet
  }
  std::filesystem::create_directories(dir_.Path("save"));
  {
    // The block ends the writer's life before the file is compared, since it is the destructor
    // that writes it here.
    ChunkFileWriter w("save\\", "empty.bin");
    ASSERT_TRUE(w.is_open());
    EXPECT_EQ(w.path(), "save\\empty.bin");
    w.set_type(64000);
    EXPECT_EQ(w.set_version(0x10000), 0x10000u);
  }  // finished by the destructor
  std::string expected;
  U32(expected, 0xCABADABA);
  U32(expected, 64000);
  U32(expected, 0x10000);
  U32(expected, 32);
  expected.append(16, '\0');
  U32(expected, 0);
  EXPECT_EQ(dir_.Read("save/empty.bin"), expected);
  EXPECT_EQ(expected.size(), 36u);
}

TEST_F(ChunkFileTest, WriterMatchesTheDatakitAndTheReader) {
  std::filesystem::create_directories(dir_.Path("save"));
  const std::string big(5000, 'x');
  ChunkFileWriter w("save", "eaipaths3");
  ASSERT_TRUE(w.is_open());
  w.set_type(63488);
  w.set_version(0x10000);
  EXPECT_EQ(w.add_chunk(63489, 3, "abc"), ChunkFileWriter::kOk);
  // Null data is accepted when the size is 0; with a size above 0 it is an error that closes the
  // writer.
  EXPECT_EQ(w.add_chunk(63490, 0, nullptr), ChunkFileWriter::kOk);
  EXPECT_EQ(w.add_chunk(63491, static_cast<uint32_t>(big.size()), big.data()), ChunkFileWriter::kOk);
  EXPECT_EQ(w.add_chunk(63489, 2, "de"), ChunkFileWriter::kOk);
  EXPECT_FALSE(dir_.Exists("save/eaipaths3"));  // nothing is written before the end
  ASSERT_TRUE(w.finish());
  EXPECT_FALSE(w.is_open());
  EXPECT_EQ(w.add_chunk(1, 1, "z"), ChunkFileWriter::kNotOpen);
  EXPECT_FALSE(w.finish());

  datakit::ChunkFileBuilder expected(63488, 0x10000);
  // Chunks must be added in the same order as above, because the comparison covers the order of
  // bodies and directory entries too.
  expected.Add(63489, "abc").Add(63490, "").Add(63491, big).Add(63489, "de");
  const std::string written = dir_.Read("save/eaipaths3");
  EXPECT_EQ(written, expected.Build());

  ChunkFileReader r("save", "eaipaths3");
  ASSERT_TRUE(r.is_open());
  EXPECT_EQ(r.type(), 63488u);
  std::vector<std::string> bodies;
  for (const ChunkDirEntry* e = r.next_entry(nullptr); e; e = r.next_entry(e)) bodies.push_back(Body(r, e));
  EXPECT_EQ(bodies, (std::vector<std::string>{"abc", "", big, "de"}));
}

TEST_F(ChunkFileTest, FailedWritesReportFailureAndLeaveTheOldFile) {
  std::filesystem::create_directories(dir_.Path("save/work"));
  dir_.Write("save/work/xcl0102", "old contents");
  {
    ChunkFileWriter w("save\\work", "xcl0102");
    ASSERT_TRUE(w.is_open());
    w.set_type(261);
    w.set_version(0x10000);
    EXPECT_EQ(w.add_chunk(1025, 4, "data"), ChunkFileWriter::kOk);
    EXPECT_EQ(dir_.Read("save/work/xcl0102"), "old contents");
    // A body without data is refused and the writer gives up: nothing is written.
    EXPECT_EQ(w.add_chunk(1026, 4, nullptr), ChunkFileWriter::kWriteFailed);
    EXPECT_FALSE(w.is_open());
    EXPECT_FALSE(w.finish());
  }
  EXPECT_EQ(dir_.Read("save/work/xcl0102"), "old contents");
  {
    ChunkFileWriter w("save\\work", "xcl0102");
    ASSERT_TRUE(w.is_open());
    // Without this call the destructor would finish the file and replace the old contents with an
    // empty directory.
    w.abandon();
  }
  EXPECT_EQ(dir_.Read("save/work/xcl0102"), "old contents");

  // The folder disappears before the file is finished.
  std::filesystem::create_directories(dir_.Path("save/gone"));
  ChunkFileWriter lost("save\\gone", "eaiitm1");
  ASSERT_TRUE(lost.is_open());
  // The size is passed separately, so the zero bytes in the literal are part of the body and do
  // not end it.
  EXPECT_EQ(lost.add_chunk(64001, 4, "\1\0\0\0"), ChunkFileWriter::kOk);
  std::filesystem::remove_all(dir_.Path("save/gone"));
  // Opening and adding succeeded while the folder existed, so the loss shows only in the result of
  // finish; callers have to check it.
  EXPECT_FALSE(lost.finish());

  // A folder in place of the file, and an empty path.
  ChunkFileWriter folder("save", "work");
  EXPECT_FALSE(folder.is_open());
  ChunkFileWriter none(nullptr, nullptr);
  EXPECT_FALSE(none.is_open());
  EXPECT_EQ(none.add_chunk(1, 0, nullptr), ChunkFileWriter::kNotOpen);
}

// A separator is added only between two non-empty parts and only if the folder does not already
// end in one.
TEST(ChunkPathTest, JoinsFolderAndName) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"data\\units", "tank.ani", "data\\units\\tank.ani"},
      {"data\\units\\", "tank.ani", "data\\units\\tank.ani"},
      {"data\\units\\tank.ani", nullptr, "data\\units\\tank.ani"},
      {"data\\units\\tank.ani", "", "data\\units\\tank.ani"},
      {"", "tank.ani", "tank.ani"},
      {nullptr, "tank.ani", "tank.ani"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinChunkPath(c.folder, c.name), c.path);
}

}  // namespace
}  // namespace kvz
