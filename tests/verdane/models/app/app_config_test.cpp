/*
 * Checks how the app's configuration records are read from JSON and written back, one section at a
 * time and then as a whole Config. A typical case parses a small literal, reads it and compares
 * fields, since the rules depend on what was stored: a missing key, an older key name, a value of
 * the wrong type. Two ways of reading recur: a strict one that can throw on a damaged field, and a
 * tolerant one (safeFromJson, or Config::fromJson for the whole) that resets the damaged part and
 * keeps the rest. Key order in the output is compared too, so moving a field in toJson can fail
 * here.
 */
#include "verdane/models/app/app_config.h"
#include "verdane/models/app/protected_password.h"
#include <gtest/gtest.h>

using namespace ks;
using J = ks::Json;

namespace {
// Returns the keys in iteration order. The expected lists below are not alphabetical, so they hold
// only while the JSON type iterates in insertion order.
std::vector<std::string> keysOf(const J& o) {
  std::vector<std::string> k;
  for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
  return k;
}
using W = DashboardWidget;
}  // namespace

TEST(NetworkProps, DefaultsAndReading) {
  auto n = NetworkProps::fromJson(J::object());
  // An absent bypassDomain reads as 29 entries without "<local>", while the platform default has
  // 30 and ends with it. The two defaults differ on purpose here, and the Config test below relies
  // on the same pair of sizes.
  EXPECT_EQ(n.bypassDomain.size(), 29);
  EXPECT_FALSE(n.bypassDomain.contains("<local>"));
  EXPECT_EQ(platformDefaultBypassDomain().size(), 30);
  EXPECT_EQ(platformDefaultBypassDomain().last(), QStringLiteral("<local>"));
  EXPECT_EQ(n.pacScript, defaultPacScript());
  EXPECT_TRUE(n.bypassPrivateRoute);
  EXPECT_EQ(n.proxyGuardDuration, 30);
  // An explicit empty list or empty script is a stored choice and stays empty; only a missing key
  // brings the default back.
  EXPECT_TRUE(NetworkProps::fromJson(J::parse(R"({"bypassDomain":[]})")).bypassDomain.isEmpty());
  EXPECT_EQ(NetworkProps::fromJson(J::parse(R"({"pacScript":""})")).pacScript, QString());
  // Fractions are cut, not rounded: 12.9 becomes 12, where rounding would give 13.
  EXPECT_EQ(NetworkProps::fromJson(J::parse(R"({"proxyGuardDuration":12.9})")).proxyGuardDuration, 12);
  EXPECT_EQ(keysOf(n.toJson()), (std::vector<std::string>{"systemProxy", "bypassDomain", "pacMode", "pacScript",
                                                          "bypassPrivateRoute", "appendSystemDns", "authentication",
                                                          "enableProxyGuard", "proxyGuardDuration"}));
  EXPECT_TRUE(defaultPacScript().contains("    return \"DIRECT\";\n"));
}

TEST(AuthenticationProps, CredentialsAndProtectedPassword) {
  struct Case { bool enable; const char* user; const char* pass; QStringList want; };
  // Credentials exist only when authentication is enabled and the user name is not empty;
  // otherwise the list is empty. An empty password is still allowed and leaves the colon in place,
  // so user "u" gives "u:".
  for (const auto& c : {Case{true, "", "p", {}}, Case{false, "u", "p", {}}, Case{true, "u", "", {"u:"}},
                        Case{true, "u", "p", {"u:p"}}})
    EXPECT_EQ((AuthenticationProps{c.enable, c.user, c.pass}.credentials()), c.want) << c.user << c.pass;
  // A password stored as plain text is accepted as it stands, but toJson writes it in another
  // form. Reading that output must restore an equal record, so the two directions have to change
  // together.
  auto a = AuthenticationProps::fromJson(J::parse(R"({"enable":true,"username":"u","password":"plain"})"));
  EXPECT_EQ(a.password, QStringLiteral("plain"));
  const J out = a.toJson();
  EXPECT_NE(out["password"], "plain");
  EXPECT_EQ(AuthenticationProps::fromJson(out), a);
  EXPECT_TRUE(a.toString().contains("password: ***"));
  // Masked whatever it holds, as the WebDAV password is: an empty one too.
  EXPECT_EQ((AuthenticationProps{true, "u", ""}.toString()),
            QStringLiteral("AuthenticationProps(enable: true, username: u, password: ***)"));
  // A protected value that cannot be restored must not be carried along: the next write gives an
  // empty string, and reading does not throw.
  auto damaged = AuthenticationProps::fromJson(J::parse(R"({"password":"v1.AAAAAAAAAAAAAAAAAAAA.AAAA"})"));
  EXPECT_EQ(damaged.toJson()["password"], "");
}

