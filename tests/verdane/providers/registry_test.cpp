#include "platform/runtime/runtime.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/checks_ip_quality.h"
#include "verdane/providers/checks_services.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/shared_desktop.h"
#include "verdane/providers/shared_panel.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_colors.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/providers/view_tray.h"
#include <gtest/gtest.h>

using namespace ks;
using Kind = sc::ProviderKind;

namespace {

// What a descriptor says of itself: its provider (family) name, kind, lifetime and retry.
struct Registered {
  QString name;
  QString text;  // the member's own text form
  Kind kind;
  bool autoDispose;
  bool noRetry;
  Kind wantKind;
  bool wantAuto;
  bool wantNoRetry;
};

template <class P>
QString providerName(const P& p) {
  if constexpr (requires { p.family; }) return p.family->toString();
  else return p.toString();
}

template <class P>
bool hasNoRetry(const P& p) {
  constexpr Kind kind = sc::detail::DefOf<P>::kind;
  if constexpr (kind == Kind::future || kind == Kind::stream || kind == Kind::asyncNotifier)
    return sc::retryOf(p) == &sc::noRetry;
  else
    return false;
}

template <class P>
Registered registered(const P& p, Kind kind, bool autoDispose, bool noRetry) {
  return {providerName(p), sc::nameOf(p), sc::kindOf(p), sc::isAutoDispose(p), hasNoRetry(p), kind, autoDispose, noRetry};
}

#define KS_REGISTERED(p, kind, autoDispose, noRetry) registered(p, kind, autoDispose, noRetry)

}  // namespace

