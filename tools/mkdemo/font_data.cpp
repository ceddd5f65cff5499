// Demo data of the fonts: the pictures of the renderer's three built-in fonts and the game's
// bitmap fonts under data\layout\fonts, rasterised from Debian's DejaVu faces (the fixed-width
// test face stands in when they are not installed), and the icon font.
#include <cstdio>
#include <string>

#include "datakit/font_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {
namespace {

constexpr const char* kFontFolder = "data\\layout\\fonts";

}  // namespace

datakit::FontFace DemoFace(const char* file, int emPixels, int first, int count) {
  datakit::FontFace face;
  std::string error = std::string(file) + " is not installed (fonts-dejavu-core)";
  const std::string path = datakit::DejaVuFontFile(file);
  if (!path.empty() && datakit::RasteriseFace(path, emPixels, first, count, face, &error)) return face;
  std::fprintf(stderr, "mkdemo: %s; the fixed-width face stands in\n", error.c_str());
  return datakit::FixedWidthFace(first, count, emPixels + emPixels / 4, emPixels * 3 / 4);
}

void AddFontData(DemoFolder& demo) {
  const struct {
    const char* folder;
    int font;
    const char* file;
    int emPixels;
  } builtIn[] = {{"data\\layout\\font8x12.tga", 0, "DejaVuSansMono.ttf", 10},
                 {"data\\layout\\font10.tga", 1, "DejaVuSans.ttf", 8},
                 {"data\\layout\\font33.tga", 2, "DejaVuSans.ttf", 28}};
  for (const auto& b : builtIn) {
    demo.AddArchived(b.folder, datakit::MakeBuiltInFontPicture(b.font, DemoFace(b.file, b.emPixels, 32, 95)));
  }

  const struct {
    const char* name;
    const char* file;
    int emPixels;
  } fonts[] = {{"menufont", "DejaVuSans-Bold.ttf", 16}, {"normal", "DejaVuSans.ttf", 10},
               {"normal1", "DejaVuSans.ttf", 12},       {"normal2", "DejaVuSans.ttf", 14},
               {"normal_b", "DejaVuSans-Bold.ttf", 10}, {"normal1_b", "DejaVuSans-Bold.ttf", 12},
               {"normal2_b", "DejaVuSans-Bold.ttf", 14}};
  for (const auto& f : fonts) {
    for (datakit::GameFile& file : datakit::FontGameFiles(kFontFolder, f.name, DemoFace(f.file, f.emPixels), false)) {
      demo.AddArchived(file.path, std::move(file.bytes));
    }
  }
  // The icon font: the resources' pictures, a clock and the digits the counters draw with.
  demo.AddArchived(std::string(kFontFolder) + "\\gfx.tga", datakit::MakeIconFontTga(datakit::DemoIcons()));
}

}  // namespace kvz::mkdemo
