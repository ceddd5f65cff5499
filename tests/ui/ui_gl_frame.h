// What the offscreen OpenGL tests of the interface share: one frame of every window read back
// and left in test-output/ as a picture, and the count of lit pixels in a part of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/gl_device_fixture.h"
#include "render/renderer.h"
#include "support/tga_dump.h"
#include "ui/window_manager.h"

namespace kvz::test {

inline std::vector<uint32_t> DrawWindowsFrame(const std::string& name, int width, int height) {
  crSetClearColor(0x00000000u);
  EXPECT_EQ(crBeginFrame(), 0);
  GetWindowManager().DrawAll();
  EXPECT_EQ(crEndFrame(1), 0);
  std::vector<uint32_t> px = ReadBackBuffer(width, height);
  DumpTga(name, static_cast<uint32_t>(width), static_cast<uint32_t>(height), px);
  return px;
}

// Pixels of x0 <= x < x1, y0 <= y < y1 (a picture `width` wide) that are not black.
inline int LitPixels(const std::vector<uint32_t>& px, int width, int x0, int y0, int x1, int y1) {
  int lit = 0;
  for (int y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = x0; x < x1; ++x) lit += (px[row + static_cast<size_t>(x)] & 0xFFFFFFu) != 0;
  }
  return lit;
}

}  // namespace kvz::test
