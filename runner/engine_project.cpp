#include "runner/engine_project.h"

namespace ks::runner {

EngineProject EngineProject::forFolder(const std::string& programDir, std::vector<std::string> arguments) {
#ifdef _WIN32
  const std::string data = programDir + "\\data\\";
#else
  const std::string data = programDir + "/data/";
#endif
  // The application keeps its engine's name for the file on every platform.
  return EngineProject{data + "assets", data + "icudtl.dat", data + "app.so", std::move(arguments)};
}

KestrovaEngineProject engineProjectView(const EngineProject& project, std::vector<const char*>& argv) {
  argv.clear();
  for (const auto& a : project.arguments) argv.push_back(a.c_str());
  return KestrovaEngineProject{project.assetsPath.c_str(), project.icuDataPath.c_str(), project.appPath.c_str(),
                               int(argv.size()), argv.data()};
}

const std::vector<std::string>& enginePluginNames() {
  static const std::vector<std::string> names{"connectivity", "accent_color", "web_view", "url_opening"};
  return names;
}

}  // namespace ks::runner
