// The "Setup" sheet through its scripted driver: the lists, their defaults and stored values,
// what OK makes and stores, the sounds page, the sheet without a display, and one ImGui frame
// of each page laid out (and clicked) without a display.
#include "app/setup_pages.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_test_services.h"
#include "app/display_config.h"
#include "platform/dialog/imgui_view.h"
#include "platform/dialog/scripted_driver.h"
#include "platform/settings.h"
#include "support/tga_dump.h"

namespace kvz {
namespace {

using platform::dialog::PropertyPage;
using platform::dialog::PropertySheet;
using Driver = platform::dialog::ScriptedSheetDriver;

// Without bump the capability fields keep the values a new CrDeviceInfo has, and the page greys
// its bump mapped choice.
CrDeviceInfo FakeDevice(const char* name, bool bump) {
  CrDeviceInfo device;
  device.name = name;
  device.description = name;
  if (bump) {
    device.desc.textureOpCaps = kTexOpCapsBumpEnvMap | kTexOpCapsBumpEnvMapLuminance;
    device.desc.maxSimultaneousTextures = 3;
  }
  // The first number counts the stencil bits as well: the page lists {24, 8} as "16-bit depth,
  // 8-bit stencil", that is 24 - 8 = 16. The stored ZBuffer value is a position in this list, so
  // the order matters to the tests.
  device.zBufferFormats = {CrPixelFormat{16, 0, {}}, CrPixelFormat{24, 8, {}}, CrPixelFormat{32, 0, {}}};
  // 320x200 is here to be left out: the page's resolution list is expected to start at 640x480.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{320, 200}, {640, 480}, {800, 600}, {1024, 768}}) {
    CrDisplayMode mode;
    mode.width = w;
    mode.height = h;
    // RenderDepth and Refresh are also stored as positions. Entry 0 of the depths is 32-bit colour
    // and entry 1 is 16-bit; entry 1 of the rates is 70 Hz, the one a new sheet shows, and entry 3
    // is 85 Hz.
    mode.bitDepths = {32, 16};
    mode.refreshRates = {60, 70, 75, 85};
    device.modes.push_back(mode);
  }
  return device;
}

// The order of the two devices is used by the tests: the page opens on "OpenGL 3.3 core", the
// second entry, so a page that merely took the first would be caught. The page shows a driver as
// its name followed by its description in brackets.
CrDriverInfo FakeDriver(const char* name, const char* description, bool bump = false) {
  CrDriverInfo driver;
  driver.name = name;
  driver.description = description;
  driver.devices = {FakeDevice("RGB Emulation", bump), FakeDevice("OpenGL 3.3 core", bump)};
  return driver;
}

std::vector<platform::AudioDeviceEntry> NoSoundCard() { return {}; }
// Identity 0 means the default device. 0x1234 is the identity FakeProbe treats as busy, so
// choosing the headset leads to the failure text.
std::vector<platform::AudioDeviceEntry> TwoSoundCards() {
  return {{0, "Default sound device (pulseaudio)"}, {0x1234, "USB Headset"}};
}

// What the sounds page opened, as "identity@rate"; the USB headset is busy.
std::vector<std::string>& Probed() {
  // A static, because the sheet takes FakeProbe as a plain function and the record has to outlive
  // the sheet. It therefore carries over from test to test until Run clears it.
  static std::vector<std::string> probed;
  return probed;
}
platform::AudioDeviceProbe FakeProbe(uint32_t identity, int32_t rate) {
  char asked[32];
  // The identity is written in hexadecimal without a prefix: the headset at 22050 Hz becomes
  // "1234@22050".
  std::snprintf(asked, sizeof asked, "%x@%d", identity, rate);
  Probed().push_back(asked);
  platform::AudioDeviceProbe probe;
  probe.driver = "pulseaudio";
  // The driver's name is already filled in at this point, as the audio layer started and just the
  // device refused. The page takes its reason from the error text.
  if (identity == 0x1234) {
    probe.error = "Device or resource busy";
    return probe;
  }
  probe.opened = true;
  probe.rate = rate;
  probe.channels = 2;
  return probe;
}

// ImGui's triangles drawn into pixels (0xAARRGGBB, top row first) over a grey ground as the
// sheet's window clears it: the font atlas sampled at the nearest texel, the vertex colour
// multiplied in, blended by its alpha, within each command's clip rectangle.
std::vector<uint32_t> RasteriseDrawData(const ImDrawData& data, int width, int height) {
  // The ground is 0xbf, or 191, in each colour channel. The picture test counts as light the
  // pixels above 0xc0, so bare ground stays out of its count.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xffbfbfbfu);
  unsigned char* atlas = nullptr;
  int aw = 0, ah = 0;
  // ImGui owns these pixels and builds them on demand; they must not be freed here, and they last
  // no longer than the context does.
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &aw, &ah);
  auto channel = [](uint32_t c, int shift) { return static_cast<float>((c >> shift) & 0xffu) / 255.0f; };
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // A callback command carries code to run instead of triangles, so there is nothing to fill.
      if (cmd.UserCallback != nullptr) continue;
      for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3];
        // Indices are relative to the command's own offsets. Without adding VtxOffset and
        // IdxOffset, later commands of a list would draw the corners of earlier ones.
        for (int k = 0; k < 3; ++k) v[k] = &list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + k]];
        // Twice the signed area; the sign tells which way the corners run. Dividing the edge
        // values by it further down makes the weights positive inside the triangle for both
        // directions, so neither kind is dropped.
        const float area = (v[1]->pos.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                           (v[2]->pos.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y);
        // A triangle with no area covers no pixel and would divide by zero below.
        if (area == 0.0f) continue;
        const int x0 = std::max(0, static_cast<int>(std::max(cmd.ClipRect.x, std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}))));
        const int y0 = std::max(0, static_cast<int>(std::max(cmd.ClipRect.y, std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}))));
        // The end is exclusive, hence the extra 1: a rightmost corner at 10.7 gives 11, so pixel
        // 10 with its centre at 10.5 is still tried. The box just limits the search; the edge test
        // decides which pixels are filled.
        const int x1 = std::min(width, static_cast<int>(std::min(cmd.ClipRect.z, std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x})) + 1));
        const int y1 = std::min(height, static_cast<int>(std::min(cmd.ClipRect.w, std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y})) + 1));
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float w[3];
            bool inside = true;
            // The weight of corner k comes from the edge between the other two corners. The loop
            // stops at the first edge that fails and may leave later weights unset, which does no
            // harm because such a pixel is skipped before they are used.
            for (int k = 0; k < 3 && inside; ++k) {
              const ImDrawVert& a = *v[(k + 1) % 3];
              const ImDrawVert& b = *v[(k + 2) % 3];
              w[k] = ((b.pos.x - a.pos.x) * (py - a.pos.y) - (b.pos.y - a.pos.y) * (px - a.pos.x)) / area;
              // A pixel centre on an edge two triangles share belongs to one of them only: to the
              // one that runs the edge downwards (or leftwards), so that it is not blended twice.
              const float dx = area > 0 ? b.pos.x - a.pos.x : a.pos.x - b.pos.x;
              const float dy = area > 0 ? b.pos.y - a.pos.y : a.pos.y - b.pos.y;
              // dx and dy were turned round for a negative area, so both windings follow one rule.
              // Two neighbours run their shared edge in opposite directions, so a centre exactly
              // on it passes for one and fails for the other; blending it twice would show as a
              // seam in translucent fills.
              inside = w[k] > 0.0f || (w[k] == 0.0f && (dy > 0.0f || (dy == 0.0f && dx < 0.0f)));
            }
            if (!inside) continue;
            float u = 0, t = 0, rgba[4] = {0, 0, 0, 0};
            for (int k = 0; k < 3; ++k) {
              u += w[k] * v[k]->uv.x;
              t += w[k] * v[k]->uv.y;
              for (int c = 0; c < 4; ++c) rgba[c] += w[k] * channel(v[k]->col, 8 * c);  // ImGui packs R first
            }
            // Cutting off the fraction picks the texel the point falls in. The clamp is for u or t
            // of exactly 1, which would land one texel past the end.
            const int tx = std::clamp(static_cast<int>(u * static_cast<float>(aw)), 0, aw - 1);
            const int ty = std::clamp(static_cast<int>(t * static_cast<float>(ah)), 0, ah - 1);
            const unsigned char* texel = atlas + 4 * (static_cast<size_t>(ty) * aw + tx);
            for (int c = 0; c < 4; ++c) rgba[c] *= static_cast<float>(texel[c]) / 255.0f;
            uint32_t& out = pixels[static_cast<size_t>(y) * width + x];
            // Blends the source over what is already there and leaves the pixel opaque. White at
            // alpha 0.5 over the ground gives 0.5 + 0.749 * 0.5 = 0.8745, stored as 223. Channel c
            // sits at shift 16 - 8 * c because the picture keeps red high, while ImGui's vertex
            // colours keep it low.
            uint32_t blended = 0xff000000u;
            for (int c = 0; c < 3; ++c) {
              const float under = channel(out, 16 - 8 * c);
              const float value = rgba[c] * rgba[3] + under * (1.0f - rgba[3]);
              blended |= static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f) << (16 - 8 * c);
            }
            out = blended;
          }
        }
      }
    }
  }
  return pixels;
}

