// Models and templates of the scrap collector and the transformer with every node their classes
// look up: the collector's turning "tower", its "arm" with the beam emitters "_beam1" and
// "_beam2" and the beam end "_beam3"; the transformer's hull and "tower", and the look it takes
// while it carries the demo's gun emplacement (the same file name in a folder of the carried
// template's name beside its own). Their name texts and the transformer's deploy sound.
#pragma once

#include <string_view>

#include "datakit/model_writer.h"

namespace kvz::datakit {

// The template names (the folders' last components under data\units).
inline constexpr const char* kDemoMagpieTemplate = "DemoMagpie";
inline constexpr const char* kDemoKlayworTemplate = "DemoKlaywor";

SampleModel MagpieModel(std::string_view folder);
// The transformer's own look, or (`carried`) the look of the emplacement it carries.
SampleModel KlayworModel(std::string_view folder, bool carried);

// The two templates with their models, the carried look of the template `carriedName` and the
// deploy sound "build_03_klayvor.wav".
GameFiles ScrapServiceTemplateFiles(std::string_view carriedName);
// The name texts of the two templates and of the carried emplacement, "data\texts\service.eng".
GameFile ScrapServiceTextFile(std::string_view carriedNameKey, std::string_view carriedText);

}  // namespace kvz::datakit
