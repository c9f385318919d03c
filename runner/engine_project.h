#pragma once
// The engine project: where the engine finds its assets, its ICU data and the application, and the
// entry-point arguments it passes on. Owns its strings, which the C view of it borrows.
#include "runner/engine_abi.h"
#include <string>
#include <vector>

namespace ks::runner {

struct EngineProject {
  std::string assetsPath, icuDataPath, appPath;
  std::vector<std::string> arguments;
  // The "data" folder beside the program: the asset folder "assets", "icudtl.dat" and the
  // application "app.so", joined with the platform's separator.
  static EngineProject forFolder(const std::string& programDir, std::vector<std::string> arguments);
};

// The plug-ins the runner registers with the engine, in this order.
const std::vector<std::string>& enginePluginNames();

// The C form of a project; `argv` is filled by it and must outlive the result's use.
KestrovaEngineProject engineProjectView(const EngineProject& project, std::vector<const char*>& argv);

}  // namespace ks::runner
