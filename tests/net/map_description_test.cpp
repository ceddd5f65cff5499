// Multiplayer map descriptions: the reader's table of good and refused files, the search of
// data\map_desc through the archive and the disk, and the sorted list the create page shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/map_desc_writer.h"
#include "net/map_description.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

using datakit::MapDescFile;
using datakit::Utf16;

// The baseline record for the refusal table. It stays within every limit, so a case that changes
// one thing is refused for that thing alone. islandCount is left unset here, and the written file
// still counts its three islands.
MapDescFile ThreeIsles() {
  MapDescFile file;
  file.name = u"Three Isles";
  file.mapSet = u"isles3";
  file.modeFlags = 2;
  file.reserved = 0x5a;
  file.islands = {u"North", u"South", u"East"};
  return file;
}

// Returns what the parser returns: the island count for a good file, 0 included, and -1 for a
// refused one. Test for success with >= 0, not with a truth check.
int Parse(const std::string& bytes, MapDescription& out, std::string* reason = nullptr) {
  return ParseMapDescription(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, reason);
}

TEST(MapDescriptionTest, AGoodFileGivesItsFieldsAndIslands) {
  MapDescFile file = ThreeIsles();
  // Characters of the upper half of the code page: U+00E9 and the euro sign U+20AC (0x80).
  file.islands[2] = u"\u00c9st \u20ac";
  MapDescription read;
  ASSERT_EQ(Parse(datakit::MapDescFileBytes(file), read), 3);
  EXPECT_EQ(read.name, "Three Isles");
  EXPECT_EQ(read.mapSet, "isles3");
  EXPECT_EQ(read.modeFlags, 2u);
  EXPECT_EQ(read.reserved, 0x5a);
  EXPECT_EQ(read.islandCount, 3);
  // U+00C9 keeps its value as the single byte 0xC9, while the euro sign moves from U+20AC to 0x80,
  // so a reader that merely dropped the high byte would give 0xAC and fail here.
  EXPECT_EQ(read.islandNames, (std::vector<std::string>{"North", "South", "\xc9st \x80"}));
}

// Every way a file is refused, and the limits that still pass. A refused file leaves the record
// as it was.
TEST(MapDescriptionTest, FilesAtAndBeyondTheLimits) {
  // `result` is the exact return value and `reason` the exact refusal text, empty for a file that
  // passes. Rewording a message in the parser means changing it here too.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* reason;
  };
  // Builds a fresh ThreeIsles for each case, so no change carries over into the next one.
  auto with = [](auto change) {
    MapDescFile file = ThreeIsles();
    change(file);
    return datakit::MapDescFileBytes(file);
  };
  const std::string good = datakit::MapDescFileBytes(ThreeIsles());
  // The cuts follow the layout of the strings, two bytes per character plus a two-byte terminator.
  // "Three Isles" takes 2 x 12 = 24 bytes and "isles3" 2 x 7 = 14; one more byte for the mode
  // flags makes 39. Taking 3 bytes off the end removes the terminator of "East" and half of its
  // last letter. Setting islandCount changes the written count without adding names: 255 must be
  // refused for the count itself, before the reader runs out of strings.
  const std::vector<Case> cases = {
      {"no islands", with([](MapDescFile& f) { f.islands.clear(); }), 0, ""},
      {"eight islands", with([](MapDescFile& f) { f.islands.assign(8, u"I"); }), 8, ""},
      {"119 characters", with([](MapDescFile& f) { f.name = Utf16(std::string(119, 'n')); }), 3, ""},
      {"empty strings", with([](MapDescFile& f) { f.mapSet.clear(); f.islands[1].clear(); }), 3, ""},
      {"120 characters", with([](MapDescFile& f) { f.islands[2] = Utf16(std::string(120, 'i')); }), -1,
       "a string is longer than 119 characters"},
      {"nine islands", with([](MapDescFile& f) { f.islands.assign(9, u"I"); }), -1, "the island count is above 8"},
      {"count 255", with([](MapDescFile& f) { f.islandCount = 255; }), -1, "the island count is above 8"},
      {"a character outside the code page", with([](MapDescFile& f) { f.name = u"Isles \u0416"; }), -1,
       "a string has a character outside Windows-1252"},
      {"an unassigned byte's code point", with([](MapDescFile& f) { f.mapSet = u"\u0081"; }), -1,
       "a string has a character outside Windows-1252"},
      {"half of a surrogate pair", with([](MapDescFile& f) { f.islands[0] = std::u16string(1, char16_t{0xd83d}); }), -1,
       "a string has a character outside Windows-1252"},
      {"more islands counted than written", with([](MapDescFile& f) { f.islandCount = 4; }), -1,
       "a string has no terminator"},
      {"cut inside the last island", good.substr(0, good.size() - 3), -1, "a string has no terminator"},
      {"cut after the mode flags", good.substr(0, 2 * 12 + 2 * 7 + 1), -1, "the file ends early"},
      {"cut to one byte", good.substr(0, 1), -1, "a string has no terminator"},
      {"empty", "", -1, "a string has no terminator"},
  };
  for (const Case& c : cases) {
    MapDescription read;
    // A marker that a parser filling the record as it goes would overwrite before it reaches the
    // bad part.
    read.name = "kept";
    std::string reason;
    EXPECT_EQ(Parse(c.bytes, read, &reason), c.result) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    if (c.result < 0) {
      EXPECT_EQ(read.name, "kept") << c.what;
    }
  }
}

