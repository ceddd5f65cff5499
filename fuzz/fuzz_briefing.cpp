// Fuzz target of briefing.def: any bytes read or are refused with no steps, every step read has
// finite float fields, and the steps written back read to the same types, integer fields and
// texts being present.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "datakit/briefing_writer.h"
#include "mission/briefing_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<kvz::BriefingCommand> steps;
  if (!kvz::ParseBriefing(std::string_view(reinterpret_cast<const char*>(data), size), steps)) {
    if (!steps.empty()) std::abort();
    return 0;
  }
  std::vector<kvz::datakit::BriefingLine> lines;
  for (const kvz::BriefingCommand& s : steps) {
    for (float f : {s.position[0], s.position[1], s.position[2], s.p4, s.p5}) {
      if (!std::isfinite(f)) std::abort();
    }
    kvz::datakit::BriefingLine l;
    l.type = s.type;
    l.p6 = static_cast<uint32_t>(s.p6);
    l.p7 = static_cast<uint32_t>(s.p7);
    l.p8 = static_cast<uint32_t>(s.p8);
    l.text = s.text ? "t" : "-";
    lines.push_back(l);
  }
  std::vector<kvz::BriefingCommand> again;
  if (!kvz::ParseBriefing(kvz::datakit::BriefingText(lines), again) || again.size() != steps.size()) std::abort();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (again[i].type != steps[i].type || again[i].p6 != steps[i].p6 || again[i].p7 != steps[i].p7 ||
        again[i].p8 != steps[i].p8 || again[i].text.has_value() != steps[i].text.has_value()) {
      std::abort();
    }
  }
  return 0;
}
