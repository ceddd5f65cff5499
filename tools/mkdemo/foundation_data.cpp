// Demo data of the engine foundation: game constants and texts.
#include "datakit/text_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddFoundationData(DemoFolder& demo) {
  // The archived constants are overridden by the loose copy beside the archive, as a player's
  // edited file would be.
  demo.AddArchived("data\\game\\GameConstants.def",
                   "# Game constants of the demo (archived copy, overridden by the loose file)\n"
                   "MinimumTurnTime 90\n");
  demo.AddLoose("data\\game\\GameConstants.def",
                "# Game constants of the demo\n"
                "MinimumTurnTime 120\n"
                "MaximumTurnTime 600\n"
                "TurnTimePerUnit 20\n"
                "# The computer players run their economy: they build, research and produce\n"
                "EAI_IsActive 1\n");

  datakit::TextFileWriter texts;
  texts.Add("demo_title", "Korvane demo")
      .Add("demo_loading", "Loading...")
      .Add("demo_quit", "Press Escape to leave");
  demo.AddArchived("data\\texts\\demo.eng", texts.str());
}

}  // namespace kvz::mkdemo