// Every provider of the app-state registry: its name, kind, lifetime and retry, in table order.
TEST(ProviderRegistry, EveryProviderHasItsNameKindAndLifetime) {
  const Registered table[] = {
      KS_REGISTERED(appSettingProvider, Kind::notifier, true, false),
      KS_REGISTERED(windowSettingProvider, Kind::notifier, false, false),
      KS_REGISTERED(vpnSettingProvider, Kind::notifier, true, false),
      KS_REGISTERED(networkSettingProvider, Kind::notifier, true, false),
      KS_REGISTERED(themeSettingProvider, Kind::notifier, true, false),
      KS_REGISTERED(currentProfileIdProvider, Kind::notifier, true, false),
      KS_REGISTERED(davSettingProvider, Kind::notifier, true, false),
      KS_REGISTERED(hotKeyActionsProvider, Kind::notifier, true, false),
      KS_REGISTERED(proxiesStyleSettingProvider, Kind::notifier, true, false),
      KS_REGISTERED(patchClashConfigProvider, Kind::notifier, true, false),
      KS_REGISTERED(excludeSSIDsProvider, Kind::notifier, true, false),
      KS_REGISTERED(configProvider, Kind::value, true, false),
      KS_REGISTERED(core::coreHandlerProvider, Kind::value, false, false),
      KS_REGISTERED(coreStatusProvider, Kind::notifier, false, false),
      KS_REGISTERED(heldCoreStatusProvider, Kind::notifier, true, false),
      KS_REGISTERED(coreStopReasonProvider, Kind::notifier, false, false),
      KS_REGISTERED(coreCapabilitiesStateProvider, Kind::notifier, false, false),
      KS_REGISTERED(runTimeProvider, Kind::notifier, false, false),
      KS_REGISTERED(isStartProvider, Kind::value, true, false),
      KS_REGISTERED(runningVpnOptionsProvider, Kind::notifier, false, false),
      KS_REGISTERED(authorizedTunEnableProvider, Kind::notifier, false, false),
      KS_REGISTERED(suspendProvider, Kind::value, true, false),
      KS_REGISTERED(safeModeProvider, Kind::value, false, false),
      KS_REGISTERED(logsProvider, Kind::notifier, false, false),
      KS_REGISTERED(requestsProvider, Kind::notifier, false, false),
      KS_REGISTERED(connectionsSnapshotProvider, Kind::notifier, false, false),
      KS_REGISTERED(dnsQueriesProvider, Kind::notifier, false, false),
      KS_REGISTERED(dnsQueryCountProvider, Kind::notifier, false, false),
      KS_REGISTERED(requestCountProvider, Kind::notifier, false, false),
      KS_REGISTERED(trafficsProvider, Kind::notifier, false, false),
      KS_REGISTERED(totalTrafficProvider, Kind::notifier, false, false),
      KS_REGISTERED(providersProvider, Kind::notifier, false, false),
      KS_REGISTERED(groupsProvider, Kind::notifier, false, false),
      KS_REGISTERED(delayDataSourceProvider, Kind::notifier, false, false),
      KS_REGISTERED(pendingDelayTestsProvider, Kind::notifier, false, false),
      KS_REGISTERED(delayTestingGroupsProvider, Kind::notifier, false, false),
      KS_REGISTERED(currentGroupDelayTestingProvider, Kind::value, true, false),
      KS_REGISTERED(delaysAtLastTestBatchProvider, Kind::value, true, false),
      KS_REGISTERED(delayProvider(DelayKey{QStringLiteral("hk"), QStringLiteral("http://t.example")}), Kind::value, true, false),
      KS_REGISTERED(delayTestPhaseProvider(DelayKey{QStringLiteral("hk"), std::nullopt}), Kind::value, true, false),
      KS_REGISTERED(sortNumProvider, Kind::notifier, false, false),
      KS_REGISTERED(versionProvider, Kind::notifier, false, false),
      KS_REGISTERED(updatingKeysProvider, Kind::notifier, false, false),
      KS_REGISTERED(isUpdatingProvider(QStringLiteral("profile_7")), Kind::value, true, false),
      KS_REGISTERED(updateDownloadStateProvider, Kind::notifier, false, false),
      KS_REGISTERED(hotKeyFailuresProvider, Kind::notifier, false, false),
      KS_REGISTERED(loadingProvider(LoadingTag::mitm), Kind::notifier, false, false),
      KS_REGISTERED(itemsProvider(QStringLiteral("rules")), Kind::notifier, true, false),
      KS_REGISTERED(queryProvider(QueryTag::proxies), Kind::notifier, true, false),
      KS_REGISTERED(initProvider, Kind::notifier, false, false),
      KS_REGISTERED(packagesProvider, Kind::notifier, false, false),
      KS_REGISTERED(packageIconSourceProvider, Kind::value, false, false),
      KS_REGISTERED(localIpProvider, Kind::notifier, false, false),
      KS_REGISTERED(currentSSIDProvider, Kind::notifier, false, false),
      KS_REGISTERED(locationPermissionsProvider, Kind::notifier, false, false),
      KS_REGISTERED(appVisibleProvider, Kind::notifier, false, false),
      KS_REGISTERED(screensSeenProvider, Kind::notifier, false, false),
      KS_REGISTERED(desktopWindowFocusedProvider, Kind::notifier, false, false),
      KS_REGISTERED(viewSizeProvider, Kind::notifier, false, false),
      KS_REGISTERED(viewWidthProvider, Kind::value, false, false),
      KS_REGISTERED(viewModeProvider, Kind::value, false, false),
      KS_REGISTERED(isMobileViewProvider, Kind::value, false, false),
      KS_REGISTERED(sideWidthProvider, Kind::notifier, false, false),
      KS_REGISTERED(overlayTopOffsetProvider, Kind::value, true, false),
      KS_REGISTERED(windowBlurProvider, Kind::notifier, false, false),
      KS_REGISTERED(windowBlurRequestProvider, Kind::value, true, false),
      KS_REGISTERED(systemBrightnessProvider, Kind::notifier, false, false),
      KS_REGISTERED(currentBrightnessProvider, Kind::value, true, false),
      KS_REGISTERED(systemUiOverlayStyleStateProvider, Kind::notifier, false, false),
      KS_REGISTERED(dynamicColorProvider, Kind::notifier, false, false),
      KS_REGISTERED(effectivePrimaryColorProvider, Kind::value, true, false),
      KS_REGISTERED(genColorSchemeProvider(ColorSchemeRequest{Brightness::dark, std::nullopt, std::nullopt}), Kind::value, true, false),
      KS_REGISTERED(loadedLocaleProvider, Kind::notifier, false, false),
      KS_REGISTERED(currentPageLabelProvider, Kind::notifier, false, false),
      KS_REGISTERED(shownPageLabelProvider, Kind::value, true, false),
      KS_REGISTERED(navigationItemsStateProvider, Kind::value, true, false),
      KS_REGISTERED(currentNavigationItemsStateProvider, Kind::value, true, false),
      KS_REGISTERED(navigationStateProvider, Kind::value, true, false),
      KS_REGISTERED(moreToolsSelectorStateProvider, Kind::value, true, false),
      KS_REGISTERED(dashboardStateProvider, Kind::value, true, false),
      KS_REGISTERED(dashboardUiActiveProvider, Kind::value, true, false),
      KS_REGISTERED(trayStateProvider, Kind::value, true, false),
      KS_REGISTERED(currentGroupsStateProvider, Kind::value, true, false),
      KS_REGISTERED(visibleGroupsStateProvider, Kind::value, true, false),
      KS_REGISTERED(filterGroupsStateProvider(QStringLiteral("hk")), Kind::value, true, false),
      KS_REGISTERED(proxiesListStateProvider, Kind::value, true, false),
      KS_REGISTERED(proxiesTabStateProvider, Kind::value, true, false),
      KS_REGISTERED(proxiesTabControllerStateProvider, Kind::value, true, false),
      KS_REGISTERED(needUpdateGroupsProvider, Kind::value, true, false),
      KS_REGISTERED(unfoldSetProvider, Kind::value, true, false),
      KS_REGISTERED(selectedMapProvider, Kind::value, true, false),
      KS_REGISTERED(proxyNameProvider(QStringLiteral("G")), Kind::value, true, false),
      KS_REGISTERED(selectedProxyNameProvider(QStringLiteral("G")), Kind::value, true, false),
      KS_REGISTERED(realSelectedProxyStateProvider(QStringLiteral("G")), Kind::value, true, false),
      KS_REGISTERED(ossTestUrlProvider, Kind::value, true, false),
      KS_REGISTERED(effectiveTestUrlProvider, Kind::value, true, false),
      KS_REGISTERED(realTestUrlProvider(std::optional<QString>(QStringLiteral("http://t.example"))), Kind::value, true, false),
      KS_REGISTERED(remoteConfigProvider, Kind::value, true, false),
      KS_REGISTERED(proxyStateProvider, Kind::value, true, false),
      KS_REGISTERED(proxyGuardParamsProvider, Kind::value, true, false),
      KS_REGISTERED(coreOptionsProvider, Kind::value, true, false),
      KS_REGISTERED(updateParamsProvider, Kind::value, true, false),
      KS_REGISTERED(setupPatchProvider, Kind::value, true, false),
      KS_REGISTERED(setupStateProvider(std::optional<int64_t>(7)), Kind::future, true, false),
      KS_REGISTERED(profilesStateProvider, Kind::value, true, false),
      KS_REGISTERED(currentProfileProvider, Kind::value, true, false),
      KS_REGISTERED(profileProvider(std::optional<int64_t>(7)), Kind::value, true, false),
      KS_REGISTERED(profileOverridesProvider(std::optional<int64_t>(7)), Kind::value, true, false),
      KS_REGISTERED(profileProvidersProvider, Kind::value, true, false),
      KS_REGISTERED(appProviderNamesProvider(ProviderKind::rule), Kind::value, true, false),
      KS_REGISTERED(clashConfigProvider(int64_t(7)), Kind::future, true, true),
      KS_REGISTERED(scriptOutboundsProvider(int64_t(7)), Kind::future, true, true),
      KS_REGISTERED(profileMatchTargetProvider(int64_t(7)), Kind::future, true, true),
      KS_REGISTERED(customProfileDataProvider(int64_t(7)), Kind::value, true, false),
      KS_REGISTERED(customProfileIssuesProvider(int64_t(7)), Kind::notifier, true, false),
      KS_REGISTERED(customProfileTargetIsValidProvider(CustomNameKey{7, QStringLiteral("t")}), Kind::value, true, false),
      KS_REGISTERED(customProfileProxyProviderIsValidProvider(CustomNameKey{7, QStringLiteral("t")}), Kind::value, true, false),
      KS_REGISTERED(customProfileRuleProviderIsValidProvider(CustomNameKey{7, QStringLiteral("t")}), Kind::value, true, false),
      KS_REGISTERED(customReferencedProvidersProvider(int64_t(7)), Kind::value, true, false),
      KS_REGISTERED(customProxyVerdictsProvider, Kind::value, true, false),
      KS_REGISTERED(customProxyListIssuesProvider, Kind::value, true, false),
      KS_REGISTERED(proxyGroupProvider, Kind::notifier, true, false),
      KS_REGISTERED(customProxyProvider, Kind::notifier, true, false),
      KS_REGISTERED(proxyProviderOptionsProvider, Kind::notifier, true, false),
      KS_REGISTERED(ruleProvider, Kind::notifier, true, false),
      KS_REGISTERED(userInfoStateProvider, Kind::notifier, false, false),
      KS_REGISTERED(subscribeInfoStateProvider, Kind::notifier, false, false),
      KS_REGISTERED(currencySymbolStateProvider, Kind::notifier, false, false),
      KS_REGISTERED(clientNoticesProvider, Kind::asyncNotifier, false, false),
      KS_REGISTERED(panelRefreshSignalProvider, Kind::notifier, false, false),
      KS_REGISTERED(outboundIpProbeProvider, Kind::notifier, false, false),
  };
  const QStringList expectedNames = {
      "appSettingProvider", "windowSettingProvider", "vpnSettingProvider", "networkSettingProvider",
      "themeSettingProvider", "currentProfileIdProvider", "davSettingProvider", "hotKeyActionsProvider",
      "proxiesStyleSettingProvider", "patchClashConfigProvider", "excludeSSIDsProvider", "configProvider",
      "coreHandlerProvider", "coreStatusProvider", "heldCoreStatusProvider", "coreStopReasonProvider",
      "coreCapabilitiesStateProvider", "runTimeProvider", "isStartProvider", "runningVpnOptionsProvider",
      "authorizedTunEnableProvider", "suspendProvider", "safeModeProvider", "logsProvider", "requestsProvider",
      "connectionsSnapshotProvider", "dnsQueriesProvider", "dnsQueryCountProvider", "requestCountProvider",
      "trafficsProvider", "totalTrafficProvider", "providersProvider", "groupsProvider", "delayDataSourceProvider",
      "pendingDelayTestsProvider", "delayTestingGroupsProvider", "currentGroupDelayTestingProvider",
      "delaysAtLastTestBatchProvider", "delayProvider", "delayTestPhaseProvider", "sortNumProvider",
      "versionProvider", "updatingKeysProvider", "isUpdatingProvider", "updateDownloadStateProvider",
      "hotKeyFailuresProvider", "loadingProvider", "itemsProvider", "queryProvider", "initProvider",
      "packagesProvider", "packageIconSourceProvider", "localIpProvider", "currentSSIDProvider",
      "locationPermissionsProvider",
      "appVisibleProvider", "screensSeenProvider", "desktopWindowFocusedProvider", "viewSizeProvider",
      "viewWidthProvider", "viewModeProvider", "isMobileViewProvider", "sideWidthProvider",
      "overlayTopOffsetProvider", "windowBlurProvider", "windowBlurRequestProvider", "systemBrightnessProvider",
      "currentBrightnessProvider", "systemUiOverlayStyleStateProvider", "dynamicColorProvider",
      "effectivePrimaryColorProvider", "genColorSchemeProvider", "loadedLocaleProvider", "currentPageLabelProvider",
      "shownPageLabelProvider", "navigationItemsStateProvider", "currentNavigationItemsStateProvider",
      "navigationStateProvider", "moreToolsSelectorStateProvider", "dashboardStateProvider",
      "dashboardUiActiveProvider", "trayStateProvider", "currentGroupsStateProvider", "visibleGroupsStateProvider",
      "filterGroupsStateProvider", "proxiesListStateProvider", "proxiesTabStateProvider",
      "proxiesTabControllerStateProvider", "needUpdateGroupsProvider", "unfoldSetProvider", "selectedMapProvider",
      "proxyNameProvider", "selectedProxyNameProvider", "realSelectedProxyStateProvider", "ossTestUrlProvider",
      "effectiveTestUrlProvider", "realTestUrlProvider", "remoteConfigProvider", "proxyStateProvider",
      "proxyGuardParamsProvider", "coreOptionsProvider", "updateParamsProvider", "setupPatchProvider",
      "setupStateProvider", "profilesStateProvider", "currentProfileProvider", "profileProvider",
      "profileOverridesProvider", "profileProvidersProvider", "appProviderNamesProvider", "clashConfigProvider", "scriptOutboundsProvider",
      "profileMatchTargetProvider", "customProfileDataProvider", "customProfileIssuesProvider",
      "customProfileTargetIsValidProvider", "customProfileProxyProviderIsValidProvider",
      "customProfileRuleProviderIsValidProvider", "customReferencedProvidersProvider", "customProxyVerdictsProvider",
      "customProxyListIssuesProvider", "proxyGroupProvider", "customProxyProvider", "proxyProviderOptionsProvider",
      "ruleProvider", "userInfoStateProvider", "subscribeInfoStateProvider", "currencySymbolStateProvider",
      "clientNoticesProvider", "panelRefreshSignalProvider", "outboundIpProbeProvider",
  };
  ASSERT_EQ(std::size(table), size_t(expectedNames.size()));
  for (size_t i = 0; i < std::size(table); ++i) {
    const Registered& r = table[i];
    EXPECT_EQ(r.name, expectedNames[qsizetype(i)]);
    EXPECT_EQ(r.kind, r.wantKind) << r.text.toStdString();
    EXPECT_EQ(r.autoDispose, r.wantAuto) << r.text.toStdString();
    EXPECT_EQ(r.noRetry, r.wantNoRetry) << r.text.toStdString();
  }
}