// The values of the Settings key in the order they were first written.
std::vector<std::pair<std::string, std::string>> StoredValues() {
  // Reads the settings file itself and not through a RegistryKey, so that the order of the values
  // and the absence of one can be checked too. If the key is not in the file the list is empty.
  std::string text;
  platform::ReadWholeFile(platform::SettingsFilePath(platform::kSettingsCurrentUser), text);
  platform::SettingsDocument document;
  platform::ParseSettingsText(text, document, nullptr);
  std::vector<std::pair<std::string, std::string>> out;
  if (const platform::SettingsKeyData* key = document.FindKey(kSettingsKeyPath)) {
    for (const platform::SettingsValue& v : key->values) {
      // Numbers are turned into decimal text so that one list of pairs can hold both kinds for
      // comparison.
      out.emplace_back(v.name, v.type == platform::kSettingString ? v.text : std::to_string(v.number));
    }
  }
  return out;
}

// A test sets the drivers, may store settings, then calls Run with a list of steps. The sheet
// lives only inside Run, so its controls are looked at from Inspect steps, and afterwards a test
// checks the stored settings, the renderer's recorded calls or refused_.
class SetupSheetTest : public test::AppTest {
 protected:
  // Has to be called before Run, which hands the renderer's driver list to the sheet as it builds
  // it.
  void Drivers(std::vector<CrDriverInfo> drivers) { renderer_.drivers = std::move(drivers); }

  // Runs a sheet with the script; the page is looked at where the script says.
  int Run(std::vector<Driver::Step> steps, SoundDeviceList::Source sound = TwoSoundCards) {
    // Clears the record first, so that Probed holds what this run opened and nothing from an
    // earlier one.
    Probed().clear();
    CSetupSheet sheet(renderer_.crGetDriverList(), sound, FakeProbe);
    Driver driver(std::move(steps));
    const int result = sheet.DoModal(driver);
    refused_ = driver.Refused();
    return result;
  }

  static std::string Shown(PropertyPage& p, int id) { return p.GetLBText(id, p.GetCurSel(id)); }
  static std::vector<std::string> Items(PropertyPage& p, int id) {
    std::vector<std::string> out;
    for (int i = 0; i < p.GetCount(id); ++i) out.push_back(p.GetLBText(id, i));
    return out;
  }

  // Positions, counted from 0, of the script's steps that the sheet would not carry out, such as a
  // click on a greyed control. Filled by Run.
  std::vector<size_t> refused_;
};

