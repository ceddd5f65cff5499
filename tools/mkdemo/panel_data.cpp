// The texts of the building panels: the help of the building actions, the status line, the
// delivery list and the builder drones' tab.
#include "datakit/text_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

// Fills one text writer from a fixed table of key and text rows, then archives the result as a
// single file, so a new panel text needs only a new row.
void AddPanelTexts(DemoFolder& demo) {
  datakit::TextFileWriter t;
  // Each "bl_" label is followed by its longer help under the same ending with "hlbl_", as in
  // bl_addcreator and hlbl_addcreator; rename both together.
  const char* const pairs[][2] = {
      {"hlua_turnon", "Starts the building's work."},
      {"hlua_turnoff", "Stops the building's work; it uses nothing meanwhile."},
      {"hlua_demolish", "Takes the building down; a drone gives part of its cost back."},
      {"hlua_contubes", "Draws a tube from the building."},
      {"hlic2_demolishyes", "Yes, take it down."},
      {"hlic2_demolishno", "No, keep it."},
      {"hlua_unittab", "What the building makes."},
      {"hlua_goout", "New units leave the building at its exit."},
      {"bld_working", "Working"},
      {"bld_stopped", "Stopped"},
      {"bl_addcreator", "More drones"},
      {"hlbl_addcreator", "Asks the headquarters for one more drone."},
      {"bl_subcreator", "Fewer drones"},
      {"hlbl_subcreator", "Sends one drone back."},
      {"bl_numcreator", "Drones at work"},
      {"hlbl_numcreator", "Drones building here."},
      {"bl_movcreator", "Drones on the way"},
      {"hlbl_movcreator", "Drones flying here."},
      {"bl_reqcreator", "Drones asked for"},
      {"hlbl_reqcreator", "Drones the headquarters still has to send; * asks for every free one."},
  };
  // Key first, text second: both are plain strings, so a swapped row would still compile.
  for (const auto& p : pairs) t.Add(p[0], p[1]);
  // Taken after the loop, so that the file holds every row.
  demo.AddArchived("data\\texts\\panels.eng", t.str());
}

}  // namespace kvz::mkdemo
