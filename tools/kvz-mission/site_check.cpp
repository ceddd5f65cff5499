// kvz-mission's site and relay checks: see site_check.h.
#include "kvz-mission/site_check.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/eai_plan.h"
#include "ai/eai_site.h"
#include "economy/items_net.h"
#include "economy/player_economy.h"
#include "economy/tubes_net.h"
#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/game_state.h"

namespace kvz::mission_tool {
namespace {

// One asked check, filled by TakeSiteOption and read by RunSiteChecks. `relay` decides which
// fields count: templateName and hasPoint are set only for --site, bx and bz only for --relay.
struct SiteCheck {
  bool relay = false;
  long player = 0;
  std::string templateName;
  bool hasPoint = false;
  long x = 0, z = 0;    // --site's point, --relay's start
  long bx = 0, bz = 0;  // --relay's target
};

// Options add to this list while the command line is parsed; the checks run from it later, in the
// same order.
std::vector<SiteCheck>& Checks() {
  static std::vector<SiteCheck> checks;
  return checks;
}

// The whole text must be one decimal number: "12" passes, "12a" and "" do not. strtol leaves errno
// alone on success, so it is cleared first. The range lets callers narrow the value to int32_t
// without loss. `out` is written even on failure.
bool ParseLong(const std::string& text, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && errno == 0 && out >= -1000000 && out <= 1000000;
}

// "X,Z".
bool ParsePoint(const std::string& text, long& x, long& z) {
  const size_t comma = text.find(',');
  return comma != std::string::npos && ParseLong(text.substr(0, comma), x) && ParseLong(text.substr(comma + 1), z);
}

// The player's building plan: the economy's own, or, when the program made none, one made for
// the check over the player's economy.
EAIBuildPlan* PlanOf(int player, std::unique_ptr<EAIPlan>& made) {
  const PlayerRecord* record = GetGameState().Player(player);
  PlayerEconomy* economy = record != nullptr ? record->economy : nullptr;
  if (economy == nullptr) return nullptr;
  if (auto* plan = dynamic_cast<EAIBuildPlan*>(economy->plan.get())) return plan;
  // `made` owns the new plan, so the returned pointer lasts only as long as the caller keeps
  // `made`; a plan found in the economy stays the economy's.
  made = MakeEAIBuildPlan();
  auto* plan = dynamic_cast<EAIBuildPlan*>(made.get());
  if (plan == nullptr) return nullptr;
  plan->SetOwner(economy);
  plan->CacheKeyItems();
  return plan;
}

// Returns false only for an unknown template; finding no place is a valid answer, printed as
// "none".
bool RunSite(const SiteCheck& c, EAIBuildPlan& plan) {
  UnitTemplate* t = FindUnitTemplate(c.templateName, true);
  if (t == nullptr) {
    std::fprintf(stderr, "kvz-mission: no template %s\n", c.templateName.c_str());
    return false;
  }
  // A template without a footprint is searched as 16 by 16.
  const int32_t width = t->footprint != nullptr ? t->footprint->width : 16;
  const int32_t depth = t->footprint != nullptr ? t->footprint->depth : 16;
  int32_t x = static_cast<int32_t>(c.x), z = static_cast<int32_t>(c.z);
  bool centre = c.hasPoint;
  if (!centre) {
    // The owner's first building in economy headquarters mode gives the centre. Without one,
    // `centre` stays false, both searches are skipped and "none" is printed.
    for (Entity* e = plan.owner->FirstEntity(); e != nullptr; e = e->nextOfOwner) {
      if (e->Category() != kCategoryBuilding || e->TypeCode() != kTypeHQEconomyMode) continue;
      x = e->state->position[0];
      z = e->state->position[2];
      centre = true;
      break;
    }
  }
  uint8_t dir = 0;
  bool found = false;
  if (centre) {
    const int32_t rule = GetBuildingPlacementKind(t->typeCode);
    found = plan.FindNearestPlace(x, z, width, depth, rule, dir, t);
    if (!found) found = plan.FindNearestPlaceCached(x, z, width, depth, rule, dir, (t->flags & kTemplateTubesNet) != 0);
  }
  if (found) {
    std::printf("site %ld %s %d %d dir %d\n", c.player, c.templateName.c_str(), x, z, dir);
  } else {
    std::printf("site %ld %s none\n", c.player, c.templateName.c_str());
  }
  return true;
}

// Returns true even when the chain fails, since "relay false" is a result and not an error. The
// posts it creates stay in the game for later checks and ticks.
bool RunRelay(const SiteCheck& c, EAIBuildPlan& plan) {
  std::vector<std::pair<int32_t, int32_t>> posts;
  TheSiteSearch().relayPosts = &posts;
  const bool result = plan.ChooseSite(static_cast<int32_t>(c.x), static_cast<int32_t>(c.z), static_cast<int32_t>(c.bx),
                                      static_cast<int32_t>(c.bz));
  // The search's shared state points at the local `posts`, so it must be cleared before this
  // function returns or the pointer would dangle.
  TheSiteSearch().relayPosts = nullptr;
  for (const auto& [x, z] : posts) std::printf("post %d %d\n", x, z);
  std::printf("relay %s\n", result ? "true" : "false");
  return true;
}

}  // namespace

// Leaves `i` on the last argument taken, because the caller's loop steps past it: for `--site 2 T
// 10,20`, `i` moves on by 3.
int TakeSiteOption(int argc, char** argv, int& i) {
  const std::string option = argv[i];
  if (option != "--site" && option != "--relay") return 0;
  SiteCheck c;
  c.relay = option == "--relay";
  if (i + 2 >= argc || !ParseLong(argv[i + 1], c.player) || c.player < 0 || c.player >= kPlayerCount) return -1;
  if (c.relay) {
    if (i + 3 >= argc || !ParsePoint(argv[i + 2], c.x, c.z) || !ParsePoint(argv[i + 3], c.bx, c.bz)) return -1;
    i += 3;
  } else {
    c.templateName = argv[i + 2];
    i += 2;
    // The point is optional: a next argument that is not "X,Z", such as `--ticks`, is left for the
    // caller to parse.
    if (i + 1 < argc && ParsePoint(argv[i + 1], c.x, c.z)) {
      c.hasPoint = true;
      ++i;
    }
  }
  Checks().push_back(c);
  return 1;
}

// Stops at the first check that cannot run; output of earlier ones is already printed. A plan made
// for a check is destroyed after it, so the next check makes its own.
bool RunSiteChecks() {
  for (const SiteCheck& c : Checks()) {
    std::unique_ptr<EAIPlan> made;
    EAIBuildPlan* plan = PlanOf(static_cast<int>(c.player), made);
    if (plan == nullptr) {
      std::fprintf(stderr, "kvz-mission: player %ld has no economy\n", c.player);
      return false;
    }
    if (!(c.relay ? RunRelay(c, *plan) : RunSite(c, *plan))) return false;
  }
  return true;
}

}  // namespace kvz::mission_tool