TEST_F(SetupSheetTest, ThePrimaryDriverAloneOpensAtTheDefaults) {
  Drivers({FakeDriver("Y", "Primary Display")});
  // Set from inside the step and checked after the run. Without it a script that did not reach the
  // step would pass without a single check.
  bool looked = false;
  Run({Driver::Inspect([&](PropertySheet& s) {
         PropertyPage& p = s.Page(0);
         looked = true;
         EXPECT_EQ(p.Title(), "Graphics");
         EXPECT_EQ(Shown(p, IDC_DD_DEVICE), "Y (Primary Display)");
         EXPECT_EQ(Items(p, IDC_D3D_DEVICE), std::vector<std::string>({"RGB Emulation", "OpenGL 3.3 core"}));
         EXPECT_EQ(Shown(p, IDC_D3D_DEVICE), "OpenGL 3.3 core");
         // The fake device also offers 320x200, which the page must leave out.
         EXPECT_EQ(Items(p, IDC_MODE), std::vector<std::string>({"640x480", "800x600", "1024x768"}));
         EXPECT_EQ(Shown(p, IDC_MODE), "640x480");
         EXPECT_EQ(Items(p, IDC_ZBUFFER), std::vector<std::string>({"16-bit depth", "16-bit depth, 8-bit stencil", "32-bit depth"}));
         EXPECT_EQ(Shown(p, IDC_ZBUFFER), "16-bit depth");
         EXPECT_EQ(Items(p, IDC_RENDER_DEPTH), std::vector<std::string>({"32-bit colour", "16-bit colour"}));
         EXPECT_EQ(Shown(p, IDC_RENDER_DEPTH), "16-bit colour");
         EXPECT_EQ(Shown(p, IDC_REFRESH), "70 Hz");
         EXPECT_TRUE(p.GetCheck(IDC_HW_CURSORS));
         EXPECT_FALSE(p.GetCheck(IDC_COLOR_CURSORS));
         EXPECT_TRUE(p.IsWindowEnabled(IDC_COLOR_CURSORS));
         EXPECT_TRUE(p.GetCheck(IDC_DETAIL_NONE));
         EXPECT_FALSE(p.IsWindowEnabled(IDC_DETAIL_EMBM)) << "no bump mapping on these devices";
         EXPECT_FALSE(p.IsWindowVisible(IDC_DETAIL_DOT3));
         EXPECT_EQ(Items(p, IDC_LANGUAGE), std::vector<std::string>({"English", "German"}));
         EXPECT_EQ(Shown(p, IDC_LANGUAGE), "English");
         EXPECT_FALSE(p.IsWindowEnabled(IDC_LANGUAGE));
         // A hidden control still holds a choice. "Fast" is entry 1 here, and OK stores it as
         // LandShadows 1 although the player does not see the list.
         EXPECT_FALSE(p.IsWindowVisible(IDC_LAND_SHADOWS));
         EXPECT_EQ(Shown(p, IDC_LAND_SHADOWS), "Fast");
         EXPECT_EQ(Shown(p, IDC_OBJ_TEX_SCALE), "Normal size");
         EXPECT_EQ(Shown(p, IDC_TEX_QUALITY), "16 bits per texel");
         EXPECT_FALSE(p.IsWindowVisible(IDC_ADVANCED));
         EXPECT_FALSE(p.GetCheck(IDC_RUN_WINDOWED));
         EXPECT_FALSE(s.Page(1).Initialised()) << "the sounds page opens only when shown";
       }),
       Driver::Cancel()});
  EXPECT_TRUE(looked);
}

// The graphics page names what this engine draws with (the display, the OpenGL renderer, the
// resolution, the depth and texture formats), not another platform's devices, and shows the
// renderer and version the selected renderer's driver reports, following the choice.
TEST_F(SetupSheetTest, TheGraphicsPageNamesWhatThisEngineDrawsWith) {
  // The two descriptions differ so that the information line can be told apart for each renderer:
  // the second belongs to the device chosen at the start, the first to the one the script selects
  // later.
  CrDriverInfo driver = FakeDriver("DELL U2415", "primary display");
  driver.devices[0].description = "softpipe, OpenGL 3.3 (Core Profile) Mesa 22.3.6";
  driver.devices[1].description = "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 (Core Profile) Mesa 22.3.6";
  Drivers({driver});
  Run({Driver::Inspect([](PropertySheet& s) {
         PropertyPage& p = s.Page(0);
         const PropertyPage& page = p;
         const struct {
           int id;
           const char* text;
         } words[] = {{IDC_DD_DEVICE, "Display"},          {IDC_D3D_DEVICE, "Renderer"},
                      {IDC_MODE, "Resolution"},            {IDC_RENDER_DEPTH, "Colour depth"},
                      {IDC_REFRESH, "Refresh rate"},       {IDC_ZBUFFER, "Depth buffer"},
                      {IDC_RUN_WINDOWED, "run in a window"}, {IDC_OBJ_TEX_SCALE, "Model texture size"},
                      {IDC_TEX_QUALITY, "Texture depth"},  {IDC_DETAIL_EMBM, "Bump mapped"}};
         for (const auto& w : words) {
           // A failed ASSERT returns from the enclosing function, here just the lambda of this
           // step. It keeps the next line from following a null pointer.
           ASSERT_NE(page.Find(w.id), nullptr) << w.id;
           EXPECT_EQ(page.Find(w.id)->text, w.text) << w.id;
         }
         // No word of the other platform is shown anywhere on the page.
         for (int id = 1000; id < 2100; ++id) {
           const platform::dialog::Control* c = page.Find(id);
           // Most numbers in the range belong to no control, and hidden ones are passed over
           // because the rule is about what the player can read. The search below respects case.
           if (c == nullptr || !p.IsWindowVisible(id)) continue;
           for (const char* foreign : {"DD ", "D3D", "Direct", "EMBM", "Z buffer", "HAL"}) {
             EXPECT_EQ(c->text.find(foreign), std::string::npos) << id << ": " << c->text;
           }
         }
         EXPECT_EQ(Shown(p, IDC_DD_DEVICE), "DELL U2415 (primary display)");
         EXPECT_EQ(Shown(p, IDC_D3D_DEVICE), "OpenGL 3.3 core");
         EXPECT_EQ(p.GetWindowText(IDC_RENDERER_INFO),
                   "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 (Core Profile) Mesa 22.3.6");
       }),
       Driver::Select(IDC_D3D_DEVICE, 0),
       Driver::Inspect([](PropertySheet& s) {
         EXPECT_EQ(s.Page(0).GetWindowText(IDC_RENDERER_INFO), "softpipe, OpenGL 3.3 (Core Profile) Mesa 22.3.6");
       }),
       Driver::Cancel()});
}

