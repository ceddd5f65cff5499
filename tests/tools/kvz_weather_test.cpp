// kvz-weather on weather.def files written by the data kit: the schedule's log lines at mission
// start, the refills as the game time passes the records, its failures and its arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "datakit/datakit.h"
#include "datakit/weather_writer.h"
#include "support/demo_folder.h"
#include "support/temp_dir.h"
#include "tools/tool_run.h"
#include "support/build_paths.h"

namespace kvz {
namespace {

std::string Record(double temperature, double time, int type, double direction, double strength) {
  char text[256];
  std::snprintf(text, sizeof text, "\n\n\tTemperature %f\n\tTime %f\n\tType %d\n\tWind direction %f\n\tWind strength  %f",
                temperature, time, type, direction, strength);
  return text;
}

class KvzWeatherTest : public ::testing::Test {
 protected:
  // Every type certain after the one before (sunny -> cloudy -> rainy -> snowy -> sunny), each
  // at one temperature and strength and without turning the wind, so the output needs no
  // random draw to be known.
  KvzWeatherTest() {
    def_.time = 400.0f;  // four records
    def_.changeTime = 100.0f;
    def_.prob = {{"sunny", {0, 1, 0, 0}}, {"cloudy", {0, 0, 1, 0}}, {"rainy", {0, 0, 0, 1}}, {"snowy", {1, 0, 0, 0}}};
    def_.temper = {{"sunny", 30, 30}, {"cloudy", 15, 15}, {"rainy", 10, 10}, {"snowy", -5, -5}};
    def_.wind = {{"sunny", 1, 1, 0, 0}, {"cloudy", 2, 2, 0, 0}, {"rainy", 3, 3, 0, 0}, {"snowy", 4, 4, 0, 0}};
    def_.records = {{"rainy", 12.5f, 6.0f, 1.5f, 0.0f}};
  }
  test::ToolRun Run(const std::string& arguments) {
    dir_.Write("weather.def", datakit::WeatherDefText(def_));
    return test::RunTool("kvz-weather", arguments + " '" + dir_.Path("weather.def") + "'");
  }

  datakit::WeatherDef def_;
  test::TempDir dir_;
};

TEST_F(KvzWeatherTest, PrintsTheScheduleOfAMissionStart) {
  const test::ToolRun run = Run("--seed 7");
  ASSERT_EQ(run.exitCode, 0);
  // The scheduled rainy record at 0, then snowy, sunny and cloudy a period apart; a drawn record
  // turns the wind of its own slot, which is still empty.
  const std::string expected = "\n\tWeathers: (count is 4)\n\n" + Record(12.5, 0, 2, 1.5, 6) + Record(-5, 400, 3, 0, 4) +
                               Record(30, 800, 0, 0, 1) + Record(15, 1200, 1, 0, 2);
  EXPECT_EQ(run.out, expected);
}

TEST_F(KvzWeatherTest, UntilPrintsEveryRefillAsTheRecordsArePassed) {
  const test::ToolRun run = Run("--until 900");
  ASSERT_EQ(run.exitCode, 0);
  // The scheduled record at 0 is in force until the drawn one at 400 is passed at 400.1 s; the
  // one at 800 is passed at 800.1 s.
  const std::string refills =
      "GameServer::GenerWeatherFrame: generated weather, time = 1600.0\n"
      "GameServer::GenerWeatherFrame: generated weather, time = 2000.0\n";
  ASSERT_GE(run.out.size(), refills.size());
  EXPECT_EQ(run.out.substr(run.out.size() - refills.size()), refills);
  EXPECT_EQ(run.out.find("time = 2400.0"), std::string::npos);
  EXPECT_EQ(run.out.find("sync lost"), std::string::npos);
}

// In a game folder the mission's weather.def is read from the archive.
TEST_F(KvzWeatherTest, ReadsTheDemoMissionsWeatherFromItsArchive) {
  ASSERT_EQ(test::MakeDemoFolder(dir_.Path("demo")), 0);
  const std::string command = "cd '" + dir_.Path("demo") + "' && '" + std::string(kvz::test::kBinaryDir) +
                              "/kvz-weather' 'data\\scenarios\\demo\\demo\\weather.def' 2>/dev/null";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ASSERT_EQ(::pclose(pipe), 0);
  // A period of 300 s gives six records, the first three scheduled a period apart.
  const std::string scheduled = "\n\tWeathers: (count is 6)\n\n" + Record(24, 0, 0, 0.5, 3) + Record(15, 300, 1, 1.2, 6) +
                                Record(11, 600, 2, 1.4, 7);
  EXPECT_EQ(out.substr(0, scheduled.size()), scheduled);
}

TEST_F(KvzWeatherTest, AFileThatCannotBeReadIsFatal) {
  dir_.Write("broken.def", "weather { time 360 ");
  const std::string broken = dir_.Path("broken.def");
  const struct {
    std::string path;
  } cases[] = {{broken}, {dir_.Path("missing.def")}};
  for (const auto& c : cases) {
    const test::ToolRun run = test::RunTool("kvz-weather", "'" + c.path + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "FATAL: cannot read weather params (" + c.path + ")\n");
  }
  EXPECT_EQ(test::RunTool("kvz-weather", "").exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-weather", "--until x " + broken).exitCode, 2);
  EXPECT_EQ(test::RunTool("kvz-weather", "--seed -1 " + broken).exitCode, 2);
}

}  // namespace
}  // namespace kvz
