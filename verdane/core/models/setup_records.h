#pragma once
// Run requests and live settings sent to the core, and the core's summary of a profile.
#include "platform/base/ordered.h"
#include "platform/base/record.h"
#include "verdane/models/config/core_options.h"

namespace ks::core {

struct InitParams {
  QString homeDir;
  int64_t version = 0;
  KS_RECORD(InitParams, KS_F(homeDir).key("home-dir"), KS_F(version))
};

struct SetupBase {
  QString path;
  QString overlay;
  KS_RECORD(SetupBase, KS_F(path), KS_F(overlay))
};

// The same record the live update carries.
using ::ks::CoreOptions;

struct SetupParams {
  std::optional<SetupBase> base;
  OrderedMap<QString, QString> selectedMap;
  CoreOptions options;
  KS_RECORD(SetupParams, KS_F(base), KS_F(selectedMap).key("selected-map"), KS_F(options))
  // "base" only when present, first.
  Json ksWriteJson() const;
};

struct ProfileBase {
  Json config = Json::object();
  QString digest;
  QList<QString> matchRules;
  int64_t proxies = 0;
  int64_t proxyGroups = 0;
  int64_t rules = 0;
  KS_RECORD(ProfileBase, KS_F(config), KS_F(digest), KS_F(matchRules).key("match-rules"), KS_F(proxies),
            KS_F(proxyGroups).key("proxy-groups"), KS_F(rules))
  static ProfileBase ksReadJson(const Json& j);
};

}  // namespace ks::core