TEST_F(SetupSheetTest, WithTwoDriversTheLastPrimaryOneIsChosenAndHardwareCursorsStartOff) {
  // The primary driver stands in the middle, so a page that took simply the first or the last
  // entry would fail. With a single driver listed the hardware cursor box starts ticked; with more
  // than one it starts clear.
  Drivers({FakeDriver("X", "Secondary"), FakeDriver("Y", "Primary Display"), FakeDriver("Z", "Tertiary")});
  Run({Driver::Inspect([](PropertySheet& s) {
         PropertyPage& p = s.Page(0);
         EXPECT_EQ(Shown(p, IDC_DD_DEVICE), "Y (Primary Display)");
         EXPECT_FALSE(p.GetCheck(IDC_HW_CURSORS));
         EXPECT_FALSE(p.IsWindowEnabled(IDC_COLOR_CURSORS));
       }),
       Driver::Check(IDC_HW_CURSORS, true),
       Driver::Inspect([](PropertySheet& s) { EXPECT_TRUE(s.Page(0).IsWindowEnabled(IDC_COLOR_CURSORS)); }),
       Driver::Check(IDC_COLOR_CURSORS, true), Driver::Check(IDC_HW_CURSORS, false),
       Driver::Inspect([](PropertySheet& s) {
         EXPECT_FALSE(s.Page(0).IsWindowEnabled(IDC_COLOR_CURSORS)) << "greyed at once";
       }),
       Driver::Check(IDC_COLOR_CURSORS, false), Driver::Cancel()});
  // Steps count from 0: look, tick hardware, look, tick colour, clear hardware, look, clear
  // colour, cancel. Clearing the colour box is number 6 and comes when it is already greyed;
  // number 3, the same box while enabled, went through.
  EXPECT_EQ(refused_, std::vector<size_t>({6})) << "a greyed check box does not change";
}

TEST_F(SetupSheetTest, ChoosingADriverRefillsTheListsBelowIt) {
  CrDriverInfo bare = FakeDriver("X", "Secondary");
  bare.devices.erase(bare.devices.begin() + 1);  // "RGB Emulation" only
  // 320x200 is still there but is not listed, so 800x600 becomes the first entry of the resolution
  // list.
  bare.devices[0].modes.erase(bare.devices[0].modes.begin() + 1);  // no 640x480
  Drivers({bare, FakeDriver("Y", "Primary Display", true)});
  // The sheet opens on Y, the primary driver, and the script moves to X. Later it picks entry 3 of
  // the rates, 85 Hz, at 1024x768 and then changes to 800x600: choosing a resolution refills the
  // rates, so 70 Hz is back.
  Run({Driver::SelectText(IDC_DD_DEVICE, "X (Secondary)"), Driver::Inspect([](PropertySheet& s) {
         PropertyPage& p = s.Page(0);
         EXPECT_EQ(Items(p, IDC_D3D_DEVICE), std::vector<std::string>({"RGB Emulation"}));
         EXPECT_EQ(Shown(p, IDC_MODE), "800x600") << "the first listed mode without 640x480";
         // The bump choice was offered by the other driver and is not taken back.
         EXPECT_TRUE(p.IsWindowEnabled(IDC_DETAIL_EMBM));
       }),
       Driver::SelectText(IDC_MODE, "1024x768"), Driver::Select(IDC_REFRESH, 3),
       Driver::SelectText(IDC_MODE, "800x600"),
       Driver::Inspect([](PropertySheet& s) { EXPECT_EQ(Shown(s.Page(0), IDC_REFRESH), "70 Hz"); }), Driver::Cancel()});
  EXPECT_TRUE(refused_.empty());
}

TEST_F(SetupSheetTest, SetDefaultsRefillsOnlyTheDeviceLists) {
  Drivers({FakeDriver("Y", "Primary Display")});
  // Changes something in both groups before pressing the button. Resolution and depth buffer must
  // go back; texture size, texture depth, the window box and the detail choice must stay as the
  // script left them.
  Run({Driver::SelectText(IDC_MODE, "1024x768"), Driver::Select(IDC_ZBUFFER, 2), Driver::Select(IDC_OBJ_TEX_SCALE, 1),
       Driver::Select(IDC_TEX_QUALITY, 1), Driver::Check(IDC_RUN_WINDOWED, true), Driver::Click(IDC_DETAIL_NORMAL),
       Driver::Click(IDC_SET_DEFAULTS), Driver::Inspect([](PropertySheet& s) {
         PropertyPage& p = s.Page(0);
         EXPECT_EQ(Shown(p, IDC_MODE), "640x480");
         EXPECT_EQ(Shown(p, IDC_ZBUFFER), "16-bit depth");
         EXPECT_EQ(Shown(p, IDC_OBJ_TEX_SCALE), "Half size");
         EXPECT_EQ(Shown(p, IDC_TEX_QUALITY), "32 bits per texel");
         EXPECT_TRUE(p.GetCheck(IDC_RUN_WINDOWED));
         EXPECT_TRUE(p.GetCheck(IDC_DETAIL_NORMAL));
         EXPECT_FALSE(p.GetCheck(IDC_DETAIL_NONE));
       }),
       Driver::Cancel()});
}

