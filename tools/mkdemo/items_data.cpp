// The demo's item lists and texts: the network technology levels "UpgLevel1.txt" and
// "UpgLevel2.txt", the mission's limit list (named by its mission.def), and the texts of the
// requirement lines: the item kinds and the names of the tree's templates. The technology tree
// itself comes with the templates.
#include "datakit/items_writer.h"
#include "datakit/text_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddItemsData(DemoFolder& demo) {
  demo.AddArchived("UpgLevel1.txt", datakit::ItemListText({{true, "ant_upg2"}, {true, "ant_upg3"}}, "technology level 1"));
  demo.AddArchived("UpgLevel2.txt", datakit::ItemListText({{true, "ant_upg3"}}, "technology level 2"));
  demo.AddArchived(std::string("data\\game\\") + kDemoLimitList,
                   datakit::ItemListText({{true, "ant_upg3"}, {false, "sniperrifle"}}, "the demo mission's limits"));
  datakit::TextFileWriter t;
  const char* const pairs[][2] = {
      {"sm_building", "building"}, {"sm_unit", "unit"},        {"sm_research", "research"},
      {"sm_upg1", "level 1"},      {"sm_upg2", "level 2"},     {"sm_upg3", "level 3"},
      {"sm_neededitems", "Needed"},
      // the names of the tree's templates in the requirement lines
      {"name_building", "Structure"}, {"name_HeavyGroundUnit", "Heavy vehicle"}, {"tech_sniper", "Sniper rifle"},
      // the academy's help line of the research (its tooltip in the research tab)
      {"hltech_sniperrifle", "Research the sniper rifle, a long-range weapon for the infantry."},
  };
  for (const auto& p : pairs) t.Add(p[0], p[1]);
  demo.AddArchived("data\\texts\\items.eng", t.str());
}

}  // namespace kvz::mkdemo