// The mounted archives are shared state reached through FileSystem(), so they are unmounted on
// both sides of each test and none is carried into the next.
class MapDescriptionFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { FileSystem().UnmountAll(); }
  void TearDown() override { FileSystem().UnmountAll(); }
  // The island count doubles as a marker: tests give files different counts to tell which one was
  // read. A count of 9 makes a file the parser refuses.
  static std::string Description(const char16_t* name, int islands) {
    MapDescFile file;
    file.name = name;
    file.mapSet = u"set";
    file.islands.assign(static_cast<size_t>(islands), u"Isle");
    return datakit::MapDescFileBytes(file);
  }
  test::TempDir dir_;
  // Must stay declared after dir_, whose path it needs; members are also destroyed in reverse
  // order, so this one goes first.
  test::ScopedChdir cd_{dir_.path()};
};

// The archive's descriptions come first, then the disk's that the archive lacks; a description
// only in the archive is read, a loose file of the same name wins over the archived one, and
// unreadable files are passed over.
TEST_F(MapDescriptionFolderTest, DescriptionsAreFoundInTheArchiveAndOnTheDisk) {
  datakit::ArchiveWriter archive;
  datakit::ArchiveFileOptions packed;
  // One entry uses this method and the other the default options, so the search meets both.
  packed.method = datakit::kMethodBlocks4K;
  ASSERT_TRUE(archive.AddFile("data\\map_desc\\packed.def", Description(u"Archived Isles", 2), packed));
  ASSERT_TRUE(archive.AddFile("data\\map_desc\\both.def", Description(u"Old Isles", 2)));
  dir_.Write("data/system.fs", archive.Build());
  dir_.Write("data/map_desc/both.def", Description(u"Overlaid Isles", 5));
  dir_.Write("data/map_desc/loose.def", Description(u"Loose Isles", 4));
  dir_.Write("data/map_desc/broken.def", Description(u"Broken Isles", 9));
  // The content is a valid description, so only the .txt extension can keep it out of the results.
  dir_.Write("data/map_desc/notes.txt", Description(u"Not A Description", 2));
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);

  MapDescription found;
  ASSERT_TRUE(FindMapDescription("ARCHIVED isles", found));
  EXPECT_EQ(found.name, "Archived Isles");
  EXPECT_EQ(found.islandCount, 2);
  ASSERT_TRUE(FindMapDescription("loose ISLES", found));
  EXPECT_EQ(found.islandCount, 4);
  ASSERT_TRUE(FindMapDescription("Overlaid Isles", found));
  EXPECT_EQ(found.islandCount, 5);
  // Missing ones leave the record as it was.
  EXPECT_FALSE(FindMapDescription("Old Isles", found));
  // broken.def holds nine islands, one above the limit.
  EXPECT_FALSE(FindMapDescription("Broken Isles", found));
  EXPECT_FALSE(FindMapDescription("Not A Description", found));
  // `found` is never reset between searches, so it still holds the last successful one.
  EXPECT_EQ(found.name, "Overlaid Isles");
  EXPECT_EQ(MapDescriptionNames(), (std::vector<std::string>{"Archived Isles", "Loose Isles", "Overlaid Isles"}));
  EXPECT_EQ(ReadMapDescription("data\\map_desc\\missing.def", found), -1);
}

// Only the island count separates the equal names: 2 means a.def was found, 3 would mean b.def.
TEST_F(MapDescriptionFolderTest, TheFirstOfTwoEqualNamesIsFoundAndNamesSortWithoutCase) {
  dir_.Write("data/map_desc/a.def", Description(u"beta", 2));
  dir_.Write("data/map_desc/b.def", Description(u"BETA", 3));
  dir_.Write("data/map_desc/c.def", Description(u"Alpha", 4));
  dir_.Write("data/map_desc/d.def", Description(u"gamma", 4));
  MapDescription found;
  ASSERT_TRUE(FindMapDescription("Beta", found));
  EXPECT_EQ(found.islandCount, 2);
  // Both equal names stay in the list, in the order of their files. A plain byte comparison would
  // put "BETA" before "beta".
  EXPECT_EQ(MapDescriptionNames(), (std::vector<std::string>{"Alpha", "beta", "BETA", "gamma"}));
}

}  // namespace
}  // namespace kvz
