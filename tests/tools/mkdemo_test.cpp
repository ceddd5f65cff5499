// The demo folder that mkdemo writes is a game folder the engine reads: an archive that mounts,
// archived texts, and a loose file that wins over its archived copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "game/game_constants.h"
#include "platform/sys.h"
#include "render/jpeg_dib.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

TEST(MkdemoTest, WritesAFolderTheEngineReads) {
  test::TempDir dir;
  std::string command = std::string(KVZ_BINARY_DIR) + "/mkdemo " + dir.path() + "/demo > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  test::ScopedChdir cd(dir.path() + "/demo");

  PackedFileSystem fs;
  ASSERT_EQ(fs.Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  EXPECT_EQ(fs.Exists("data\\texts\\demo.eng"), 1);

  FileSystem().UnmountAll();
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), PackedFileSystem::kMountOk);
  ResetGameConstants();
  MinimumTurnTime = 0;
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 120);  // the loose copy, not the archived 90

  ResetTexts();
  LoadTextDatabase();
  EXPECT_STREQ(Texts().Get("DEMO_TITLE"), "Korvane demo");

  // The slide show's two pictures lie loose, one colour and one grey, and decode.
  for (const auto& [name, bits] : {std::pair{"data/slideshow/slide1.jpg", 24}, std::pair{"data/slideshow/slide2.jpg", 8}}) {
    std::string jpeg;
    ASSERT_TRUE(platform::ReadWholeFile(name, jpeg)) << name;
    uint32_t header = 0, total = 0;
    ASSERT_EQ(JpegGetDibSize(reinterpret_cast<const uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()), &header,
                             &total),
              1)
        << name;
    EXPECT_EQ(header, bits == 8 ? 40u + 1024u : 40u) << name;
    EXPECT_EQ(total - header, (bits == 8 ? 640u : 640u * 3) * 480u) << name;
  }

  ResetTexts();
  FileSystem().UnmountAll();
  ResetGameConstants();
}

}  // namespace
}  // namespace kvz
