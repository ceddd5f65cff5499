// Window manager hover: the pointer moving over a tree of 200 widgets (ten windows of a panel
// with eighteen buttons each), every move finding the window and the deepest widget under it
// and passing enter, leave or move on; and the main menu's build.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datakit/datakit.h"
#include "datakit/demo_menu.h"
#include "datakit/menu_writer.h"
#include "render/headless_renderer.h"
#include "ui/main_menu.h"
#include "ui/widget.h"
#include "ui/window_manager.h"

namespace {

// Counts what reaches it, so the calls are not optimised away.
class CountingWidget : public kvz::Widget {
 public:
  explicit CountingWidget(const kvz::WidgetRect& r) : Widget(r) {}
  void OnEnter() override { ++events; }
  void OnLeave() override { ++events; }
  int OnMove(const kvz::WidgetPoint&) override {
    ++events;
    return 1;
  }
  static inline int64_t events = 0;
};

// Ten windows side by side and overlapping, each with a panel of 3 x 6 buttons: 200 widgets.
void BuildTree() {
  kvz::WindowManager& wm = kvz::GetWindowManager();
  for (int w = 0; w < 10; ++w) {
    auto* window = new CountingWidget({w * 70, 40 + w * 20, w * 70 + 200, 40 + w * 20 + 400});
    auto* panel = new CountingWidget({4, 4, 190, 390});
    window->AddChild(panel);
    for (int b = 0; b < 18; ++b) {
      const int x = 4 + (b % 3) * 60;
      const int y = 4 + (b / 3) * 60;
      panel->AddChild(new CountingWidget({x, y, x + 50, y + 50}));
    }
    wm.AddWindow(window);
  }
}

void BM_UpdateHover200Widgets(benchmark::State& state) {
  kvz::ResetWindowManager();
  BuildTree();
  kvz::WindowManager& wm = kvz::GetWindowManager();
  std::vector<kvz::WidgetPoint> path;
  for (int i = 0; i < 256; ++i) path.push_back({(i * 37) % 900, 30 + (i * 53) % 600});
  size_t step = 0;
  for (auto _ : state) {
    const kvz::WidgetPoint& p = path[step++ & 255];
    wm.OnPointerMove(p.x, p.y);
    benchmark::DoNotOptimize(wm.HoveredWidget());
  }
  state.counters["events"] = static_cast<double>(CountingWidget::events);
  kvz::ResetWindowManager();
}
BENCHMARK(BM_UpdateHover200Widgets)->Unit(benchmark::kMicrosecond);

}  // namespace

// The main menu built from a file of 200 entries: 10 pages of lists, sliders and back links,
// each page opened by a link with its caption.
namespace {

void BM_BuildMainMenu200Blocks(benchmark::State& state) {
  kvz::ResetWindowManager();
  if (!kvz::StartHeadlessRenderer(800, 600)) {
    state.SkipWithError("no headless renderer");
    return;
  }
  // The slider and list textures are there, as in a game folder (a missing texture is looked
  // for on the disk again by every widget).
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvz_bench_menu_" + std::to_string(::getpid()));
  for (const auto& f : kvz::datakit::DemoMenuFiles()) kvz::datakit::WriteGameFile(folder.string(), f.path, f.bytes);
  std::filesystem::current_path(folder);
  const std::string text = kvz::datakit::LargeMenuFileText(200);
  for (auto _ : state) {
    kvz::MenuPage* page = kvz::BuildMainMenuFromText(text);
    benchmark::DoNotOptimize(page);
    delete page;
  }
  kvz::ResetWindowManager();
  std::filesystem::current_path(previous);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_BuildMainMenu200Blocks)->Unit(benchmark::kMillisecond);

}  // namespace
