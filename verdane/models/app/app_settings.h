/*
 * Gives the persisted settings their shape and their start values: the member initialisers are
 * what a default-constructed group holds. Small records nest in larger ones, credentials in the
 * network group, access control in the VPN group and text scale in the theme group. Values enter
 * through the ksReadJson functions or, for the behaviour and theme groups, through safeFromJson,
 * which takes a pointer so that an absent group can be told from a damaged one. The run-time
 * selectors SystemProxySelectorState and ThemeColorsSelectorState are built from NetworkProps and
 * ThemeProps, so a changed default here also changes what they yield.
 */
#pragma once
// The groups of the persisted settings record: network and VPN, app behaviour, appearance
// and window. Plain readers throw on damage; the settings record salvages one level up, and
// the behaviour and theme groups also salvage on their own.
#include "platform/base/enums.h"
#include "platform/base/ordered.h"
#include "platform/base/record.h"

namespace ks {

// ---------- network and VPN ----------

struct AuthenticationProps {
  bool enable = false;
  QString username;
  QString password;  // plain in memory, protected at rest
  // The list repeats the members above, so a new member belongs in both places. Only the password
  // carries the secret mark, and the mark has to move with the field if it is renamed.
  KS_RECORD(AuthenticationProps, KS_F(enable), KS_F(username), KS_F(password).secret(true))
  static AuthenticationProps ksReadJson(const Json& j);
  Json ksWriteJson() const;
  // "user:password" for the core and the app's own client, or empty.
  QStringList credentials() const;
};

const QStringList& defaultBypassDomain();          // 29 entries
const QStringList& platformDefaultBypassDomain();  // the 29, then "<local>"
const QString& defaultPacScript();

struct NetworkProps {
  bool systemProxy = true;
  // Copies the shared default list. QStringList detaches on write, so editing one record's list
  // leaves the default and other records as they were.
  QStringList bypassDomain = defaultBypassDomain();
  bool pacMode = false;
  // Kept even while pacMode is off, so switching the mode back on finds the earlier script.
  // SystemProxySelectorState::of passes it on only when pacMode is true.
  QString pacScript = defaultPacScript();
  bool bypassPrivateRoute = true;
  bool appendSystemDns = false;
  // Has its own enable flag, separate from systemProxy and enableProxyGuard.
  AuthenticationProps authentication;
  bool enableProxyGuard = false;
  int64_t proxyGuardDuration = 30;
  KS_RECORD(NetworkProps, KS_F(systemProxy), KS_F(bypassDomain), KS_F(pacMode), KS_F(pacScript),
            KS_F(bypassPrivateRoute), KS_F(appendSystemDns), KS_F(authentication), KS_F(enableProxyGuard),
            KS_F(proxyGuardDuration))
  static NetworkProps ksReadJson(const Json& j);
};

enum class AccessControlMode { acceptSelected, rejectSelected };
// Each enumerator is listed a second time here, so adding one means editing both the enum and this
// list. The same holds for the other enums below.
KS_ENUM(AccessControlMode, KS_E(acceptSelected), KS_E(rejectSelected))
enum class AccessSortType { none, name, time };
KS_ENUM(AccessSortType, KS_E(none), KS_E(name), KS_E(time))

struct AccessControlProps {
  bool enable = false;
  // The mode sits beside two separate lists, so changing it leaves the entries of both acceptList
  // and rejectList in place.
  AccessControlMode mode = AccessControlMode::rejectSelected;
  QStringList acceptList;
  QStringList rejectList;
  AccessSortType sort = AccessSortType::none;
  bool isFilterSystemApp = true;
  bool isFilterNonInternetApp = true;
  KS_RECORD(AccessControlProps, KS_F(enable), KS_F(mode), KS_F(acceptList), KS_F(rejectList), KS_F(sort),
            KS_F(isFilterSystemApp), KS_F(isFilterNonInternetApp))
  static AccessControlProps ksReadJson(const Json& j);
};

struct VpnProps {
  bool enable = true;
  // Separate from NetworkProps::systemProxy despite the shared name; SystemProxySelectorState::of
  // reads the network one, so changing this flag does not alter that selector.
  bool systemProxy = true;
  bool ipv6 = true;
  bool allowBypass = true;
  bool dnsHijacking = false;
  AccessControlProps accessControlProps;
  KS_RECORD(VpnProps, KS_F(enable), KS_F(systemProxy), KS_F(ipv6), KS_F(allowBypass), KS_F(dnsHijacking),
            KS_F(accessControlProps))
  static VpnProps ksReadJson(const Json& j);
};

// ---------- app behaviour ----------

enum class SupportPlatform { Windows, MacOS, Linux, Android };
// currentPlatform() below is a compile-time constant, Windows. The other enumerators remain usable
// as values in the lists that dashboardWidgetPlatforms returns.
KS_ENUM(SupportPlatform, KS_E(Windows), KS_E(MacOS), KS_E(Linux), KS_E(Android))
constexpr SupportPlatform currentPlatform() { return SupportPlatform::Windows; }

enum class DashboardWidget {
  currentOutbound, userSubscription, networkSpeed, outboundMode, vpnButton, networkTakeover, serviceStatus,
  profiles, proxyGroups, connectionStats, intranetIp, memoryInfo, campusNetwork, landingProxyButton,
  addedRulesButton, overrideScriptsButton
};
KS_ENUM(DashboardWidget, KS_E(currentOutbound), KS_E(userSubscription), KS_E(networkSpeed), KS_E(outboundMode),
        KS_E(vpnButton), KS_E(networkTakeover), KS_E(serviceStatus), KS_E(profiles), KS_E(proxyGroups),
        KS_E(connectionStats), KS_E(intranetIp), KS_E(memoryInfo), KS_E(campusNetwork), KS_E(landingProxyButton),
        KS_E(addedRulesButton), KS_E(overrideScriptsButton))
QList<SupportPlatform> dashboardWidgetPlatforms(DashboardWidget w);

enum class TabAnimation { slide, fade };
KS_ENUM(TabAnimation, KS_E(slide), KS_E(fade))
enum class RestoreStrategy { compatible, override };
KS_ENUM(RestoreStrategy, KS_E(compatible), KS_E(override))
enum class EditorFontSize { standard, large, extraLarge };
KS_ENUM(EditorFontSize, KS_E(standard), KS_E(large), KS_E(extraLarge))
double editorFontSizeValue(EditorFontSize s);

// The pattern is held as text, not as a compiled expression, so a Filter can hold one that does
// not compile; validity has to be checked where the pattern is used.
struct Filter {
  QString label;
  QString regex;
  KS_RECORD(Filter, KS_F(label), KS_F(regex))
  static Filter ksReadJson(const Json& j);
};
const QList<Filter>& defaultFilters();

// Serves twice: as the start value of AppSettingProps::dashboardWidgets and as the result of
// dashboardWidgetsFromJson when nothing is stored. A change to this list therefore reaches both
// new records and stored settings without a card list.
const QList<DashboardWidget>& platformDefaultDashboardWidgets();
// Pinned cards first, dropped and repeated cards left out.
QList<DashboardWidget> normalizeDashboardWidgets(const QList<DashboardWidget>& cards);
// Reads a stored card list, older layouts included; none gives the platform default.
QList<DashboardWidget> dashboardWidgetsFromJson(const Json* stored);

struct AppSettingProps {
  // No value differs from an empty text, so test the optional before using it. NavigationState
  // carries its locale in the same form.
  std::optional<QString> locale;
  QList<DashboardWidget> dashboardWidgets = platformDefaultDashboardWidgets();
  bool onlyStatisticsProxy = false;
  bool showNotificationStopAction = true;
  bool autoLaunch = false;
  bool silentLaunch = false;
  bool autoRun = false;
  bool openLogs = false;
  bool closeConnections = true;
  int64_t delayTestTimeout = 8000;
  TabAnimation tabAnimation = TabAnimation::fade;
  bool floatingNavigationBar = true;
  bool autoCheckUpdate = true;
  bool sidebarExpanded = true;
  // A number rather than a flag, so the record can tell which version was accepted and not just
  // that one was. It starts at 0.
  int64_t acceptedDisclaimerVersion = 0;
  bool minimizeOnExit = true;
  bool hidden = false;
  bool developerMode = false;
  RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
  bool showTrayTitle = false;
  bool monochromeTrayIcon = true;
  bool checkCertificate = true;
  QStringList userAgents;
  // Starts filled, unlike userAgents above, which starts empty. An empty filter list is thus a
  // different state from the default one.
  QList<Filter> filters = defaultFilters();
  bool hideIp = false;
  bool editorLineWrap = false;
  EditorFontSize editorFontSize = EditorFontSize::standard;
  QStringList serviceOrder;
  QStringList disabledServices;
  // Two levels of text keys lead to a width. Both levels start empty, so a lookup has to cope with
  // a missing outer key as well as a missing inner one.
  OrderedMap<QString, OrderedMap<QString, double>> tableColumnWidths;
  KS_RECORD(AppSettingProps, KS_F(locale), KS_F(dashboardWidgets), KS_F(onlyStatisticsProxy),
            KS_F(showNotificationStopAction), KS_F(autoLaunch), KS_F(silentLaunch), KS_F(autoRun), KS_F(openLogs),
            KS_F(closeConnections), KS_F(delayTestTimeout), KS_F(tabAnimation), KS_F(floatingNavigationBar),
            KS_F(autoCheckUpdate), KS_F(sidebarExpanded), KS_F(acceptedDisclaimerVersion), KS_F(minimizeOnExit),
            KS_F(hidden), KS_F(developerMode), KS_F(restoreStrategy), KS_F(showTrayTitle),
            KS_F(monochromeTrayIcon), KS_F(checkCertificate), KS_F(userAgents), KS_F(filters), KS_F(hideIp),
            KS_F(editorLineWrap), KS_F(editorFontSize), KS_F(serviceOrder), KS_F(disabledServices),
            KS_F(tableColumnWidths))
  static AppSettingProps ksReadJson(const Json& j);
  Json ksWriteJson() const;
  // Absent: the default; otherwise damaged values are dropped and logged ("app settings").
  static AppSettingProps safeFromJson(const Json* j);
};

// ---------- appearance and window ----------

enum class ThemeMode { system, light, dark };
KS_ENUM(ThemeMode, KS_E(system), KS_E(light), KS_E(dark))
enum class ColorStyle { vivid, tinted, soft, monochrome };
KS_ENUM(ColorStyle, KS_E(vivid), KS_E(tinted), KS_E(soft), KS_E(monochrome))
enum class LiquidGlassMode { none, standard, ultra };
KS_ENUM(LiquidGlassMode, KS_E(none), KS_E(standard), KS_E(ultra))
enum class ProxiesType { tab, list };
KS_ENUM(ProxiesType, KS_E(tab), KS_E(list))
enum class ProxiesSortType { none, delay, name };
KS_ENUM(ProxiesSortType, KS_E(none), KS_E(delay), KS_E(name))
enum class ProxiesLayout { loose, standard, tight };
KS_ENUM(ProxiesLayout, KS_E(loose), KS_E(standard), KS_E(tight))
enum class ProxiesIconStyle { filled, plain, hidden };
KS_ENUM(ProxiesIconStyle, KS_E(filled), KS_E(plain), KS_E(hidden))
enum class ProxyCardType { loose, standard, compact };
KS_ENUM(ProxyCardType, KS_E(loose), KS_E(standard), KS_E(compact))

constexpr int64_t kDefaultPrimaryColor = 0xFF007AFF;
// Colours are held as int64_t because these values do not fit a signed 32-bit integer: 0xFF1976D2
// is 4279858898, above the limit of 2147483647.
constexpr int64_t kRetiredPrimaryColor = 0xFF1976D2;
const QList<int64_t>& defaultPrimaryColors();

struct TextScale {
  // Kept apart from the factor, so switching the scaling off does not lose the chosen scale.
  bool enable = false;
  double scale = 1.0;
  KS_RECORD(TextScale, KS_F(enable), KS_F(scale))
  static TextScale ksReadJson(const Json& j);
};

struct ThemeProps {
  // Starts with a colour although it is optional. An empty value is a state of its own, and
  // ThemeColorsSelectorState::of does not count it as the default.
  std::optional<int64_t> primaryColor = kDefaultPrimaryColor;
  QList<int64_t> primaryColors = defaultPrimaryColors();
  ThemeMode themeMode = ThemeMode::system;
  ColorStyle colorStyle = ColorStyle::vivid;
  bool pureBlack = false;
  bool sidebarBlur = false;
  LiquidGlassMode liquidGlass = LiquidGlassMode::none;
  TextScale textScale;
  std::optional<QString> fontFamily;
  // fontFamily is stored under the key systemFontFamily, not under its member name. Changing that
  // key would leave values already stored under it unread.
  KS_RECORD(ThemeProps, KS_F(primaryColor), KS_F(primaryColors), KS_F(themeMode), KS_F(colorStyle), KS_F(pureBlack),
            KS_F(sidebarBlur), KS_F(liquidGlass), KS_F(textScale), KS_F(fontFamily).key("systemFontFamily"))
  static ThemeProps ksReadJson(const Json& j);
  Json ksWriteJson() const;
  // Absent: the default; otherwise salvaged ("theme settings") and the retired colour moved on.
  static ThemeProps safeFromJson(const Json* j);
  // Const and returning by value: the result has to be taken up by the caller, since this record
  // stays as it is.
  ThemeProps withCurrentDefaultColor() const;
};

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json& v);
ProxyCardType proxyCardTypeSafeFromJson(const Json& v);