// The lists of custom profiles and stored items, which the lists' own files declare.
TEST(ProviderRegistry, DatabaseListsAndTheirFamilies) {
  const Registered table[] = {
      KS_REGISTERED(profilesProvider, Kind::notifier, false, false),
      KS_REGISTERED(profilesStreamProvider, Kind::stream, true, false),
      KS_REGISTERED(proxyGroupsProvider(1), Kind::asyncNotifier, true, false),
      KS_REGISTERED(customProxiesProvider, Kind::asyncNotifier, true, false),
      KS_REGISTERED(proxyDialersProvider(1), Kind::asyncNotifier, true, false),
      KS_REGISTERED(profileRulesProvider(1), Kind::asyncNotifier, true, false),
      KS_REGISTERED(globalRulesProvider, Kind::asyncNotifier, true, false),
      KS_REGISTERED(profileDisabledRuleIdsProvider(1), Kind::asyncNotifier, true, false),
      KS_REGISTERED(profileGroupsCountProvider(1), Kind::stream, true, false),
      KS_REGISTERED(iconSetsProvider, Kind::asyncNotifier, false, false),
      KS_REGISTERED(clashProvidersProvider, Kind::asyncNotifier, true, false),
      KS_REGISTERED(scriptsProvider, Kind::asyncNotifier, true, false),
      KS_REGISTERED(mitmModulesProvider, Kind::asyncNotifier, true, false),
  };
  for (const Registered& r : table) {
    EXPECT_EQ(r.kind, r.wantKind) << r.text.toStdString();
    EXPECT_EQ(r.autoDispose, r.wantAuto) << r.text.toStdString();
  }
  EXPECT_EQ(proxyGroupsProvider.toString(), "proxyGroupsProvider");
  EXPECT_EQ(sc::nameOf(proxyGroupsProvider(7)), "proxyGroupsProvider(7)");
  EXPECT_EQ(sc::nameOf(profileRulesProvider(7)), "profileRulesProvider(7)");
  EXPECT_EQ(proxyDialersProvider(7), proxyDialersProvider(7));
  EXPECT_NE(proxyDialersProvider(7), proxyDialersProvider(8));
}

