// What the font tests share: a renderer on the recording back end with the font slots started,
// fonts written by the data writers into the test's folder, and the glyph quads read back from
// the recorded draws.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/font_writer.h"
#include "render/font.h"
#include "renderer_fixture.h"

namespace kvz::test {

// One glyph quad of a recorded draw.
struct DrawnQuad {
  float left, top, right, bottom;
  float uLeft, vTop, uRight, vBottom;
  uint32_t colour;
};

class FontFixture : public RendererTest {
 protected:
  static constexpr const char* kFolder = "data\\layout\\fonts";

  void SetUp() override {
    RendererTest::SetUp();
    StartRenderer(640, 480);
    ResetFonts();
    ASSERT_EQ(FontInit(), 0);
    ClearLog();
  }
  void TearDown() override {
    ResetFonts();
    RendererTest::TearDown();
  }

  // Writes folder\name.inf and .tga of a face.
  void WriteFace(const std::string& name, const datakit::FontFace& face, bool topDown = true,
                 const std::string& folder = kFolder) {
    for (const auto& f : datakit::FontGameFiles(folder, name, face, topDown)) {
      ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), f.path, f.bytes));
    }
  }
  void WriteFile(const std::string& gamePath, const std::string& bytes) {
    ASSERT_TRUE(datakit::WriteGameFile(dir_.path(), gamePath, bytes));
  }
  void WriteIconFont(const std::string& name = "gfx") {
    WriteFile(std::string(kFolder) + "\\" + name + ".tga", datakit::MakeIconFontTga(datakit::DemoIcons()));
  }
  // Writes the fixed-width face and loads it into a slot, selected.
  void LoadFixed(int slot, const std::string& name = "fixed", int width = 14, int lineHeight = 16) {
    WriteFace(name, datakit::FixedWidthFace(32, 224, lineHeight, width));
    ASSERT_EQ(FontLoad(slot, kFolder, name.c_str(), 5, 256), 0);
    ASSERT_EQ(FontSelect(slot), 0);
  }

  // The glyph draws, each the quads it drew.
  std::vector<std::vector<DrawnQuad>> Batches() {
    std::vector<std::vector<DrawnQuad>> out;
    for (const platform::gfx::Call* c : Log().Find("DrawIndexedPrimitiveVB")) {
      EXPECT_EQ(c->args[0], platform::gfx::kPtTriangleList);
      const auto& d = c->data;
      const size_t vertices = d.size() / kStride;
      std::vector<DrawnQuad> quads;
      for (size_t q = 0; q + 3 < vertices; q += 4) {
        const size_t v0 = q * kStride, v1 = (q + 1) * kStride, v2 = (q + 2) * kStride;
        quads.push_back({ReadAt<float>(d, v0), ReadAt<float>(d, v0 + 4), ReadAt<float>(d, v1), ReadAt<float>(d, v2 + 4),
                         ReadAt<float>(d, v0 + 20), ReadAt<float>(d, v0 + 24), ReadAt<float>(d, v1 + 20),
                         ReadAt<float>(d, v2 + 24), ReadAt<uint32_t>(d, v0 + 16)});
      }
      EXPECT_EQ(c->indices.size(), quads.size() * 6);
      out.push_back(std::move(quads));
    }
    return out;
  }
  std::vector<DrawnQuad> Quads() {
    std::vector<DrawnQuad> all;
    for (const auto& b : Batches()) all.insert(all.end(), b.begin(), b.end());
    return all;
  }

  static constexpr size_t kStride = 28;  // x, y, z, rhw, colour, u, v
};

}  // namespace kvz::test
