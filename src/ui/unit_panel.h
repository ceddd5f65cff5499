// The two panels that derive from the building panel: the unit panel (a centred strip of the
// tab's filled cells, one queue list of 4 and the unit-info area, docked bottom-left above the
// bottom bar) and the service panel (a strip that floats under the status bar of a target
// entity, without background).
#pragma once

#include "ui/action_panel.h"

namespace kvz {

class UnitPanel : public ActionPanel {
 public:
  // Records the unit; the rectangle becomes a 256 x 296 box docked at x 2 above the bottom bar.
  UnitPanel(int infoMode, const WidgetRect& rect, Entity* unit);

  int ShowDocked(bool show) override;
  void SetQueueProgress(int list, float value) override;
  int AddTab(PanelTab* tab) override;
  int SelectTab(int index) override;
  void LoadIcons(const char* directory, const char* base) override;
  virtual void LoadBackgrounds(const char* directory, const char* name);
  virtual void LoadFrameTexture(const char* directory, const char* name);
  int Draw(const WidgetPoint* origin) override;

 private:
  void Dock();
  int backgrounds_[2] = {-1, -1};
  int frame_ = -1;
};

class ServicePanel : public ActionPanel {
 public:
  // Re-centred to 256 x 48 on the given rectangle, kept inside the screen.
  ServicePanel(int infoMode, const WidgetRect& rect);

  int AddTab(PanelTab* tab) override;
  int SelectTab(int index) override;
  void LoadIcons(const char* directory, const char* base) override;
  void ReloadSkin() override;
  // Out of sight 16384 pixels below unless this frame has a status-bar rectangle of the
  // target; then centred under it.
  int Draw(const WidgetPoint* origin) override;

  Entity* opener = nullptr;
  int32_t targetId = -1;
};

// A rectangle moved into the screen (its size kept where it fits).
WidgetRect KeepInsideScreen(const WidgetRect& rect);

}  // namespace kvz