// The service-status, IP-quality and MITM declarations.
TEST(ProviderRegistry, ServiceIpQualityAndMitmDeclarations) {
  const Registered table[] = {
      KS_REGISTERED(serviceTargetsProvider, Kind::value, true, false),
      KS_REGISTERED(enabledServiceTargetsProvider, Kind::value, true, false),
      KS_REGISTERED(serviceStatusProvider, Kind::notifier, false, false),
      KS_REGISTERED(shownServiceCountProvider, Kind::notifier, false, false),
      KS_REGISTERED(routeTrackerProvider, Kind::notifier, false, false),
      KS_REGISTERED(ipQualityFailureCooldownProvider, Kind::value, false, false),
      KS_REGISTERED(ipQualityMaxAgeProvider, Kind::value, false, false),
      KS_REGISTERED(ipQualityProvider(QStringLiteral("1.2.3.4")), Kind::future, true, true),
      KS_REGISTERED(mitmExchangeProvider(int64_t(5)), Kind::future, true, false),
      KS_REGISTERED(mitmModuleContentProvider(int64_t(5)), Kind::future, true, true),
      KS_REGISTERED(mitmModulesToAgreeProvider, Kind::value, true, false),
      KS_REGISTERED(mitmModuleExitsProvider, Kind::future, true, false),
      KS_REGISTERED(mitmTakeoverProvider, Kind::future, true, false),
      KS_REGISTERED(mitmModuleNetworkProvider, Kind::future, true, false),
      KS_REGISTERED(mitmExportWarnedProvider, Kind::notifier, false, false),
  };
  const QStringList expectedNames = {
      "serviceTargetsProvider", "enabledServiceTargetsProvider", "serviceStatusProvider", "shownServiceCountProvider",
      "routeTrackerProvider", "ipQualityFailureCooldownProvider", "ipQualityMaxAgeProvider", "ipQualityProvider",
      "mitmExchangeProvider", "mitmModuleContentProvider", "mitmModulesToAgreeProvider", "mitmModuleExitsProvider",
      "mitmTakeoverProvider", "mitmModuleNetworkProvider", "mitmExportWarnedProvider",
  };
  ASSERT_EQ(std::size(table), size_t(expectedNames.size()));
  for (size_t i = 0; i < std::size(table); ++i) {
    const Registered& r = table[i];
    EXPECT_EQ(r.name, expectedNames[qsizetype(i)]);
    EXPECT_EQ(r.kind, r.wantKind) << r.text.toStdString();
    EXPECT_EQ(r.autoDispose, r.wantAuto) << r.text.toStdString();
    EXPECT_EQ(r.noRetry, r.wantNoRetry) << r.text.toStdString();
  }
  EXPECT_EQ(ipQualityProvider.toString(), "ipQualityProvider");
  EXPECT_EQ(sc::nameOf(ipQualityProvider(QStringLiteral("1.2.3.4"))), "ipQualityProvider(1.2.3.4)");
  // The other names of the account notifiers are the same descriptors.
  EXPECT_EQ(&userInfoProvider, &userInfoStateProvider);
  EXPECT_EQ(&subscribeInfoProvider, &subscribeInfoStateProvider);
  EXPECT_EQ(&currencySymbolProvider, &currencySymbolStateProvider);
}