TEST_F(SetupSheetTest, StoredValuesAreShownAndAStoredBumpChoiceWithoutBumpCapsStoresNone) {
  Drivers({FakeDriver("Y", "Primary Display")});
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  // The capital X is deliberate: the stored text has to find "800x600" whatever its case.
  WriteSetting(key, SettingId::GraphicsMode, "800X600");
  WriteSetting(key, SettingId::ZBuffer, 1u);
  WriteSetting(key, SettingId::Refresh, 3u);
  // 2 is the bump mapped choice, which these devices cannot do. No radio button is ticked as the
  // sheet opens, and OK then stores 0 rather than keeping the 2.
  WriteSetting(key, SettingId::DetailTextures, 2u);
  WriteSetting(key, SettingId::UseHwCursor, 0u);
  // Entry 1 would be German. The language list is greyed and the page shows English regardless, so
  // OK replaces the stored 1 with 0.
  WriteSetting(key, SettingId::Language, 1u);
  WriteSetting(key, SettingId::RenderDepth, 9u);  // past its list: the default stays
  key.Close();
  EXPECT_EQ(Run({Driver::Inspect([](PropertySheet& s) {
                   PropertyPage& p = s.Page(0);
                   EXPECT_EQ(Shown(p, IDC_MODE), "800x600");
                   EXPECT_EQ(Shown(p, IDC_ZBUFFER), "16-bit depth, 8-bit stencil");
                   EXPECT_EQ(Shown(p, IDC_REFRESH), "85 Hz");
                   EXPECT_EQ(Shown(p, IDC_RENDER_DEPTH), "16-bit colour");
                   // Steps through the radio buttons by number, so their ids have to stay
                   // consecutive.
                   for (int radio = IDC_DETAIL_NONE; radio <= IDC_DETAIL_DOT3; ++radio) EXPECT_FALSE(p.GetCheck(radio));
                   EXPECT_FALSE(p.GetCheck(IDC_HW_CURSORS));
                   EXPECT_EQ(Shown(p, IDC_LANGUAGE), "English");
                 }),
                 Driver::Ok()}),
            kDialogOk);
  // 9 is not an expected result for either value, so a read that left them alone could not pass.
  uint32_t detail = 9, language = 9;
  ASSERT_TRUE(ReadNumber(SettingId::DetailTextures, detail));
  EXPECT_EQ(detail, 0u);
  ASSERT_TRUE(ReadNumber(SettingId::Language, language));
  EXPECT_EQ(language, 0u);
  EXPECT_EQ(CurrentLanguageIndex, 0);
}

TEST_F(SetupSheetTest, OkMakesTheDeviceAndStoresEveryValueInItsOrder) {
  Drivers({FakeDriver("Y", "Primary Display", true)});
  EXPECT_EQ(Run({Driver::SelectText(IDC_MODE, "800x600"), Driver::Select(IDC_RENDER_DEPTH, 0),
                 Driver::Check(IDC_RUN_WINDOWED, true), Driver::Click(IDC_DETAIL_EMBM), Driver::Select(IDC_TEX_QUALITY, 1),
                 Driver::Ok()}),
            kDialogOk);
  // The renderer of the test records its calls as text. The driver is selected by its bare name,
  // "Y", not by the "Y (Primary Display)" that the list shows and the settings store.
  EXPECT_NE(std::find(test::Calls().begin(), test::Calls().end(), "crSelectDevice Y OpenGL 3.3 core"), test::Calls().end());
  // In order: width, height, 32-bit colour from entry 0, the depth format's 16 and 0, the 70 Hz
  // nobody changed, and 1 for the window.
  EXPECT_NE(std::find(test::Calls().begin(), test::Calls().end(), "crCreateDevice 800 600 32 16 0 70 1"),
            test::Calls().end());
  EXPECT_TRUE(renderer_.bumpMappingEnabled);
  // Entry 1 of the texture depth list is "32 bits per texel": the renderer gets the bits, while
  // the settings keep the position 1.
  EXPECT_EQ(renderer_.crTextureDepth, 32);
  EXPECT_EQ(CurrentDisplayOptions().DetailTextures, 2);
  // The list is compared in order, so this also fixes the sequence in which the page writes. Names
  // are stored as text, while depth buffer, colour depth and refresh rate are positions in their
  // lists, so their meaning depends on the device stored beside them.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"RunWindowed", "1"},         {"DirectDrawDevice", "Y (Primary Display)"},
      {"Direct3DDevice", "OpenGL 3.3 core"}, {"GraphicsMode", "800x600"},
      {"ZBuffer", "0"},             {"RenderDepth", "0"},
      {"DetailTextures", "2"},      {"Refresh", "1"},
      {"LandShadows", "1"},         {"ObjTexScale", "0"},
      {"TexQuality", "1"},          {"Language", "0"},
      {"UseHwCursor", "1"},         {"UseColorCursor", "0"}};
  EXPECT_EQ(StoredValues(), expected) << "the sounds page was never shown: it stores nothing";
}

TEST_F(SetupSheetTest, AnIncompleteChoiceMakesNoDevice) {
  CrDriverInfo empty = FakeDriver("Y", "Primary Display");
  empty.devices.clear();
  Drivers({empty});
  // OK closes the sheet with kDialogOk even though no device could be made. A caller has to ask
  // the renderer whether it has a device and not go by the result alone.
  EXPECT_EQ(Run({Driver::Ok()}), kDialogOk);
  EXPECT_EQ(test::CountCalls("crCreateDevice"), 0u);
  EXPECT_EQ(test::CountCalls("crSelectDevice"), 0u);
  EXPECT_FALSE(renderer_.HasDevice());
}

TEST_F(SetupSheetTest, AStoredDriverOtherThanTheDefaultBringsItsOwnDevicesAndModes) {
  CrDriverInfo other = FakeDriver("X", "Secondary");
  // The name stored below is shorter, "Direct3D T&L", and this longer one must still be the device
  // selected.
  other.devices[1].name = "Direct3D T&L HAL";
  Drivers({other, FakeDriver("Y", "Primary Display")});
  RegistryKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKeyPath), 1);
  // Differs from the listed "X (Secondary)" in case alone, and names the driver that is not
  // primary. The script just presses OK, so reaching X at all depends on the stored text being
  // matched.
  WriteSetting(key, SettingId::DirectDrawDevice, "x (secondary)");
  WriteSetting(key, SettingId::Direct3DDevice, "Direct3D T&L");
  key.Close();
  Run({Driver::Ok()});
  EXPECT_NE(std::find(test::Calls().begin(), test::Calls().end(), "crSelectDevice X Direct3D T&L HAL"),
            test::Calls().end());
}