TEST(VpnProps, DefaultsAndAccessControl) {
  auto v = VpnProps::fromJson(J::object());
  EXPECT_TRUE(v.enable && v.systemProxy && v.ipv6 && v.allowBypass);
  EXPECT_FALSE(v.dnsHijacking);
  EXPECT_EQ(v.accessControlProps, AccessControlProps{});
  auto a = VpnProps::fromJson(J::parse(R"({"accessControlProps":{"mode":"acceptSelected","acceptList":["x.exe"]}})"));
  EXPECT_EQ(a.accessControlProps.mode, AccessControlMode::acceptSelected);
  EXPECT_EQ(a.accessControlProps.acceptList, QStringList{"x.exe"});
  // An unknown mode inside the nested object is not replaced by a default; the error passes out
  // through VpnProps::fromJson.
  EXPECT_THROW(VpnProps::fromJson(J::parse(R"({"accessControlProps":{"mode":"all"}})")), ArgumentError);
}

TEST(AppSettingProps, DashboardCardsFromEveryLayout) {
  struct Case { const char* stored; QList<W> want; };
  // These three cards lead the result whatever was stored, except where the platform default is
  // returned, which itself begins with them.
  const QList<W> pinned{W::currentOutbound, W::userSubscription, W::outboundMode};
  // The first row shows the filtering: the pinned currentOutbound is not repeated, the doubled
  // memoryInfo counts once, and networkSpeed, proxyGroups and the unknown "nope" disappear. The
  // third row is recognised only as an exact list and becomes the current default; adding the
  // element 5 breaks the match, so the cards are converted one by one and vpnButton is missing
  // from the result. An empty list leaves the pinned cards alone, but a list holding nothing
  // except an unknown name falls back to the platform default.
  const Case cases[] = {
      {R"(["currentOutbound","networkSpeed","memoryInfo","memoryInfo","proxyGroups","nope"])", pinned + QList<W>{W::memoryInfo}},
      {R"(["memoryInfo","currentOutbound"])", pinned + QList<W>{W::memoryInfo}},
      {R"(["trafficUsage","outboundModeV2","networkSpeed","systemProxyButton","tunButton","networkDetection","intranetIp"])",
       platformDefaultDashboardWidgets()},
      {R"(["trafficUsage","outboundModeV2","networkSpeed","systemProxyButton","tunButton","networkDetection","intranetIp",5])",
       pinned + QList<W>{W::networkTakeover, W::intranetIp}},
      {R"(["tunButton","networkDetection"])", pinned + QList<W>{W::networkTakeover, W::intranetIp}},
      {R"(["runTime","trafficUsage"])", pinned},
      {R"([])", pinned},
      {R"(["somethingElse"])", platformDefaultDashboardWidgets()},
      {R"(["requests","memoryInfo"])", pinned + QList<W>{W::memoryInfo}},
  };
  for (const auto& c : cases) {
    const J list = J::parse(c.stored);
    EXPECT_EQ(dashboardWidgetsFromJson(&list), c.want) << c.stored;
  }
  // A null pointer stands for a missing key, which differs from the stored empty list above: it
  // gives the platform default, not just the pinned cards.
  EXPECT_EQ(dashboardWidgetsFromJson(nullptr), platformDefaultDashboardWidgets());
  EXPECT_EQ(AppSettingProps::fromJson(J::object()).toJson()["dashboardWidgets"],
            J::parse(R"(["currentOutbound","userSubscription","outboundMode","vpnButton","networkTakeover"])"));
}

