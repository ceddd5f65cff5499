// The demo's cut-scene and the exit slide show's pictures: the game's own world drawn without the
// game (datakit/demo_scenery.h), the demo archipelago with the units of its missions, under the
// game's title. The cut-scene flies in over the sea to the tanks before the north isle's
// headquarters while a ferry sails the strait, an aircraft comes in and the title rises; it is
// encoded as the player's videos are and named as the game names its cut-scenes. The slide
// show's pictures (one in colour, one grey) lie loose in data\slideshow, which the show reads from
// the disk, never from the archive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "datakit/aircraft_models.h"
#include "datakit/building_models.h"
#include "datakit/demo_scenery.h"
#include "datakit/gun_models.h"
#include "datakit/jpeg_writer.h"
#include "datakit/video_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

using datakit::SceneryModel;
using datakit::SceneryView;

// The world x or z of a point of a cluster (0..511 within it).
float World(int cluster, float offset) { return static_cast<float>(cluster * 512 - 65536) + offset; }

constexpr uint32_t kOwnColour = 0x3060E0;    // the player's plates
constexpr uint32_t kEnemyColour = 0xD03028;  // the computer player's
constexpr float kPlateau = static_cast<float>(kPlateauHeight);
constexpr float kQuarterTurn = 1.5707963f;

// The demo's units and the headquarters they stand by.
struct Cast {
  datakit::SampleModel tank = *datakit::GunClassModel("data\\units\\nashorn", "UnitNashorn");
  datakit::SampleModel ferry = *datakit::GunClassModel("data\\units\\alligator", "UnitAlligator");
  datakit::SampleModel aircraft = datakit::CruxModel("data\\units\\crux");
  datakit::SampleModel hq = *datakit::BuildingClassModel("data\\buildings\\hq", "BHQEconomyMode");
};

// The north isle's base as the demo mission places it: the headquarters and the player's tanks
// on the plateau, the computer player's tank on the east isle, and a ferry in the strait at
// `ferryX`.
std::vector<SceneryModel> Base(const Cast& cast, float ferryX) {
  std::vector<SceneryModel> models;
  models.push_back(datakit::PlacedModel(cast.hq, {World(101, 256), kPlateau, World(100, 256)}, 0.0f, kOwnColour));
  const float tanks[][2] = {{128, 128}, {160, 128}, {200, 200}, {236, 176}};
  for (const auto& t : tanks) {
    models.push_back(
        datakit::PlacedModel(cast.tank, {World(101, t[0]), kPlateau, World(100, t[1])}, kQuarterTurn, kOwnColour));
  }
  models.push_back(
      datakit::PlacedModel(cast.tank, {World(104, 400), kPlateau, World(100, 200)}, -kQuarterTurn, kEnemyColour));
  models.push_back(datakit::PlacedModel(cast.ferry, {ferryX, 40.0f, World(100, 330)}, 0.0f, kEnemyColour));
  return models;
}

// The game's title centred in the picture's upper part, `alpha` 0..1 of it shown, and a line
// near the bottom.
void Title(datakit::Canvas& canvas, const datakit::FontFace& big, const datakit::FontFace& small, float alpha,
           const char* below) {
  if (alpha <= 0.0f) return;
  const auto a = static_cast<uint32_t>(std::min(alpha, 1.0f) * 255.0f) << 24;
  const int w = canvas.width(), h = canvas.height();
  const int top = h / 10;
  canvas.TextCentred(big, 0, top, w, top + big.lineHeight, "KORVANE", a | 0xF4EEDC, a | 0x202020);
  const int second = top + big.lineHeight;
  canvas.TextCentred(small, 0, second, w, second + small.lineHeight, "The Meridane War", a | 0xF4EEDC, a | 0x202020);
  if (below != nullptr) {
    canvas.TextCentred(small, 0, h - h / 8 - small.lineHeight, w, h - h / 8, below, a | 0xFFFFFF, a | 0x202020);
  }
}