TEST(ProviderRegistry, FamilyMembersAndTheirTextForms) {
  EXPECT_EQ(isUpdatingProvider.toString(), "isUpdatingProvider");
  EXPECT_EQ(sc::nameOf(isUpdatingProvider(QStringLiteral("profile_7"))), "isUpdatingProvider(profile_7)");
  const auto a = delayProvider(DelayKey{QStringLiteral("hk"), QStringLiteral("http://a.example")});
  EXPECT_EQ(a, delayProvider(DelayKey{QStringLiteral("hk"), QStringLiteral("http://a.example")}));
  EXPECT_EQ(a.hashCode(), delayProvider(DelayKey{QStringLiteral("hk"), QStringLiteral("http://a.example")}).hashCode());
  EXPECT_NE(a, delayProvider(DelayKey{QStringLiteral("hk"), QStringLiteral("http://b.example")}));
  EXPECT_EQ(sc::nameOf(a), "delayProvider(hk, testUrl: http://a.example)");

  // Equal keys address one state, different keys two.
  rt::TestLoop loop;
  sc::Container c;
  auto* one = c.notifier(loadingProvider(LoadingTag::mitm)).get();
  EXPECT_EQ(one, c.notifier(loadingProvider(LoadingTag::mitm)).get());
  EXPECT_NE(one, c.notifier(loadingProvider(LoadingTag::scripts)).get());
}