TEST(AppSettingProps, LegacyKeysAndTolerance) {
  auto d = AppSettingProps::fromJson(J::object());
  EXPECT_EQ(d.delayTestTimeout, 8000);
  EXPECT_EQ(d.filters.size(), 11);
  EXPECT_EQ(d.filters[0].label, QStringLiteral("Hong Kong"));
  EXPECT_TRUE(d.userAgents.isEmpty());
  EXPECT_EQ(keysOf(d.toJson()).size(), 30u);
  EXPECT_EQ(keysOf(d.toJson()).front(), "locale");
  EXPECT_EQ(keysOf(d.toJson()).back(), "tableColumnWidths");

  // The old isAnimateToPage flag counts only when tabAnimation is absent. With both stored, "fade"
  // wins over the slide that the flag would give.
  EXPECT_EQ(AppSettingProps::fromJson(J::parse(R"({"isAnimateToPage":true})")).tabAnimation, TabAnimation::slide);
  EXPECT_EQ(AppSettingProps::fromJson(J::parse(R"({"isAnimateToPage":true,"tabAnimation":"fade"})")).tabAnimation, TabAnimation::fade);
  EXPECT_FALSE(AppSettingProps::fromJson(J::parse(R"({"showLabel":false})")).sidebarExpanded);
  // Some known client strings are filtered out of the stored list, so only "mine/1" remains. The
  // same filter applies to the older single customUserAgent, which is also trimmed before it
  // becomes a list of one.
  EXPECT_EQ(AppSettingProps::fromJson(J::parse(R"({"userAgents":["clash-verge/v2.4.2","mine/1"]})")).userAgents, QStringList{"mine/1"});
  EXPECT_EQ(AppSettingProps::fromJson(J::parse(R"({"customUserAgent":"  mine/2 "})")).userAgents, QStringList{"mine/2"});
  EXPECT_TRUE(AppSettingProps::fromJson(J::parse(R"({"customUserAgent":"ClashforWindows/0.19.23"})")).userAgents.isEmpty());
  // The presence of the userAgents key decides, not its value: even null keeps customUserAgent
  // from being read.
  EXPECT_TRUE(AppSettingProps::fromJson(J::parse(R"({"userAgents":null,"customUserAgent":"x"})")).userAgents.isEmpty());
  EXPECT_TRUE(AppSettingProps::fromJson(J::parse(R"({"filters":[]})")).filters.isEmpty());
  EXPECT_EQ(AppSettingProps::fromJson(J::parse(R"({"tableColumnWidths":{"connections":{"host":120}}})"))
                .tableColumnWidths.value("connections").value("host"),
            120.0);
  EXPECT_EQ(AppSettingProps::fromJson(J::parse(R"({"delayTestTimeout":2500.7})")).delayTestTimeout, 2500);

  // Two fields are damaged here. Strict reading throws, while safe reading puts the timeout back
  // to 8000, leaves autoRun as stored, and drops only the filter whose label is a number.
  const J damaged = J::parse(R"({"delayTestTimeout":"fast","autoRun":true,"filters":[{"label":"a","regex":"b"},{"label":1}]})");
  EXPECT_ANY_THROW(AppSettingProps::fromJson(damaged));
  auto safe = AppSettingProps::safeFromJson(&damaged);
  EXPECT_EQ(safe.delayTestTimeout, 8000);
  EXPECT_TRUE(safe.autoRun);
  EXPECT_EQ(safe.filters, (QList<Filter>{{"a", "b"}}));
}

