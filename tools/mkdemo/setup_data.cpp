// The multiplayer setup's data: the network demo map's description data\map_desc\netdemo.def
// (archived), the logos of data\logos (player0.tga .. player7.tga and two custom ones of 2,500
// and 65,654 bytes, loose) and the setup screen's texts. The "flags" texture of data\layout comes
// with the interface's shared files.
#include <string>

#include "datakit/map_desc_writer.h"
#include "datakit/setup_pictures.h"
#include "datakit/text_writer.h"
#include "mkdemo/demo_folder.h"

namespace kvz::mkdemo {

void AddSetupData(DemoFolder& demo) {
  datakit::MapDescFile netdemo;
  netdemo.name = u"netdemo";
  netdemo.mapSet = u"netdemo";
  netdemo.modeFlags = 3;
  netdemo.islands = {u"West Isle", u"Inner West Isle", u"Inner East Isle", u"East Isle"};
  demo.AddArchived("data\\map_desc\\netdemo.def", datakit::MapDescFileBytes(netdemo));

  for (int n = 0; n < 8; ++n) demo.AddLoose("data\\logos\\player" + std::to_string(n) + ".tga", datakit::MakeDefaultLogo(n));
  // Three logo chunks but for 500 bytes, and a logo of more than one piece of a logo copy.
  demo.AddLoose("data\\logos\\logo_small.tga", datakit::MakeLogoPicture(2500, 1));
  demo.AddLoose("data\\logos\\logo_large.tga", datakit::MakeLogoPicture(65654, 2));

  datakit::TextFileWriter texts;
  texts.Add("lm_NoInAll0", "Nobody is in alliance 0")
      .Add("lm_NoInAll1", "Nobody is in alliance 1")
      .Add("lm_SomeAwaiting", "A row still awaits a player")
      .Add("lm_SameIsland", "Two players chose the same island")
      .Add("lm_UnableReach", "The game cannot be reached")
      .Add("lm_ConRef", "The game refused the connection")
      .Add("lm_ConLostWS", "The connection to the host is lost")
      .Add("lm_Kicked", "The host removed you from the game")
      .Add("lm_UnableInit", "The network game cannot start")
      .Add("lm_dwnldinprogress", "Logos are still being transferred")
      .Add("lm_badversion", "The host runs another version of the game")
      .Add("lm_awaiting", "Awaiting a player")
      .Add("lm_computer", "Computer")
      .Add("lm_NotUsed", "Not used")
      .Add("lm_play", "Play")
      .Add("lm_back", "Back")
      .Add("lm_TextNoIsle", "No island")
      .Add("lm_AwaitConnection", "Waiting for the host")
      .Add("lm_mission", "Map:")
      .Add("lm_numberplayers", "Players:")
      .Add("lm_gamemode", "Game mode:")
      .Add("lm_ttlimitno", "No turn time limit")
      .Add("lm_ttlimityes", "Turn time limit")
      .Add("lm_turntime", "Turn time:")
      .Add("lm_turntimegener", "unlimited")
      .Add("lm_techlevel", "Technology:")
      .Add("lm_tlbasic", "Basic")
      .Add("lm_tllevel1", "Level 1")
      .Add("lm_tllevel2", "Level 2");
  demo.AddArchived("data\\texts\\setup.eng", texts.str());
}

}  // namespace kvz::mkdemo