std::string IntroVideo(const Cast& cast) {
  constexpr int kWidth = 320, kHeight = 240, kFrames = 60, kRate = 15;
  const datakit::FontFace big = DemoFace("DejaVuSans-Bold.ttf", 36, 32, 95);
  const datakit::FontFace small = DemoFace("DejaVuSans-Bold.ttf", 14, 32, 95);
  const datakit::VideoFileSpec spec{.width = kWidth, .height = kHeight, .frames = kFrames, .framesPerSecond = kRate,
                                    .sound = datakit::VideoSound::kMp2, .sampleRate = 22050, .channels = 2,
                                    .toneHz = 330.0};
  // Drawn without supersampling: the video's own encoding smooths its edges.
  datakit::SceneryPicture picture(kWidth, kHeight, 1);
  return datakit::MakeVideo(spec, [&](int index, std::vector<uint8_t>& rgb) {
    const float t = static_cast<float>(index) / (kFrames - 1);  // 0..1 over the flight
    const float seconds = static_cast<float>(index) / kRate;
    // In from the sea, down to the tanks before the headquarters.
    const float ease = t * t * (3.0f - 2.0f * t);
    auto along = [ease](float from, float to) { return from + (to - from) * ease; };
    SceneryView view;
    view.eye = {along(World(99, 500), World(101, 64)), along(430.0f, 100.0f), along(World(98, 460), World(100, 46))};
    view.target = {along(World(100, 500), World(101, 194)), along(60.0f, 62.0f), along(World(100, 256), World(100, 186))};
    view.time = seconds;
    std::vector<SceneryModel> models = Base(cast, World(102, 350) + 90.0f * seconds);
    // An aircraft flies in over the tanks.
    const float late = seconds - 4.0f;
    models.push_back(datakit::PlacedModel(
        cast.aircraft, {World(101, 110) + 45.0f * late, 92.0f, World(100, 136) + 20.0f * late}, 0.42f, kOwnColour));
    picture.Draw(view, models);
    datakit::Canvas canvas = picture.ToCanvas();
    Title(canvas, big, small, (t - 0.3f) / 0.35f, t > 0.65f ? "Operation North Isle" : nullptr);
    rgb = datakit::CanvasRgb(canvas);
  });
}

// The colour picture: the archipelago from high above the sea with the title; the grey one: the
// base on the north isle close up, its tanks before the headquarters.
std::pair<std::string, std::string> Slides(const Cast& cast) {
  constexpr int kWidth = 640, kHeight = 480;
  const datakit::FontFace big = DemoFace("DejaVuSans-Bold.ttf", 64, 32, 95);
  const datakit::FontFace small = DemoFace("DejaVuSans-Bold.ttf", 24, 32, 95);
  datakit::SceneryPicture picture(kWidth, kHeight);

  SceneryView wide;
  wide.eye = {World(98, 300), 760.0f, World(98, 100)};
  wide.target = {World(101, 400), 40.0f, World(101, 0)};
  picture.Draw(wide, Base(cast, World(102, 300)));
  datakit::Canvas colour = picture.ToCanvas();
  Title(colour, big, small, 1.0f, "Thank you for playing the demo");

  SceneryView close;
  close.eye = {World(101, 55), 96.0f, World(100, 50)};
  close.target = {World(101, 180), 63.0f, World(100, 170)};
  close.sun = {0.6f, 0.55f, -0.4f};
  picture.Draw(close, Base(cast, World(102, 100)));
  datakit::Canvas grey = picture.ToCanvas();
  Title(grey, big, small, 1.0f, "Operation Last Stand");

  return {datakit::MakeJpeg({.width = kWidth, .height = kHeight, .quality = 85}, datakit::CanvasRgb(colour)),
          datakit::MakeJpeg({.width = kWidth, .height = kHeight, .components = 1, .quality = 85},
                            datakit::CanvasGrey(grey))};
}

}  // namespace

void AddCutscenes(DemoFolder& demo) {
  const Cast cast;
  std::string intro = IntroVideo(cast);
  if (intro.empty()) {
    std::fprintf(stderr, "mkdemo: the cut-scene cannot be encoded\n");
  } else {
    demo.AddLoose("data\\cutscenes\\intro.bik", std::move(intro));
  }
  auto [colour, grey] = Slides(cast);
  if (colour.empty() || grey.empty()) {
    std::fprintf(stderr, "mkdemo: the slide-show pictures cannot be encoded\n");
    return;
  }
  demo.AddLoose("data\\slideshow\\slide1.jpg", std::move(colour));
  demo.AddLoose("data\\slideshow\\slide2.jpg", std::move(grey));
}

}  // namespace kvz::mkdemo