TEST_F(SetupSheetTest, WithoutASoundCardEverySoundControlIsGreyedAndNoDeviceIsStored) {
  Drivers({FakeDriver("Y", "Primary Display")});
  Run({Driver::ShowPage(1), Driver::Inspect([](PropertySheet& s) {
         PropertyPage& p = s.Page(1);
         EXPECT_EQ(p.Title(), "Sounds");
         EXPECT_EQ(Items(p, IDC_SOUND_CARD), std::vector<std::string>({"No sound device available"}));
         EXPECT_EQ(Shown(p, IDC_SOUND_CARD), "No sound device available");
         EXPECT_TRUE(p.GetCheck(IDC_DISABLE_SOUNDS));
         for (int id : {IDC_DISABLE_SOUNDS, IDC_SOUND_CARD, IDC_SOUND_QUALITY, IDC_CHANNELS, IDC_REVERSE_STEREO}) {
           EXPECT_FALSE(p.IsWindowEnabled(id)) << id;
         }
       }),
       Driver::Select(IDC_CHANNELS, 2), Driver::Ok()},
      NoSoundCard);
  // Step 2 is the attempt to choose a channel count in the greyed list.
  EXPECT_EQ(refused_, std::vector<size_t>({2}));
  EXPECT_TRUE(Probed().empty()) << "no device to open";
  // Each starts at something other than the value expected from the settings, so an unfilled
  // result shows.
  uint32_t disabled = 0, channels = 0, quality = 9, device = 0;
  ASSERT_TRUE(ReadNumber(SettingId::DisabledSounds, disabled));
  EXPECT_EQ(disabled, 1u);
  // With no device there is no identity to keep, so the value is left out of the settings
  // altogether. Channels and quality are still stored, at their defaults of 8 and 1, although
  // their controls are greyed.
  EXPECT_FALSE(ReadNumber(SettingId::SoundDevice, device));
  ASSERT_TRUE(ReadNumber(SettingId::NumberOfChannels, channels));
  EXPECT_EQ(channels, 8u);
  ASSERT_TRUE(ReadNumber(SettingId::SoundQuality, quality));
  EXPECT_EQ(quality, 1u);
}

TEST_F(SetupSheetTest, TheSoundsPageFindsItsStoredDeviceAndChannels) {
  Drivers({FakeDriver("Y", "Primary Display")});
  // Stored before the sheet is built, since the page picks them up when it is first shown. The
  // device is kept by identity and not by its place in the list: 0x1234 has to lead to the second
  // entry.
  StoreNumber(SettingId::SoundDevice, 0x1234);
  StoreNumber(SettingId::NumberOfChannels, 12);
  StoreNumber(SettingId::SoundQuality, 0);
  StoreNumber(SettingId::ReverseStereo, 1);
  Run({Driver::ShowPage(1), Driver::Inspect([](PropertySheet& s) {
         PropertyPage& p = s.Page(1);
         EXPECT_EQ(Shown(p, IDC_SOUND_CARD), "USB Headset");
         EXPECT_EQ(Shown(p, IDC_CHANNELS), "12");
         EXPECT_EQ(Shown(p, IDC_SOUND_QUALITY), "Low (11025 Hz)");
         EXPECT_TRUE(p.GetCheck(IDC_REVERSE_STEREO));
         EXPECT_FALSE(p.GetCheck(IDC_DISABLE_SOUNDS));
         // The stored device is busy: its open fails, and the page says so with the reason.
         EXPECT_EQ(p.GetWindowText(IDC_CAPABILITIES),
                   " Cannot detect device's capabilities !\r\n Please, exit all sound programs.\r\n (Device or "
                   "resource busy)");
       }),
       Driver::Click(IDC_DISABLE_SOUNDS),
       Driver::Inspect([](PropertySheet& s) { EXPECT_FALSE(s.Page(1).IsWindowEnabled(IDC_CHANNELS)); }),
       Driver::Click(IDC_DISABLE_SOUNDS), Driver::Ok()});
  // The disable box was clicked twice, so sound is on again when OK is pressed. The headset stays
  // the stored device although opening it failed: the probe decides the text on the page, not the
  // choice.
  uint32_t device = 0, channels = 0, quality = 9, reverse = 0;
  ASSERT_TRUE(ReadNumber(SettingId::SoundDevice, device));
  EXPECT_EQ(device, 0x1234u);
  ASSERT_TRUE(ReadNumber(SettingId::NumberOfChannels, channels));
  EXPECT_EQ(channels, 12u);
  ASSERT_TRUE(ReadNumber(SettingId::SoundQuality, quality));
  EXPECT_EQ(quality, 0u);
  ASSERT_TRUE(ReadNumber(SettingId::ReverseStereo, reverse));
  EXPECT_EQ(reverse, 1u);
}

