// kvz-pack and the archive writer on paths held twice: the writer refuses a path it holds
// already (in any letter case or slash), and `kvz-pack list` says when an archive made without
// that check holds a path more than once, while its listing stays one line per path.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"

namespace kvz {
namespace {

TEST(ArchiveWriterTest, RefusesAPathItHoldsAlready) {
  datakit::ArchiveWriter w;
  ASSERT_TRUE(w.AddFile("data\\texts\\a.eng", "one"));
  for (const char* again : {"data\\texts\\a.eng", "DATA/Texts/A.ENG", "data\\TEXTS\\a.eng"}) {
    EXPECT_FALSE(w.AddFile(again, "two")) << again;
    EXPECT_FALSE(w.AddFileBest(again, "two")) << again;
  }
  EXPECT_TRUE(w.AddFile("data\\texts\\b.eng", "other name"));
  EXPECT_TRUE(w.AddFile("data\\a.eng", "same name, other folder"));
  EXPECT_EQ(w.fileCount(), 3u);

  test::TempDir dir;
  test::ScopedChdir cd(dir.path());
  dir.Write("data/system.fs", w.Build());
  PackedFileSystem fs;
  std::vector<std::pair<std::string, uint32_t>> repeated;
  ASSERT_EQ(fs.Mount("data\\system.fs", 0, nullptr, &repeated), PackedFileSystem::kMountOk);
  EXPECT_TRUE(repeated.empty());
  std::string text;
  ASSERT_EQ(fs.ReadWholeFile("data\\texts\\a.eng", text), PackedFileSystem::WholeRead::kRead);
  EXPECT_EQ(text, "one");
}

// An archive that holds "data\units\ship\def" three times and "top.txt" twice (a spoiled
// archive: the writer's fault knob lets it through): the mount names both with their counts,
// the game reads the last copy, and kvz-pack's listing has one line per path and says the rest
// on standard error.
TEST(KvzPackTest, ListSaysWhenAnArchiveHoldsAPathTwice) {
  datakit::ArchiveWriter w;
  w.faults().duplicatePaths = true;
  ASSERT_TRUE(w.AddFile("data\\units\\ship\\def", "first"));
  ASSERT_TRUE(w.AddFile("top.txt", "a"));
  ASSERT_TRUE(w.AddFile("DATA\\Units\\Ship\\DEF", "second"));
  ASSERT_TRUE(w.AddFile("data\\units\\ship\\proj.tga", "footprint"));
  ASSERT_TRUE(w.AddFile("data\\units\\ship\\def", "third"));
  ASSERT_TRUE(w.AddFile("top.txt", "b"));
  test::TempDir dir;
  dir.Write("spoiled.fs", w.Build());

  {
    test::ScopedChdir cd(dir.path());
    PackedFileSystem fs;
    std::vector<std::pair<std::string, uint32_t>> repeated;
    ASSERT_EQ(fs.Mount("spoiled.fs", 0, nullptr, &repeated), PackedFileSystem::kMountOk);
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"data\\units\\ship\\def", 3}, {"top.txt", 2}};
    EXPECT_EQ(repeated, expected);
    std::string text;
    ASSERT_EQ(fs.ReadWholeFile("data\\units\\ship\\def", text), PackedFileSystem::WholeRead::kRead);
    EXPECT_EQ(text, "third");
  }

  const test::ToolRun listing = test::RunTool("kvz-pack", "list " + dir.Path("spoiled.fs"));
  ASSERT_EQ(listing.exitCode, 0);
  EXPECT_EQ(listing.out, "top.txt\t1\ndata\\units\\ship\\def\t5\ndata\\units\\ship\\proj.tga\t9\n");
  const test::ToolRun both = test::RunTool("kvz-pack", "list " + dir.Path("spoiled.fs"), "", true);
  const std::string archive = dir.Path("spoiled.fs");
  EXPECT_NE(both.out.find("kvz-pack: " + archive + " holds data\\units\\ship\\def 3 times; only the last copy can be read\n"),
            std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find("kvz-pack: " + archive + " holds top.txt 2 times; only the last copy can be read\n"),
            std::string::npos)
      << both.out;
}

}  // namespace
}  // namespace kvz
