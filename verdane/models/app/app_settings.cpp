/*
 * Reads and writes the settings groups that make up the persisted configuration, and supplies
 * their built-in lists. Each ksReadJson checks that it was given an object, starts from a default
 * record and overwrites it key by key, translating older key names and values where they exist.
 * Wrong input is thrown as FormatError; for the app and theme groups, safeFromJson wraps the
 * reader in a salvaging decoder. The dashboard cards take the longest path, since stored lists
 * from older layouts must be recognised, mapped to current cards and put into a fixed opening
 * order.
 */
#include "verdane/models/app/app_settings.h"
#include "platform/base/salvage.h"
#include "verdane/models/app/json_read.h"
#include "verdane/models/app/protected_password.h"

namespace ks {

namespace {
using jsonread::present;
// Callers mostly pass the field's own current value as the fallback, which keeps the default
// values in the struct initialisers and out of the readers.
template <class T>
T read(const Json& obj, const char* key, T fallback) { return jsonread::readKey(obj, key, std::move(fallback)); }

// Runs first in each reader, before any key is looked up; the type name serves only the error
// text.
void requireObject(const Json& j, const char* type) {
  if (!j.is_object()) throw FormatError(QStringLiteral("Expected an object for %1, found %2").arg(QLatin1String(type), jsonKind(j)));
}

// A key that holds null still counts as there. Readers use this to let a new key win over its
// older counterpart whatever the new one contains.
bool hasKey(const Json& obj, const char* key) { return obj.contains(key); }
}  // namespace

// ---------- network and VPN ----------

AuthenticationProps AuthenticationProps::ksReadJson(const Json& j) {
  requireObject(j, "AuthenticationProps");
  AuthenticationProps a;
  a.enable = read(j, "enable", false);
  a.username = read(j, "username", QString());
  // Read as an optional, so that the decoder can tell a missing password from an empty one.
  a.password = decodeProtectedPassword(read(j, "password", std::optional<QString>()));
  return a;
}

// Written field by field because the password must pass through encodeProtectedPassword, the
// counterpart of the decoder in ksReadJson. A new field has to be added to both methods.
Json AuthenticationProps::ksWriteJson() const {
  Json o = Json::object();
  o["enable"] = enable;
  o["username"] = toStd(username);
  o["password"] = toStd(encodeProtectedPassword(password));
  return o;
}

// Gives at most one "name:password" entry. An empty name yields none even when enabled, while an
// empty password still yields "name:".
QStringList AuthenticationProps::credentials() const {
  if (!enable || username.isEmpty()) return {};
  return {username + QLatin1Char(':') + password};
}

// Holds 29 entries: 12 written out, 16 from the loop and one for 192.168. The list is built once
// and shared by reference.
const QStringList& defaultBypassDomain() {
  static const QStringList list = [] {
    QStringList l{QStringLiteral("*zhihu.com"),   QStringLiteral("*zhimg.com"),    QStringLiteral("*jd.com"),
                  QStringLiteral("100ime-iat-api.xfyun.cn"), QStringLiteral("*360buyimg.com"),
                  QStringLiteral("*.bilibili.com"), QStringLiteral("*.b23.tv"), QStringLiteral("*.hdslb.com"),
                  QStringLiteral("localhost"),    QStringLiteral("*.local"),       QStringLiteral("127.*"),
                  QStringLiteral("10.*")};
    for (int i = 16; i <= 31; ++i) l << QStringLiteral("172.%1.*").arg(i);
    l << QStringLiteral("192.168.*");
    return l;
  }();
  return list;
}

// Adds "<local>", the Windows marker for host names without a dot, which brings the list to 30
// entries.
const QStringList& platformDefaultBypassDomain() {
  static const QStringList list = defaultBypassDomain() + QStringList{QStringLiteral("<local>")};
  return list;
}

// The text still contains the marker %mixed-port%, which has to be replaced by a port number
// before a browser can use the script. Names without a dot go direct; other hosts try the HTTP
// proxy, then SOCKS5 on the same port, then a direct connection.
const QString& defaultPacScript() {
  static const QString script = QStringLiteral(
      "function FindProxyForURL(url, host) {\n"
      "  if (isPlainHostName(host)) {\n"
      "    return \"DIRECT\";\n"
      "  }\n"
      "  return \"PROXY 127.0.0.1:%mixed-port%; SOCKS5 127.0.0.1:%mixed-port%; DIRECT\";\n"
      "}\n");
  return script;
}

NetworkProps NetworkProps::ksReadJson(const Json& j) {
  requireObject(j, "NetworkProps");
  NetworkProps n;
  n.systemProxy = read(j, "systemProxy", n.systemProxy);
  n.bypassDomain = read(j, "bypassDomain", n.bypassDomain);
  n.pacMode = read(j, "pacMode", n.pacMode);
  n.pacScript = read(j, "pacScript", n.pacScript);
  // The older routeMode key is unknown here; config_legacy::withLegacyRouteMode must have
  // translated it beforehand.
  n.bypassPrivateRoute = read(j, "bypassPrivateRoute", n.bypassPrivateRoute);
  n.appendSystemDns = read(j, "appendSystemDns", n.appendSystemDns);
  n.authentication = read(j, "authentication", n.authentication);
  n.enableProxyGuard = read(j, "enableProxyGuard", n.enableProxyGuard);
  n.proxyGuardDuration = read(j, "proxyGuardDuration", n.proxyGuardDuration);
  return n;
}

// Both lists are read whatever the mode says, so a record can carry an accept list and a reject
// list at once.
AccessControlProps AccessControlProps::ksReadJson(const Json& j) {
  requireObject(j, "AccessControlProps");
  AccessControlProps a;
  a.enable = read(j, "enable", a.enable);
  a.mode = read(j, "mode", a.mode);
  a.acceptList = read(j, "acceptList", a.acceptList);
  a.rejectList = read(j, "rejectList", a.rejectList);
  a.sort = read(j, "sort", a.sort);
  a.isFilterSystemApp = read(j, "isFilterSystemApp", a.isFilterSystemApp);
  a.isFilterNonInternetApp = read(j, "isFilterNonInternetApp", a.isFilterNonInternetApp);
  return a;
}

VpnProps VpnProps::ksReadJson(const Json& j) {
  requireObject(j, "VpnProps");
  VpnProps v;
  v.enable = read(j, "enable", v.enable);
  // Separate from the systemProxy of NetworkProps: the two share a key name but live in different
  // groups.
  v.systemProxy = read(j, "systemProxy", v.systemProxy);
  v.ipv6 = read(j, "ipv6", v.ipv6);
  v.allowBypass = read(j, "allowBypass", v.allowBypass);
  v.dnsHijacking = read(j, "dnsHijacking", v.dnsHijacking);
  v.accessControlProps = read(j, "accessControlProps", v.accessControlProps);
  return v;
}

// ---------- app behaviour ----------

QList<SupportPlatform> dashboardWidgetPlatforms(DashboardWidget w) {
  using P = SupportPlatform;
  // On the four platforms named here the two special cards complement each other: Android gets
  // vpnButton, the desktop systems get networkTakeover. A new card without a case is listed for
  // all four.
  switch (w) {
    case DashboardWidget::vpnButton: return {P::Android};
    case DashboardWidget::networkTakeover: return {P::Linux, P::MacOS, P::Windows};
    default: return {P::Windows, P::MacOS, P::Linux, P::Android};
  }
}

double editorFontSizeValue(EditorFontSize s) {
  switch (s) {
    case EditorFontSize::standard: return 16.0;
    case EditorFontSize::large: return 18.0;
    case EditorFontSize::extraLarge: return 20.0;
  }
  // Reached only by a value outside the enumeration, which is treated like standard.
  return 16.0;
}

// Both texts are required, so a filter lacking either one throws and is not filled with a default.
// Only the JSON kind is checked; the pattern is not compiled here.
Filter Filter::ksReadJson(const Json& j) {
  requireObject(j, "Filter");
  const Json* label = present(j, "label");
  const Json* regex = present(j, "regex");
  if (!label || !label->is_string()) throw FormatError(QStringLiteral("Filter.label: a text is required"));
  if (!regex || !regex->is_string()) throw FormatError(QStringLiteral("Filter.regex: a text is required"));
  return Filter{toQ(label->get_ref<const std::string&>()), toQ(regex->get_ref<const std::string&>())};
}

// Short country codes are fenced by lookarounds so that they match only when no letter touches
// them: "HK 01" and "hk1" match the first filter, "thk" does not. The leading (?i) makes the whole
// pattern ignore case.
const QList<Filter>& defaultFilters() {
  static const QList<Filter> filters = [] {
    const std::pair<const char*, const char*> raw[] = {
        {"Hong Kong", "(?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\\s*kong"},
        {"Taiwan", "(?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan"},
        {"Japan", "(?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka"},
        {"Singapore", "(?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore"},
        {"United States",
         "(?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\\s*states"},
        {"South Korea", "(?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul"},
        {"United Kingdom", "(?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\\s*kingdom|britain|london"},
        {"Remaining Traffic", "(?i)剩余|剩餘|已用|流量\\s*[:：]|traffic|remaining"},
        {"Expiry Date", "(?i)到期|过期|過期|有效期|expir"},
        {"Traffic Reset", "(?i)重置|reset"},
        {"Website & Notices",
         "(?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z])"},
    };
    QList<Filter> out;
    // The table holds Chinese text and flag symbols as UTF-8 bytes, hence the explicit conversion.
    for (const auto& [l, r] : raw) out.append(Filter{QString::fromUtf8(l), QString::fromUtf8(r)});
    return out;
  }();
  return filters;
}

// Contains both vpnButton and networkTakeover although no platform in dashboardWidgetPlatforms has
// both, so this list is not yet filtered by platform.
const QList<DashboardWidget>& platformDefaultDashboardWidgets() {
  static const QList<DashboardWidget> cards{DashboardWidget::currentOutbound, DashboardWidget::userSubscription,
                                            DashboardWidget::outboundMode, DashboardWidget::vpnButton,
                                            DashboardWidget::networkTakeover};
  return cards;
}

// Puts three fixed cards first, then the remaining ones in their given order, without repeats and
// without the dropped cards. For example, vpnButton, profiles, outboundMode, vpnButton becomes
// currentOutbound, userSubscription, outboundMode, vpnButton. An empty list gives just the three
// fixed cards.
QList<DashboardWidget> normalizeDashboardWidgets(const QList<DashboardWidget>& cards) {
  using W = DashboardWidget;
  QList<W> out{W::currentOutbound, W::userSubscription, W::outboundMode};
  const QList<W> dropped{W::networkSpeed, W::proxyGroups, W::profiles, W::connectionStats};
  for (W w : cards)
    if (!out.contains(w) && !dropped.contains(w)) out.append(w);
  return out;
}

namespace {
// Maps a stored name to a current card, trying the older names first. Several old names may lead
// to one card, such as systemProxyButton and tunButton to networkTakeover;
// normalizeDashboardWidgets removes the resulting repeat. A non-text item gives none.
std::optional<DashboardWidget> cardOf(const Json& item) {
  if (!item.is_string()) return std::nullopt;
  const QString name = toQ(item.get_ref<const std::string&>());
  using W = DashboardWidget;
  static const std::pair<const char*, W> legacy[] = {
      {"networkDetection", W::intranetIp}, {"outboundModeV2", W::outboundMode}, {"systemProxyButton", W::networkTakeover},
      {"tunButton", W::networkTakeover},   {"connections", W::connectionStats}, {"requests", W::connectionStats},
      {"dnsQueries", W::connectionStats}};
  for (const auto& [n, w] : legacy)
    if (name == QLatin1String(n)) return w;
  return enumTryWire<W>(name);
}

// Applied both to the names of mapped cards and to raw stored names, which can differ: "requests"
// itself is not retired, but the connectionStats card it maps to is.
bool isRetiredName(const QString& n) {
  static const QStringList retired{QStringLiteral("runTime"), QStringLiteral("overrideDnsButton"),
                                   QStringLiteral("overrideNtpButton"), QStringLiteral("networkSpeed"),
                                   QStringLiteral("trafficUsage"), QStringLiteral("connectionStats")};
  return retired.contains(n);
}
}  // namespace

// A list that names currentOutbound is taken as the current layout and only normalised; any other
// list is treated as an older layout and migrated. Nothing stored gives the platform default, and
// a value that is not a list throws.
QList<DashboardWidget> dashboardWidgetsFromJson(const Json* stored) {
  if (!stored) return platformDefaultDashboardWidgets();
  if (!stored->is_array()) throwJsonKind("a list", *stored);
  const Json& list = *stored;
  bool current = false;
  for (const Json& e : list) current = current || (e.is_string() && e.get_ref<const std::string&>() == "currentOutbound");
  QList<DashboardWidget> cards;
  if (current) {
    for (const Json& e : list)
      if (auto w = cardOf(e)) cards.append(*w);
    return normalizeDashboardWidgets(cards);
  }
  // A set makes the comparison with the old default independent of order and repeats.
  QSet<QString> names;
  for (const Json& e : list) {
    if (!e.is_string()) {
      names.insert(toQ(e.dump()));  // every item counts: a number never names an old card
      continue;
    }
    QString n = toQ(e.get_ref<const std::string&>());
    // Folds both spellings of the mode card into one, so an old default list is recognised with
    // either.
    names.insert(n == QLatin1String("outboundModeV2") ? QStringLiteral("outboundMode") : n);
  }
  const QSet<QString> oldDefault{QStringLiteral("networkSpeed"), QStringLiteral("systemProxyButton"),
                                 QStringLiteral("tunButton"),    QStringLiteral("outboundMode"),
                                 QStringLiteral("networkDetection"), QStringLiteral("trafficUsage"),
                                 QStringLiteral("intranetIp")};
  // A list equal to the old default carries no choice of the user's own, so it is replaced by
  // today's default and not migrated card by card.
  if (names == oldDefault) return platformDefaultDashboardWidgets();
  for (const Json& e : list)
    if (auto w = cardOf(e); w && !isRetiredName(enumName(*w))) cards.append(*w);
  // Nothing usable was left. If every stored item was a retired name, as in ["runTime"], or the
  // list was empty, the three fixed cards remain. Otherwise, as in ["requests"], whose raw name is
  // not retired, the platform default is used.
  if (cards.isEmpty()) {
    bool allRetired = true;
    for (const Json& e : list) allRetired = allRetired && e.is_string() && isRetiredName(toQ(e.get_ref<const std::string&>()));
    return allRetired ? normalizeDashboardWidgets({DashboardWidget::currentOutbound}) : platformDefaultDashboardWidgets();
  }
  cards.prepend(DashboardWidget::currentOutbound);
  // The result contains currentOutbound, so after being saved the list takes the short branch
  // above and is not migrated again.
  return normalizeDashboardWidgets(cards);
}

AppSettingProps AppSettingProps::ksReadJson(const Json& j) {
  requireObject(j, "AppSettingProps");
  AppSettingProps a;
  a.locale = read(j, "locale", a.locale);
  // dashboardWidgetsFromJson does not know which key it was called for, so the field name is put
  // in front of its message here.
  try {
    a.dashboardWidgets = dashboardWidgetsFromJson(present(j, "dashboardWidgets"));
  } catch (const FormatError& e) {
    throw FormatError(QStringLiteral("dashboardWidgets: ") + e.message());
  }
  a.onlyStatisticsProxy = read(j, "onlyStatisticsProxy", a.onlyStatisticsProxy);
  a.showNotificationStopAction = read(j, "showNotificationStopAction", a.showNotificationStopAction);
  a.autoLaunch = read(j, "autoLaunch", a.autoLaunch);
  a.silentLaunch = read(j, "silentLaunch", a.silentLaunch);
  a.autoRun = read(j, "autoRun", a.autoRun);
  a.openLogs = read(j, "openLogs", a.openLogs);
  a.closeConnections = read(j, "closeConnections", a.closeConnections);
  a.delayTestTimeout = read(j, "delayTestTimeout", a.delayTestTimeout);
  // The new key wins whenever it exists. Otherwise a boolean isAnimateToPage decides: true becomes
  // slide, false becomes fade, and any other kind leaves the default.
  if (hasKey(j, "tabAnimation")) {
    a.tabAnimation = read(j, "tabAnimation", TabAnimation::fade);
  } else if (const Json* legacy = present(j, "isAnimateToPage"); legacy && legacy->is_boolean()) {
    a.tabAnimation = legacy->get<bool>() ? TabAnimation::slide : TabAnimation::fade;
  }
  a.floatingNavigationBar = read(j, "floatingNavigationBar", a.floatingNavigationBar);
  a.autoCheckUpdate = read(j, "autoCheckUpdate", a.autoCheckUpdate);
  // showLabel is the older key for the same choice and is consulted only when sidebarExpanded is
  // missing.
  a.sidebarExpanded = read(j, hasKey(j, "sidebarExpanded") ? "sidebarExpanded" : "showLabel", true);
  a.acceptedDisclaimerVersion = read(j, "acceptedDisclaimerVersion", a.acceptedDisclaimerVersion);
  a.minimizeOnExit = read(j, "minimizeOnExit", a.minimizeOnExit);
  a.hidden = read(j, "hidden", a.hidden);
  a.developerMode = read(j, "developerMode", a.developerMode);
  a.restoreStrategy = read(j, "restoreStrategy", a.restoreStrategy);
  a.showTrayTitle = read(j, "showTrayTitle", a.showTrayTitle);
  a.monochromeTrayIcon = read(j, "monochromeTrayIcon", a.monochromeTrayIcon);
  a.checkCertificate = read(j, "checkCertificate", a.checkCertificate);
  // User agents; two built-in agents of older versions are dropped.
  const QStringList builtIn{QStringLiteral("clash-verge/v2.4.2"), QStringLiteral("ClashforWindows/0.19.23")};
  // An existing userAgents list wins over the older single customUserAgent, even when filtering
  // leaves it empty.
  if (hasKey(j, "userAgents")) {
    a.userAgents = read(j, "userAgents", QStringList());
    a.userAgents.removeIf([&](const QString& s) { return builtIn.contains(s); });
  } else if (const Json* legacy = present(j, "customUserAgent"); legacy && legacy->is_string()) {
    // The old single value is trimmed before the comparison, so a built-in agent with stray spaces
    // is dropped too; a blank one leaves the default list alone.
    const QString ua = toQ(legacy->get_ref<const std::string&>()).trimmed();
    if (!ua.isEmpty() && !builtIn.contains(ua)) a.userAgents = {ua};
  }
  a.filters = read(j, "filters", a.filters);
  a.hideIp = read(j, "hideIp", a.hideIp);
  a.editorLineWrap = read(j, "editorLineWrap", a.editorLineWrap);
  a.editorFontSize = read(j, "editorFontSize", a.editorFontSize);
  a.serviceOrder = read(j, "serviceOrder", a.serviceOrder);
  a.disabledServices = read(j, "disabledServices", a.disabledServices);
  a.tableColumnWidths = read(j, "tableColumnWidths", a.tableColumnWidths);
  return a;
}

// The cards are written again as plain member names, replacing what recordToJson stored under that
// key, because cardOf reads them back by name.
Json AppSettingProps::ksWriteJson() const {
  Json o = recordToJson(*this);
  Json cards = Json::array();
  for (DashboardWidget w : dashboardWidgets) cards.push_back(toStd(enumName(w)));
  o["dashboardWidgets"] = cards;
  return o;
}

// Both a null pointer and a stored JSON null give the defaults; other input, including a wrong
// kind, goes to the salvaging decoder.
AppSettingProps AppSettingProps::safeFromJson(const Json* j) {
  if (!j || j->is_null()) return AppSettingProps{};
  return decodeSalvaging<AppSettingProps>(QStringLiteral("app settings"), *j,
                                          [](const Json& x) { return AppSettingProps::ksReadJson(x); });
}

// ---------- appearance and window ----------

const QList<int64_t>& defaultPrimaryColors() {
  // Held as 64-bit numbers because values such as 0xFF007AFF exceed the range of a signed 32-bit
  // integer.
  static const QList<int64_t> colors{0xFF007AFF, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                                     0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
  return colors;
}

TextScale TextScale::ksReadJson(const Json& j) {
  requireObject(j, "TextScale");
  TextScale t;
  t.enable = read(j, "enable", t.enable);
  // The scale is read even when enable is false, so the chosen value is not lost while the feature
  // is off.
  t.scale = read(j, "scale", t.scale);
  return t;
}

ThemeProps ThemeProps::ksReadJson(const Json& j) {
  requireObject(j, "ThemeProps");
  ThemeProps t;
  t.primaryColor = read(j, "primaryColor", std::optional<int64_t>());
  t.primaryColors = read(j, "primaryColors", t.primaryColors);
  t.themeMode = read(j, "themeMode", t.themeMode);
  // Without a colorStyle, a text schemeVariant is translated: monochrome stays, tonalSpot and
  // neutral become soft, and every other name becomes vivid.
  if (hasKey(j, "colorStyle")) {
    t.colorStyle = read(j, "colorStyle", ColorStyle::vivid);
  } else if (const Json* legacy = present(j, "schemeVariant"); legacy && legacy->is_string()) {
    const std::string& v = legacy->get_ref<const std::string&>();
    t.colorStyle = v == "monochrome" ? ColorStyle::monochrome
                   : (v == "tonalSpot" || v == "neutral") ? ColorStyle::soft
                                                          : ColorStyle::vivid;
  }
  t.pureBlack = read(j, "pureBlack", t.pureBlack);
  t.sidebarBlur = read(j, "sidebarBlur", t.sidebarBlur);
  // An older boolean is accepted as well: true means standard, false means none. Other values go
  // through the normal reader.
  if (const Json* g = present(j, "liquidGlass"); g && g->is_boolean())
    t.liquidGlass = g->get<bool>() ? LiquidGlassMode::standard : LiquidGlassMode::none;
  else
    t.liquidGlass = read(j, "liquidGlass", t.liquidGlass);
  t.textScale = read(j, "textScale", t.textScale);
  // The JSON key differs from the field name.
  t.fontFamily = read(j, "systemFontFamily", t.fontFamily);
  return t;
}

Json ThemeProps::ksWriteJson() const { return recordToJson(*this); }

// Swaps the retired colour for the current default, both as the selected colour and in the
// palette. The replacement keeps the retired entry's place: retired, A becomes default, A. If the
// palette already has the default, the retired entry is simply left out: A, retired, default
// becomes A, default.
ThemeProps ThemeProps::withCurrentDefaultColor() const {
  if (primaryColor != kRetiredPrimaryColor && !primaryColors.contains(kRetiredPrimaryColor)) return *this;
  ThemeProps t = *this;
  if (primaryColor == kRetiredPrimaryColor) t.primaryColor = kDefaultPrimaryColor;
  const bool hasCurrent = primaryColors.contains(kDefaultPrimaryColor);
  t.primaryColors.clear();
  for (int64_t c : primaryColors) {
    if (c != kRetiredPrimaryColor) t.primaryColors.append(c);
    else if (!hasCurrent) t.primaryColors.append(kDefaultPrimaryColor);
  }
  return t;
}

// The colour replacement happens only on this path; ksReadJson alone returns a retired colour as
// stored.
ThemeProps ThemeProps::safeFromJson(const Json* j) {
  if (!j || j->is_null()) return ThemeProps{};
  return decodeSalvaging<ThemeProps>(QStringLiteral("theme settings"), *j,
                                     [](const Json& x) { return ThemeProps::ksReadJson(x); })
      .withCurrentDefaultColor();
}

// Accepts two names for each style. Anything else, even a value that is not text, gives filled, so
// an unknown style does not throw.
ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "plain" || s == "icon") return ProxiesIconStyle::plain;
    if (s == "hidden" || s == "none") return ProxiesIconStyle::hidden;
  }
  return ProxiesIconStyle::filled;
}

