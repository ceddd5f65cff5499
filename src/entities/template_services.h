// What the application shell asks of the object templates at start-up and shutdown: the unit
// voice lists, the reading of every definition, the step sounds, and the freeing of all
// templates. The template code implements it (template_services.cpp).
#pragma once

namespace kvz {

class TemplateServices {
 public:
  virtual ~TemplateServices() = default;
  // Reads the unit voice-file lists into the game's voice lists.
  virtual void LoadUnitVoiceLists() = 0;
  // Lists and reads the object, weapon and scenario definitions; 0 on success.
  virtual int Prepare() = 0;
  // The units' step sounds of the five ground kinds; after Prepare.
  virtual void LoadStepSoundSets() = 0;
  virtual void FreeAllTemplates() = 0;
};

TemplateServices& Templates();
// Installs another implementation in place of the program's own (not owned; tests); null gives
// the program's own back.
void InstallTemplates(TemplateServices* templates);

}  // namespace kvz
