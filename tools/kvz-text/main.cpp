// kvz-text measure FOLDER NAME TEXT...: loads a font into slot 3 as start-up does, on the
// recording device, and prints the width and height of each text ("\n" in a text is a line
// break). --scale X Y and --spacing S set the text state first.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "render/font.h"
#include "render/headless_renderer.h"
#include "render/renderer.h"

namespace {

using namespace kvz;

int Usage() {
  std::fprintf(stderr, "usage: kvz-text measure FOLDER NAME [--scale X Y] [--spacing S] TEXT...\n");
  return 2;
}

bool ParseFloat(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  return end != text && *end == '\0';
}

// "\n" (backslash, n) becomes a line break.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "measure") return Usage();
  const std::string folder = argv[2], name = argv[3];
  float scaleX = 1.0f, scaleY = 1.0f, spacing = 0.0f;
  std::vector<std::string> texts;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale") {
      if (i + 2 >= argc || !ParseFloat(argv[i + 1], scaleX) || !ParseFloat(argv[i + 2], scaleY)) return Usage();
      i += 2;
    } else if (arg == "--spacing") {
      if (i + 1 >= argc || !ParseFloat(argv[i + 1], spacing)) return Usage();
      ++i;
    } else {
      texts.push_back(Unescape(arg));
    }
  }

  FileSystem().Mount("data\\system.fs", 0);
  if (!StartHeadlessRenderer(640, 480)) {
    std::fprintf(stderr, "kvz-text: no recording device\n");
    return 1;
  }
  FontInit();
  const int loaded = FontLoad(3, folder.c_str(), name.c_str(), 5, 256);
  if (loaded != 0 || FontSelect(3) != 0) {
    std::fprintf(stderr, "kvz-text: cannot load the font %s\\%s (%d)\n", folder.c_str(), name.c_str(), loaded);
    return 1;
  }
  FontPreloadGlyphs(32, 224);
  FontSetScale(scaleX, scaleY, spacing);
  for (const std::string& text : texts) {
    std::printf("width %.3f height %.3f\n", static_cast<double>(FontTextWidth(text.c_str())),
                static_cast<double>(FontTextHeight(text.c_str())));
  }
  FontShutdown();
  crShutdown();
  return 0;
}