// Follows the same pattern as the icon style, with standard as the answer for anything unknown.
ProxyCardType proxyCardTypeSafeFromJson(const Json& v) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "loose" || s == "expand") return ProxyCardType::loose;
    if (s == "compact" || s == "min") return ProxyCardType::compact;
  }
  return ProxyCardType::standard;
}

ProxiesStyleProps ProxiesStyleProps::ksReadJson(const Json& j) {
  requireObject(j, "ProxiesStyleProps");
  ProxiesStyleProps p;
  p.type = read(j, "type", p.type);
  p.sortType = read(j, "sortType", p.sortType);
  p.layout = read(j, "layout", p.layout);
  // Going through the tolerant converters means an unknown style cannot fail the whole group. A
  // missing key keeps the initial value, which the converter is not asked for.
  if (const Json* v = present(j, "iconStyle")) p.iconStyle = proxiesIconStyleSafeFromJson(*v);
  if (const Json* v = present(j, "cardType")) p.cardType = proxyCardTypeSafeFromJson(*v);
  p.hideTimeoutProxies = read(j, "hideTimeoutProxies", p.hideTimeoutProxies);
  return p;
}

WindowProps WindowProps::ksReadJson(const Json& j) {
  requireObject(j, "WindowProps");
  WindowProps w;
  // Zero stands for no stored size, which savedSize turns into none.
  w.width = read(j, "width", 0.0);
  w.height = read(j, "height", 0.0);
  w.top = read(j, "top", w.top);
  w.left = read(j, "left", w.left);
  w.scale = read(j, "scale", w.scale);
  return w;
}

Json WindowProps::ksWriteJson() const { return recordToJson(*this); }

// Both sides must be positive: 800 by 0 counts as no saved size, just like 0 by 0.
std::optional<WindowSize> WindowProps::savedSize() const {
  if (width <= 0 || height <= 0) return std::nullopt;
  return WindowSize{width, height};
}

}  // namespace ks
