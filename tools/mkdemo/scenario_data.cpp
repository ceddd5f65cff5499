// The demo scenario "Demo" (data\scenarios\demo): the intro cut-scene while the demo has not been
// finished, the demo mission, then a switch that sends the player on to "demo2", a copy of the
// demo mission, before the script ends in the main menu.
#include "datakit/scenario_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddScenarioData(DemoFolder& demo) {
  using datakit::ScenarioItem;
  const std::vector<ScenarioItem> script = {
      {"set", "demo_started", {}},
      {"cond", "\"demo_started\" not(\"demo_finished\")", {{"play", "intro", {}}}},
      {"map", "demo", {}},
      {"switch",
       "",
       {{"default", "", {{"map", "demo", {}}}},
        {"case", "rnd(0)", {{"map", "demo", {}}}},
        {"case", "or(\"demo_finished\", \"demo_started\")", {{"set", "second_mission", {}}, {"map", "demo2", {}}}}}},
      {"set", "demo_finished", {}},
  };
  demo.AddArchived("data\\scenarios\\demo\\def", datakit::ScenarioDefText("Demo", script));
  demo.AddArchived("data\\scenarios\\demo\\res", datakit::ScenarioResText("scenario_icons", 0));
  demo.CopyFolder("data\\scenarios\\demo\\demo", "data\\scenarios\\demo\\demo2");
}

}  // namespace kvz::mkdemo
