// The texts of the research academy and of the headquarters' build menu: the research messages,
// the group tabs, the creator list and the reasons of a refused placement.
#include "datakit/text_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddBuildMenuData(DemoFolder& demo) {
  datakit::TextFileWriter t;
  const char* const pairs[][2] = {
      // the academy
      {"war_resdone", "Research completed:"},
      {"war_acadnotask", "The academy has nothing left to research"},
      // the build menu's groups
      {"bldtab_group1", "Resources"},
      {"hlbldtab_group1", "Mines, works and power for your economy."},
      {"bldtab_group2", "Production"},
      {"hlbldtab_group2", "Factories, the shipyard and the weather's power plants."},
      {"bldtab_group3", "Services"},
      {"hlbldtab_group3", "The harbour, the airport and the academy."},
      // the creator list
      {"msg_buildcreators", "Drones per building"},
      {"msg_freecreators", "Free drones"},
      {"msg_numcreators", "All drones"},
      {"msg_no_creator", "No drones are set to build"},
      // refused placements
      {"war_nowatnear", "There is no water near"},
      {"war_nogroundnear", "There is no land near"},
      {"war_nowater", "This must stand in water"},
      {"war_noaldinium", "There is no aldinium here"},
      {"war_noiron", "There is no iron here"},
      {"war_buildnear", "Too near another building"},
      {"war_obstacle", "Something stands in the way"},
      {"war_notgoodland", "The ground is not level"},
  };
  for (const auto& p : pairs) t.Add(p[0], p[1]);
  demo.AddArchived("data\\texts\\buildmenu.eng", t.str());
}

}  // namespace kvz::mkdemo
