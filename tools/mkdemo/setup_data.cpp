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
namespace {

// Three computers gather on the network demo map's setup screen (kvz-sim, each with --bind of
// its address): the host takes island 2 and the small custom logo, the second computer island 0,
// alliance 1 and the large logo, the third island 1 with its default logo; the host puts a
// computer player on island 3 in alliance 1, waits for every logo, and plays. Each computer's game
// player is its island; the host stays until the other two, in the mission, have left.
constexpr const char* kSetupHost =
    "# The host of the setup screen on 127.0.0.1 (sim\\setup_join.txt and sim\\setup_third.txt\n"
    "# join it from 127.0.0.2 and 127.0.0.3).\n"
    "net settings 1 -1 0\n"
    "net alliance 0\n"
    "net host Host netdemo netdemo\n"
    "setup island 2\n"
    "setup logo logo_small.tga\n"
    "net await players 3 60\n"
    "setup row 3 computer\n"
    "setup computer-row 3 3 1\n"
    "net await chat ready 2 60\n"
    "net await logos 60\n"
    "setup print\n"
    "setup play\n"
    "net await setup-start 60\n"
    "net await mission 60\n"
    "net await left 0 60\n"
    "net await left 1 60\n";

constexpr const char* kSetupJoin =
    "# The second computer of the setup screen on 127.0.0.2, joining sim\\setup_host.txt.\n"
    "net settings 1 -1 0\n"
    "net join Ann 127.0.0.1\n"
    "net await players 3 60\n"
    "setup island 0\n"
    "setup alliance 1\n"
    "setup logo logo_large.tga\n"
    "setup chat picked\n"
    "net await logos 60\n"
    "setup chat ready\n"
    "net await setup-start 60\n"
    "net await mission 60\n";

constexpr const char* kSetupThird =
    "# The third computer of the setup screen on 127.0.0.3, joining sim\\setup_host.txt.\n"
    "net settings 1 -1 0\n"
    "net join Bob 127.0.0.1\n"
    "net await players 3 60\n"
    "setup island 1\n"
    "net await chat picked 1 60\n"
    "net await logos 60\n"
    "setup chat ready\n"
    "net await setup-start 60\n"
    "net await mission 60\n";

}  // namespace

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

  demo.AddLoose("sim\\setup_host.txt", kSetupHost);
  demo.AddLoose("sim\\setup_join.txt", kSetupJoin);
  demo.AddLoose("sim\\setup_third.txt", kSetupThird);
}

}  // namespace kvz::mkdemo
