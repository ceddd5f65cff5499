// The check behind the kvz-defcheck tool: one definition file on the host against one grammar.
#pragma once

#include <string>
#include <string_view>

namespace kvz {

enum DefCheckResult : int { kDefCheckOk = 0, kDefCheckFailed = 1, kDefCheckUsage = 2 };

// Reads the file at a host path (directly, not through the packed file system), parses it with
// the grammar of that name and validates it. `output` gets "ok" or the reader's error text, or
// for an unknown grammar name a usage message.
int DefCheckFile(std::string_view grammarName, const std::string& hostPath, std::string& output);

}  // namespace kvz