struct ProxiesStyleProps {
  ProxiesType type = ProxiesType::tab;
  ProxiesSortType sortType = ProxiesSortType::none;
  ProxiesLayout layout = ProxiesLayout::standard;
  ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
  ProxyCardType cardType = ProxyCardType::standard;
  bool hideTimeoutProxies = false;
  KS_RECORD(ProxiesStyleProps, KS_F(type), KS_F(sortType), KS_F(layout), KS_F(iconStyle), KS_F(cardType),
            KS_F(hideTimeoutProxies))
  static ProxiesStyleProps ksReadJson(const Json& j);
};

// Equality compares the doubles exactly, so 800 and 800.0001 are different sizes, and a size
// holding NaN does not even equal itself.
struct WindowSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowProps {
  double width = 0;
  double height = 0;
  // Optional because 0 is a real coordinate: a window at the top edge must stay distinct from one
  // without a saved position.
  std::optional<double> top{};
  std::optional<double> left{};
  std::optional<double> scale{};
  KS_RECORD(WindowProps, KS_F(width), KS_F(height), KS_F(top), KS_F(left), KS_F(scale))
  static WindowProps ksReadJson(const Json& j);
  Json ksWriteJson() const;
  // Use this where the absence of a saved size matters, since size() hides it behind the fallback.
  std::optional<WindowSize> savedSize() const;
  // With a saved size of 1024 by 700 the result is 1024 by 700; with none it is 800 by 600, not
  // the 0 by 0 the members start with. The scale member is not applied here.
  WindowSize size() const { return savedSize().value_or(WindowSize{800, 600}); }
};

}  // namespace ks