TEST(ThemeProps, LegacyValuesAndRetiredColour) {
  // No stored theme at all gives the default colour, but a stored object without primaryColor
  // means no colour is set. The two must not be merged into one case.
  EXPECT_EQ(ThemeProps::safeFromJson(nullptr).primaryColor, kDefaultPrimaryColor);
  EXPECT_FALSE(ThemeProps::fromJson(J::object()).primaryColor.has_value());
  const J retiredJson = J::parse(R"({"primaryColor":4279858898})");
  auto retired = ThemeProps::safeFromJson(&retiredJson);
  EXPECT_EQ(retired.primaryColor, kDefaultPrimaryColor);
  EXPECT_EQ(retired.primaryColors, defaultPrimaryColors());
  // The retired colour is replaced at its own position, so the red entry (4294901760 is
  // 0xFFFF0000) stays first.
  const J inList = J::parse(R"({"primaryColors":[4294901760,4279858898]})");
  EXPECT_EQ(ThemeProps::safeFromJson(&inList).primaryColors, (QList<int64_t>{0xFFFF0000, kDefaultPrimaryColor}));
  // The replacement can produce a colour that the list already holds. The duplicate is removed
  // afterwards, which leaves one entry instead of two.
  const J both = J::parse(R"({"primaryColors":[4278221567,4279858898]})");
  EXPECT_EQ(ThemeProps::safeFromJson(&both).primaryColors, (QList<int64_t>{kDefaultPrimaryColor}));
  // Colours accept any number and are cut to an integer.
  const J fractional = J::parse(R"({"primaryColor":4294901760.5,"primaryColors":[4294901760.9,4278255360.0]})");
  const ThemeProps cut = ThemeProps::safeFromJson(&fractional);
  EXPECT_EQ(cut.primaryColor, int64_t(0xFFFF0000));
  EXPECT_EQ(cut.primaryColors, (QList<int64_t>{0xFFFF0000, 0xFF00FF00}));

  struct Case { const char* stored; ColorStyle style; LiquidGlassMode glass; };
  // Older schemeVariant names are mapped to a colorStyle, for example tonalSpot to soft, and a
  // stored colorStyle overrides that mapping. liquidGlass was also stored as a boolean, where true
  // reads as standard; the string form names the mode directly.
  for (const auto& c : {Case{R"({"schemeVariant":"tonalSpot"})", ColorStyle::soft, LiquidGlassMode::none},
                        Case{R"({"schemeVariant":"monochrome"})", ColorStyle::monochrome, LiquidGlassMode::none},
                        Case{R"({"schemeVariant":"fidelity"})", ColorStyle::vivid, LiquidGlassMode::none},
                        Case{R"({"schemeVariant":"neutral","colorStyle":"tinted"})", ColorStyle::tinted, LiquidGlassMode::none},
                        Case{R"({"liquidGlass":true})", ColorStyle::vivid, LiquidGlassMode::standard},
                        Case{R"({"liquidGlass":"ultra"})", ColorStyle::vivid, LiquidGlassMode::ultra}}) {
    auto t = ThemeProps::fromJson(J::parse(c.stored));
    EXPECT_EQ(t.colorStyle, c.style) << c.stored;
    EXPECT_EQ(t.liquidGlass, c.glass) << c.stored;
  }
  // Only the unknown glass mode is reset. pureBlack stands beside it to show that the rest of the
  // object is kept.
  const J badGlass = J::parse(R"({"liquidGlass":"shiny","pureBlack":true})");
  EXPECT_ANY_THROW(ThemeProps::fromJson(badGlass));
  auto safe = ThemeProps::safeFromJson(&badGlass);
  EXPECT_EQ(safe.liquidGlass, LiquidGlassMode::none);
  EXPECT_TRUE(safe.pureBlack);
  EXPECT_EQ(ThemeProps::fromJson(J::parse(R"({"textScale":{"enable":true}})")).textScale, (TextScale{true, 1.0}));
  EXPECT_EQ(keysOf(ThemeProps{}.toJson()).back(), "systemFontFamily");
}

