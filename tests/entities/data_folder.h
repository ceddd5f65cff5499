// A temporary game folder made the working folder for one test, with the log channels open in
// it, and helpers that write template folders into it with the datakit writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/log_manager.h"
#include "datakit/datakit.h"
#include "datakit/template_writer.h"
#include "support/temp_dir.h"

namespace kvz::test {

class DataFolder {
 public:
  DataFolder() : cd_(dir_.path()) {
    LogManager().CloseAll();
    LogManager().OpenGameLogs();
  }
  ~DataFolder() { LogManager().CloseAll(); }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::string& root() const { return dir_.path(); }

  // "<folder>\def" with the header `object <typeName> of <className>` and the commands.
  void Template(std::string_view folder, std::string_view className, std::vector<datakit::DefNodeText> commands = {},
                std::string_view typeName = {}) {
    datakit::TemplateDef def;
    def.typeName = typeName.empty() ? datakit::TemplateTypeName(folder) : std::string(typeName);
    def.className = std::string(className);
    def.commands = std::move(commands);
    datakit::WriteTemplateDef(root(), folder, def);
  }
  // Any file below the folder.
  void File(std::string_view gamePath, std::string_view contents) {
    datakit::WriteGameFile(root(), gamePath, contents);
  }
  // Closes the channels and returns what a log file received.
  std::string Log(const std::string& name) {
    LogManager().CloseAll();
    return dir_.Read("logs/" + name);
  }

 private:
  TempDir dir_;
  ScopedChdir cd_;
};

}  // namespace kvz::test