// The page names the device the game plays through and what opening it finds, and says that
// the device cannot be asked only when its open failed: at the page's opening, and again for
// each device and quality chosen (the rate the game opens it at).
TEST_F(SetupSheetTest, TheSoundsPageSaysWhatOpeningTheChosenDeviceFinds) {
  Drivers({FakeDriver("Y", "Primary Display")});
  const std::string opened = " Plays 16-bit stereo at 22050 Hz through pulseaudio.";
  const std::string busy =
      " Cannot detect device's capabilities !\r\n Please, exit all sound programs.\r\n (Device or resource busy)";
  // Builds a step that compares the capability text. The text is captured by value because the
  // step runs later, inside Run, when the lambda's own parameter no longer exists.
  auto says = [](std::string text) {
    return Driver::Inspect([text](PropertySheet& s) { EXPECT_EQ(s.Page(1).GetWindowText(IDC_CAPABILITIES), text); });
  };
  Run({Driver::ShowPage(1), Driver::Inspect([](PropertySheet& s) {
         PropertyPage& p = s.Page(1);
         EXPECT_EQ(Items(p, IDC_SOUND_CARD), std::vector<std::string>({"Default sound device (pulseaudio)", "USB Headset"}));
         EXPECT_EQ(Shown(p, IDC_SOUND_CARD), "Default sound device (pulseaudio)");
       }),
       says(opened), Driver::Select(IDC_SOUND_CARD, 1), says(busy), Driver::Select(IDC_SOUND_CARD, 0), says(opened),
       Driver::Select(IDC_SOUND_QUALITY, 2), says(" Plays 16-bit stereo at 44100 Hz through pulseaudio."),
       Driver::Ok()});
  // One open when the page is shown and one for each of the three choices, in that order. Merely
  // looking at the page opens nothing. The last entry has the new rate: quality 2 is 44100 Hz.
  EXPECT_EQ(Probed(), std::vector<std::string>({"0@22050", "1234@22050", "0@22050", "0@44100"}));
  // No word of the page speaks of a sound card.
  const CSoundsPage page;
  for (const platform::dialog::Control& c : page.Controls()) {
    EXPECT_EQ(c.text.find("card"), std::string::npos) << c.text;
  }
}

TEST_F(SetupSheetTest, SoundDeviceIdentitiesAreStableAndNeverZero) {
  EXPECT_EQ(platform::AudioDeviceIdentity("USB Headset"), platform::AudioDeviceIdentity("USB Headset"));
  EXPECT_NE(platform::AudioDeviceIdentity("USB Headset"), platform::AudioDeviceIdentity("USB Headset 2"));
  // 0 is taken by the default device, so a named device with that identity could not be told from
  // it in the settings. That has to hold even for an empty name.
  EXPECT_NE(platform::AudioDeviceIdentity(""), 0u);
}

// The audio layer's own list and open, over the SDL driver of headless runs and over one that
// does not exist: the default device is named by the driver that serves it, it opens for the
// game's format, and a driver that does not start gives no device and a reason.
TEST_F(SetupSheetTest, TheAudioLayerNamesItsDriversDefaultDeviceAndOpensIt) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  // Copied at once, because the pointer from getenv may no longer be valid after the setenv calls
  // below.
  const std::string kept = saved ? saved : "";
  // SDL's dummy driver needs no hardware, so this part gives the same result on a machine without
  // sound.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::vector<platform::AudioDeviceEntry> devices = platform::AudioListOutputDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].identity, 0u);
  EXPECT_EQ(devices[0].description, "Default sound device (dummy)");
  const platform::AudioDeviceProbe probe = platform::AudioProbeOutput(0, 22050);
  EXPECT_TRUE(probe.opened) << probe.error;
  EXPECT_EQ(probe.driver, "dummy");
  EXPECT_GT(probe.rate, 0);
  EXPECT_GT(probe.channels, 0);
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  EXPECT_TRUE(platform::AudioListOutputDevices().empty());
  const platform::AudioDeviceProbe none = platform::AudioProbeOutput(0, 22050);
  EXPECT_FALSE(none.opened);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with "no audio: " and leaves the reason after it open.
  EXPECT_EQ(none.error.rfind("no audio: ", 0), 0u) << none.error;
  // An unset variable and an empty one are not the same thing, so a variable that was not there
  // before is removed again instead of being set to "".
  if (saved) {
    setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
}

// ---------------------------------------------------------------- start-up's sheet

TEST_F(SetupSheetTest, WithoutADisplayTheSheetIsAcceptedAsItOpens) {
  Drivers({FakeDriver("Y", "Primary Display")});
  // The logs have to be open before the sheet runs, or the line about the missing display would
  // not be there to find.
  LogManager().OpenGameLogs();
  SetupSheet& sheet = ActiveSetupSheet();
  EXPECT_EQ(sheet.DoModal(), kDialogOk);
  EXPECT_FALSE(sheet.AsksUser());
  EXPECT_TRUE(renderer_.HasDevice());
  // The 14 values are those of the graphics page. The sounds page was not shown and so adds none,
  // just as when a player presses OK without visiting it.
  EXPECT_EQ(StoredValues().size(), 14u);
  const std::vector<std::string> log = LogLines("log.log");
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Setup: no display to show the setup sheet on; its choices were taken as though OK were pressed "
                      "and stored (Y (Primary Display), OpenGL 3.3 core, 640x480)"),
            log.end());
}

TEST_F(SetupSheetTest, AViewThatShowsTheSheetAsksTheUser) {
  Drivers({FakeDriver("Y", "Primary Display")});
  // The scripted driver takes the place of a real view here. It shows page 1 before OK, so the
  // sounds page is set up and its values are stored as well.
  Driver user({Driver::ShowPage(1), Driver::Ok()});
  platform::dialog::InstallSheetView(&user);
  SetupSheet& sheet = ActiveSetupSheet();
  EXPECT_EQ(sheet.DoModal(), kDialogOk);
  EXPECT_TRUE(sheet.AsksUser());
  uint32_t disabled = 9;
  EXPECT_TRUE(ReadNumber(SettingId::DisabledSounds, disabled)) << "both pages were shown, both stored";
  // The installed view is a local of this test. It has to be taken out before the function ends,
  // or the next sheet would use a pointer to a dead object.
  platform::dialog::InstallSheetView(nullptr);
}

// ---------------------------------------------------------------- the ImGui view without a display