TEST(ProxiesAndWindow, LenientStylesAndGeometry) {
  // "icon" and "min" are accepted as other spellings of plain and compact, and writing uses the
  // current name. A cardType of the wrong type falls back to standard, whereas an unknown layout
  // still throws, so leniency is decided per field.
  auto p = ProxiesStyleProps::fromJson(J::parse(R"({"iconStyle":"icon","cardType":"min"})"));
  EXPECT_EQ(p.iconStyle, ProxiesIconStyle::plain);
  EXPECT_EQ(p.cardType, ProxyCardType::compact);
  EXPECT_EQ(p.toJson()["iconStyle"], "plain");
  EXPECT_EQ(ProxiesStyleProps::fromJson(J::parse(R"({"cardType":3})")).cardType, ProxyCardType::standard);
  EXPECT_THROW(ProxiesStyleProps::fromJson(J::parse(R"({"layout":"wide"})")), ArgumentError);

  auto w = WindowProps::fromJson(J::parse(R"({"width":1024,"height":700})"));
  EXPECT_FALSE(w.top.has_value());
  // Whole numbers are written as doubles, and unset positions appear as null instead of being left
  // out.
  EXPECT_EQ(w.toJson().dump(), R"({"width":1024.0,"height":700.0,"top":null,"left":null,"scale":null})");
  EXPECT_EQ(w.size(), (WindowSize{1024, 700}));
  // Without a usable saved size the window gets 800 by 600. savedSize tells the two situations
  // apart by returning nothing, as it does for a width of 0.
  EXPECT_EQ(WindowProps{}.size(), (WindowSize{800, 600}));
  EXPECT_FALSE((WindowProps{0, 500}).savedSize().has_value());
}

TEST(Config, FreshDefaultAndRoundTrip) {
  // A null pointer means that nothing was stored, so the platform's 30 bypass entries apply. An
  // empty object is a stored configuration with missing keys and gets the 29 of
  // NetworkProps::fromJson.
  const Config fresh = Config::realFromJson(nullptr);
  EXPECT_EQ(fresh.networkProps.bypassDomain.size(), 30);
  const J emptyJson = J::object();
  const Config empty = Config::realFromJson(&emptyJson);
  EXPECT_EQ(empty.networkProps.bypassDomain.size(), 29);
  const J out = fresh.toJson();
  EXPECT_EQ(keysOf(out), (std::vector<std::string>{"currentProfileId", "hotKeyActions", "appSettingProps", "davProps",
                                                   "networkProps", "vpnProps", "themeProps", "proxiesStyleProps",
                                                   "windowGeometry", "patchClashConfig", "excludeSSIDs"}));
  EXPECT_TRUE(out["currentProfileId"].is_null());
  EXPECT_TRUE(out["davProps"].is_null());
  EXPECT_EQ(out["hotKeyActions"], J::array());
  EXPECT_EQ(Config::fromJson(out), fresh);
  EXPECT_TRUE(fresh.toString().startsWith("Config(currentProfileId: "));
  EXPECT_EQ(Config::fromJson(J::parse(R"({"currentProfileId":12.7})")).currentProfileId, 12);
}

