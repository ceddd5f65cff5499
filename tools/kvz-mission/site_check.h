// kvz-mission's checks of the economic AI's site search, after the mission start:
//   --site P TEMPLATE [X,Z]   the site search of the building plan for the template without
//                             creating anything: the planned sites first, then the search around
//                             the point or, without one, around player P's economy headquarters;
//                             prints "site P TEMPLATE X Z dir D" (the site's corner in world
//                             units and its direction byte) or "site P TEMPLATE none";
//   --relay P AX,AZ BX,BZ     the chain of energy relay posts from A towards B, with creation:
//                             "post X Z" for every post created, in creation order (the point
//                             the post was created at), then "relay true" or "relay false".
#pragma once

namespace kvz::mission_tool {

// Takes the option at argv[i] when it is one of these, moving i past its values: 1 taken, 0 not
// one of these, -1 one of these with bad values.
int TakeSiteOption(int argc, char** argv, int& i);
// Runs the asked checks in the order given; false (with the reason on stderr) when a player,
// a template or the plan is missing.
bool RunSiteChecks();

}  // namespace kvz::mission_tool