TEST(ProviderRegistry, StartValuesWithoutOverrides) {
  rt::TestLoop loop;
  sc::Container c;
  EXPECT_EQ(c.read(sortNumProvider), 0);
  EXPECT_EQ(c.read(dnsQueryCountProvider), 0);
  EXPECT_EQ(c.read(requestCountProvider), 0);
  EXPECT_EQ(c.read(versionProvider), 0);
  EXPECT_EQ(c.read(viewSizeProvider), ViewSize{});
  EXPECT_EQ(c.read(panelRefreshSignalProvider), (PanelRefresh{PanelRefreshKind::login, 0}));
  EXPECT_TRUE(c.read(packagesProvider).isEmpty());
  EXPECT_TRUE(c.read(systemUiOverlayStyleStateProvider).isEmpty());
  EXPECT_EQ(buildConfigOverrides(Config{}).size(), 11u);
}

TEST(ProviderRegistry, EditorScopedProvidersMustBeOverridden) {
  rt::TestLoop loop;
  sc::Container c;
  for (auto read : {std::function<void()>([&] { c.read(proxyGroupProvider); }),
                    std::function<void()>([&] { c.read(customProxyProvider); }),
                    std::function<void()>([&] { c.read(proxyProviderOptionsProvider); }),
                    std::function<void()>([&] { c.read(ruleProvider); })}) {
    try {
      read();
      ADD_FAILURE() << "read without an override";
    } catch (const StateError& e) {
      EXPECT_TRUE(e.message().endsWith(" must be overridden before it is read")) << e.message().toStdString();
    }
  }
  try {
    c.read(proxyGroupProvider);
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "proxyGroupProvider must be overridden before it is read");
  }
}