TEST(Config, PerRunResetAndLegacyRewrites) {
  // Config::fromJson switches developer mode off and closes the external controller whatever was
  // stored, but keeps the secret. strictFromJson skips this reset and shows the values as they
  // were saved.
  const J dev = J::parse(R"({"appSettingProps":{"developerMode":true},"patchClashConfig":{"external-controller":"127.0.0.1:9090","secret":"s"}})");
  auto c = Config::fromJson(dev);
  EXPECT_FALSE(c.appSettingProps.developerMode);
  EXPECT_EQ(c.patchClashConfig.externalController, ExternalControllerStatus::close);
  EXPECT_EQ(c.patchClashConfig.secret, QStringLiteral("s"));
  auto strict = Config::strictFromJson(dev);
  EXPECT_TRUE(strict.appSettingProps.developerMode);
  EXPECT_EQ(strict.patchClashConfig.externalController, ExternalControllerStatus::open);

  auto route = Config::fromJson(J::parse(R"({"networkProps":{"routeMode":"bypassPrivate","bypassPrivateRoute":null},"patchClashConfig":{"tun":{"route-address":["10.0.0.0/8"]}}})"));
  EXPECT_TRUE(route.networkProps.bypassPrivateRoute);  // both keys present: not rewritten, null reads as default
  // With bypassPrivateRoute missing, the old routeMode is rewritten: bypassPrivate turns the flag
  // on and clears the tun route addresses. For global below, the flag goes off and the one stored
  // address stays.
  auto legacy = Config::fromJson(J::parse(R"({"networkProps":{"routeMode":"bypassPrivate"},"patchClashConfig":{"tun":{"route-address":["10.0.0.0/8"]}}})"));
  EXPECT_TRUE(legacy.networkProps.bypassPrivateRoute);
  EXPECT_TRUE(legacy.patchClashConfig.tun.routeAddress.isEmpty());
  auto global = Config::fromJson(J::parse(R"({"networkProps":{"routeMode":"global"},"patchClashConfig":{"tun":{"route-address":["10.0.0.0/8"]}}})"));
  EXPECT_FALSE(global.networkProps.bypassPrivateRoute);
  EXPECT_EQ(global.patchClashConfig.tun.routeAddress.size(), 1);

  // The test URL moves from the app settings to patchClashConfig, but only if no test-url is
  // stored there; otherwise the existing one is kept.
  EXPECT_EQ(Config::fromJson(J::parse(R"({"appSettingProps":{"testUrl":"http://t.example/204"}})")).patchClashConfig.testUrl,
            QStringLiteral("http://t.example/204"));
  EXPECT_EQ(Config::fromJson(J::parse(R"({"appSettingProps":{"testUrl":"u"},"patchClashConfig":{"test-url":"kept"}})")).patchClashConfig.testUrl,
            QStringLiteral("kept"));

  // Merges the extra top-level keys into a configuration with three DNS override keys and returns
  // the wire names that survive reading. With overrideDns true only "enable" is removed; with
  // false or null all three go; without the key the list is untouched.
  auto dnsKeys = [](const char* extra) {
    J j = J::parse(R"({"patchClashConfig":{"dns-override-keys":["enable","listen","nameserver"]}})");
    if (extra) j.update(J::parse(extra));
    QStringList out;
    for (auto k : Config::fromJson(j).patchClashConfig.dnsOverrideKeys) out << enumWire(k);
    return out;
  };
  EXPECT_EQ(dnsKeys(R"({"overrideDns":true})"), (QStringList{"listen", "nameserver"}));
  EXPECT_TRUE(dnsKeys(R"({"overrideDns":false})").isEmpty());
  EXPECT_TRUE(dnsKeys(R"({"overrideDns":null})").isEmpty());
  EXPECT_EQ(dnsKeys(nullptr).size(), 3);
}

TEST(Config, DamageIsSalvaged) {
  // A section of the wrong type is replaced by its default as a whole, while its neighbours are
  // read normally.
  const J bad = J::parse(R"({"themeProps":"dark","excludeSSIDs":["home"]})");
  EXPECT_ANY_THROW(Config::strictFromJson(bad));
  auto c = Config::fromJson(bad);
  EXPECT_EQ(c.themeProps, ThemeProps{});
  EXPECT_EQ(c.excludeSSIDs, QStringList{"home"});
  auto hk = Config::fromJson(J::parse(R"({"hotKeyActions":[{"action":"tun","key":1},{"action":"fly"}]})"));
  // The entry with the unknown action "fly" is dropped and the valid one kept. This stops the test
  // on a wrong size, because the next line reads element 0.
  ASSERT_EQ(hk.hotKeyActions.size(), 1);
  EXPECT_EQ(hk.hotKeyActions[0].action, HotAction::tun);
  // davProps without its other fields becomes absent instead of half filled, and the profile id
  // beside it is still read.
  auto dav = Config::fromJson(J::parse(R"({"davProps":{"uri":"u"},"currentProfileId":3})"));
  EXPECT_FALSE(dav.davProps.has_value());
  EXPECT_EQ(dav.currentProfileId, 3);
}
