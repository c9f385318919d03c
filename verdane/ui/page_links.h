#pragma once
// Builders of the pages and rows that one view family places and another builds (a family never
// includes another), handed in by the app through `pageLinksProvider`. A builder left empty means
// its page is not built yet: `openLinked` then does nothing but log.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/profile.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ks::ui {

struct PageLinks {
  using Page = std::function<tk::ViewPtr()>;
  // A profile's override page; no id: the app-wide settings.
  using ProfilePage = std::function<tk::ViewPtr(std::optional<int64_t> profileId)>;

  // Settings screens (views/config).
  Page generalSettings;
  Page advancedConfig;
  Page networkSettings;
  ProfilePage dnsSettings;
  ProfilePage ntpSettings;
  ProfilePage snifferSettings;
  ProfilePage tunSettings;
  Page scripts;
  // The global added rules (the rules every profile may take).
  Page globalAddedRules;
  // The rule-set providers and the proxy-name filters (views/config/resources).
  Page ruleProviders;
  Page filters;
  // The icon picker's scrolling grid over (name, image URL) icons, without selection or picks.
  std::function<tk::ViewPtr(const std::vector<std::pair<QString, QString>>& icons)> iconGrid;
  // Rows and sections the settings own and other pages place.
  Page logLevelItem;
  Page systemProxySection;
  Page networkOptionsSection;
  Page tunSection;
  // The outbound rows of the network settings, made anew on each call.
  std::function<std::vector<tk::ViewPtr>()> outboundItems;
  // The system-proxy guard rows (views/config), which the system-proxy section places.
  Page proxyGuardItem;
  Page proxyGuardIntervalItem;
  // The Wi-Fi networks on which the proxy is suspended (views/config/network), which the general
  // settings open.
  Page onDemand;

  // Pages of subsystem 22 (views/proxies, views/connection and the tool pages).
  Page tools;
  Page themeSettings;
  Page about;
  Page developer;
  Page resources;
  Page logs;
  Page requests;
  Page externalProviders;
  // Opens the dashboard's live status cards with sample statuses.
  std::function<void(tk::BuildContext&)> liveStatusPreview;

  // Profile editors (views/profiles).
  Page profiles;
  Page customProxies;
  // The rename dialog of a profile (views/profiles); completes when it closes.
  std::function<QCoro::Task<void>(tk::BuildContext&, sc::Container&, Profile, bool selectAll)> renameProfile;
  // The runtime configuration preview of a profile (the dashboard's).
  std::function<tk::ViewPtr(const Profile&)> profilePreview;
};
using PageLinksPtr = std::shared_ptr<const PageLinks>;

PageLinksPtr emptyPageLinks(sc::Ref);
inline constexpr sc::Provider<PageLinksPtr> pageLinksProvider{"pageLinksProvider", sc::keepAlive, &emptyPageLinks};

// The links handed in above `ctx` (never null).
PageLinksPtr pageLinksOf(tk::BuildContext& ctx);
// Builds `pick(links)` when it is set; else logs `what` and gives null.
tk::ViewPtr buildLinked(tk::BuildContext& ctx, const char* what,
                        const std::function<tk::ViewPtr(const PageLinks&)>& pick);

}  // namespace ks::ui