TEST_F(SetupSheetTest, EachPageIsLaidOutByImGuiAndAClickReachesTheModel) {
  Drivers({FakeDriver("Y", "Primary Display")});
  CSetupSheet sheet(renderer_.crGetDriverList(), TwoSoundCards, FakeProbe);
  // Opens the sheet without DoModal, so the test can draw frames one at a time and look at the
  // model in between.
  sheet.Open();

  platform::dialog::HeadlessSheetFrames frames(platform::dialog::kSheetWindowWidth, platform::dialog::kSheetWindowHeight);
  int vertices = 0;
  frames.Frame(sheet, -1, -1, false);  // the tab bar places its tabs after its first frame
  // The mouse is at -1, -1, outside the window, so nothing is hovered or pressed while the layout
  // is measured.
  platform::dialog::SheetLayout layout = frames.Frame(sheet, -1, -1, false, &vertices);
  EXPECT_GT(vertices, 0);
  for (const platform::dialog::Control& c : sheet.Page(0).Controls()) {
    const bool laidOut = layout.controls.count(c.id) != 0;
    // Works both ways: a visible control must have a rectangle and a hidden one must not. The
    // continue below matters, because indexing the map for a missing id would add an empty
    // rectangle.
    EXPECT_EQ(laidOut, c.visible) << c.id;
    if (!laidOut) continue;
    const platform::dialog::ControlRect r = layout.controls[c.id];
    EXPECT_LT(r.left, r.right) << c.id;
    EXPECT_LT(r.top, r.bottom) << c.id;
    EXPECT_LE(r.right, platform::dialog::kSheetWindowWidth) << c.id << " lies inside the window";
    EXPECT_LE(r.bottom, layout.ok.top) << c.id << " lies above OK";
  }
  ASSERT_EQ(layout.tabs.size(), 2u);
  EXPECT_LE(layout.ok.bottom, platform::dialog::kSheetWindowHeight);

  // A click on the windowed check box changes the model; one on the sounds tab opens that page.
  const platform::dialog::ControlRect box = layout.controls[IDC_RUN_WINDOWED];
  frames.ClickAt(sheet, box.left + 5, (box.top + box.bottom) / 2);
  EXPECT_TRUE(sheet.Page(0).GetCheck(IDC_RUN_WINDOWED));
  const platform::dialog::ControlRect tab = layout.tabs[1];
  frames.ClickAt(sheet, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  frames.Frame(sheet, -1, -1, false);  // the tab bar shows a chosen tab from the next frame on
  EXPECT_EQ(sheet.ActivePage(), 1);
  EXPECT_TRUE(sheet.Page(1).Initialised());
  // The old layout describes the graphics page; the rectangles have to be taken again now that the
  // other page is drawn.
  layout = frames.Frame(sheet, -1, -1, false, &vertices);
  EXPECT_GT(vertices, 0);
  for (int id : {IDC_SOUND_CARD, IDC_SOUND_QUALITY, IDC_CHANNELS, IDC_CAPABILITIES, IDC_REVERSE_STEREO,
                 IDC_DISABLE_SOUNDS}) {
    EXPECT_EQ(layout.controls.count(id), 1u) << id;
  }
}

// A picture of the sounds page as the sheet's window draws it (ImGui's classic style at the
// window's size), opened by a click on its tab: test-output/setup_sounds_page.tga. Its texts
// are the page's own, the capability line what opening the default device found.
TEST_F(SetupSheetTest, APictureOfTheSoundsPage) {
  Drivers({FakeDriver("Y", "Primary Display")});
  CSetupSheet sheet(renderer_.crGetDriverList(), TwoSoundCards, FakeProbe);
  sheet.Open();
  const int width = static_cast<int>(platform::dialog::kSheetWindowWidth);
  const int height = static_cast<int>(platform::dialog::kSheetWindowHeight);
  // ImGui works on one current context for the whole process, so the one in use before is
  // remembered and put back at the end.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // Without this ImGui would read and write its imgui.ini in the working directory, and window
  // positions from one run could change the next.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::StyleColorsClassic();
  unsigned char* atlas = nullptr;
  int aw = 0, ah = 0;
  // The results are not used here. The call builds the font atlas, which ImGui needs before the
  // first frame when no renderer backend does it.
  io.Fonts->GetTexDataAsRGBA32(&atlas, &aw, &ah);
  platform::dialog::SheetLayout layout;
  // Draws one frame with the mouse at the given place. The layout is emptied first, so that it
  // holds the rectangles of this frame and none from a page shown before.
  auto frame = [&](float x, float y, bool down) {
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    layout = platform::dialog::SheetLayout{};
    platform::dialog::DrawSheetFrame(sheet, &layout);
    ImGui::Render();
  };
  frame(-1, -1, false);
  frame(-1, -1, false);
  const platform::dialog::ControlRect tab = layout.tabs[1];
  // Three frames make one click: the pointer arrives, the button goes down, the button comes up.
  // ImGui sees a click as a change between frames, so these cannot be merged into one.
  for (bool down : {false, true, false}) frame((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2, down);
  frame(-1, -1, false);
  frame(-1, -1, false);
  EXPECT_EQ(sheet.ActivePage(), 1);
  EXPECT_EQ(sheet.Page(1).GetWindowText(IDC_CAPABILITIES), " Plays 16-bit stereo at 22050 Hz through pulseaudio.");
  // Must run before the context is destroyed, since both the draw data and the font atlas it
  // samples belong to it.
  const std::vector<uint32_t> pixels = RasteriseDrawData(*ImGui::GetDrawData(), width, height);
  // The capability box is drawn with its text: light pixels inside the box's rectangle.
  ASSERT_EQ(layout.controls.count(IDC_CAPABILITIES), 1u);
  const platform::dialog::ControlRect box = layout.controls[IDC_CAPABILITIES];
  int light = 0;
  for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y) {
    for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x) {
      // The low byte is blue. The window's ground has 0xbf there, just below the limit, so
      // untouched pixels are not counted, while bright letters are.
      if ((pixels[static_cast<size_t>(y) * width + x] & 0xffu) > 0xc0u) ++light;
    }
  }
  EXPECT_GT(light, 50);
  EXPECT_FALSE(test::DumpTga("setup_sounds_page", static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels).empty());
  ImGui::DestroyContext(context);
  // Comes after the destruction, because destroying the current context leaves none current.
  ImGui::SetCurrentContext(previous);
}

}  // namespace
}  // namespace kvz
