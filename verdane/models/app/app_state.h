/*
 * Holds the run-time state as plain value records, from the whole start state down to the few
 * fields one view needs. AppState::initial fills in what is known at start-up, while SetupState
 * and MakeRealProfileState gather the inputs of setup and profile building. The static functions
 * of, select, forWidth and indexOf reduce larger records or lists to what a view uses. Most
 * records rely on KS_RECORD, but NavigationItem, InputField and OpaqueValue write out equality,
 * hash and text by hand because they hold pointers to functions or to values of erased type.
 */
#pragma once
// The records of the app's run-time state: the start values, the inputs of setup, profile
// building and migration, and the small records the views select.
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/connection_log.h"
#include "verdane/models/app/dav_hotkey.h"
#include "verdane/models/app/fixed_list.h"
#include "verdane/models/app/group_view.h"
#include "verdane/models/app/ip_info.h"
#include "verdane/models/app/migration_data.h"
#include "verdane/models/app/no_json.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/stored_items.h"
#include "platform/base/type_name.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/models/config/custom_proxy.h"
#include "verdane/models/config/patch_config.h"
#include "verdane/models/config/rule.h"
#include <functional>
#include <typeinfo>

namespace ks {

// Has no system value, unlike ThemeMode, so a choice of "system" has to be resolved to light or
// dark before it can be stored here.
enum class Brightness { light, dark };
KS_ENUM(Brightness, KS_E(light), KS_E(dark))

struct ViewSize {
  double width = 0;
  double height = 0;
  KS_RECORD(ViewSize, KS_F(width), KS_F(height))
};

using DelayMap = OrderedMap<QString, OrderedMap<QString, std::optional<int64_t>>>;

// The start values of the run-time state; built once at start-up, never changed.
struct AppState {
  bool isInit = false;
  PageLabel pageLabel = PageLabel::dashboard;
  QList<Json> packages;  // never filled here
  int64_t sortNum = 0;
  ViewSize viewSize;
  double sideWidth = 0;
  // Three cases are possible for a delay: the key is missing, the key is present without a value,
  // or it has a number. Code that reads the inner map has to keep the first two apart from a delay
  // of 0.
  DelayMap delayMap;
  QList<Group> groups;
  Brightness brightness = Brightness::light;
  // Empty is distinct from a run time of 0, so test for a value and not for zero.
  std::optional<int64_t> runTime;
  QList<Json> providers;  // the core's external providers, as the core reports them
  std::optional<QString> localIp;
  ConnectionLog requests;
  int64_t version = 0;
  // The numbers are the bounds of the two lists, 5000 log entries here and 30 traffic samples on
  // the next line. Both lists start empty.
  FixedList<LogPtr> logs{5000};
  FixedList<Traffic> traffics{30};
  Traffic totalTraffic;
  TunAuthorizationState authorizedTunEnable = TunAuthorizationState::none;
  QString systemUiOverlayStyle;  // the toolkit's system-bar style; empty is its default
  // A new state starts as connecting, so views built from it do not begin by showing a connected
  // core.
  CoreStatus coreStatus = CoreStatus::connecting;
  KS_RECORD(AppState, KS_F(isInit), KS_F(pageLabel), KS_F(packages), KS_F(sortNum), KS_F(viewSize), KS_F(sideWidth),
            KS_F(delayMap), KS_F(groups), KS_F(brightness), KS_F(runTime), KS_F(providers), KS_F(localIp),
            KS_F(requests), KS_F(version), KS_F(logs), KS_F(traffics), KS_F(totalTraffic),
            KS_F(authorizedTunEnable), KS_F(systemUiOverlayStyle), KS_F(coreStatus))
  KS_NO_JSON(AppState)
  // The boot values: a new connection log, empty bounded lists, the given brightness and OS version.
  static AppState initial(Brightness brightness, int64_t osMajorVersion);
};

struct SetupState {
  // May be empty, whereas MakeRealProfileState::profileId is a plain number. Code going from one
  // to the other has to settle the case without a profile first.
  std::optional<int64_t> profileId;
  // An empty value means there is no date, which is not the same as 0, the epoch itself.
  std::optional<int64_t> profileLastUpdateDate;  // milliseconds since the epoch, rounded toward the past
  ProfileType profileType = ProfileType::file;
  // rules, proxyGroups, addedRules, overrides, exitTargets and mitmModules appear with the same
  // names and types in MakeRealProfileState, so a type changed here has to be changed there too.
  QList<Rule> rules;
  QList<ProxyGroup> proxyGroups;
  QList<Rule> addedRules;
  std::optional<Script> script;
  ProfileOverrides overrides;
  QList<ClashProvider> clashProviders;
  OrderedMap<QString, int64_t> profileProviders;
  QList<CustomProxy> appProxies;
  OrderedMap<int64_t, QString> proxyDialers;
  OrderedMap<QString, QString> exitTargets;
  QList<MitmModuleSource> mitmModules;
  KS_RECORD(SetupState, KS_F(profileId), KS_F(profileLastUpdateDate), KS_F(profileType), KS_F(rules),
            KS_F(proxyGroups), KS_F(addedRules), KS_F(script), KS_F(overrides), KS_F(clashProviders),
            KS_F(profileProviders), KS_F(appProxies), KS_F(proxyDialers), KS_F(exitTargets),
            KS_F(mitmModules))
  KS_NO_JSON(SetupState)
};
// Milliseconds since the epoch, rounded toward the past.
int64_t epochMillisFloor(const QDateTime& t);

struct MakeRealProfileState {
  QString profilesPath;
  int64_t profileId = 0;
  // Starts as an empty object and not as null, so code that looks up or adds keys has an object to
  // work on from the start.
  Json rawConfig = Json::object();
  PatchClashConfig realPatchConfig;
  ProfileOverrides overrides;
  // This default and the next one repeat those of NetworkProps, true and false. Change them
  // together, or a record built without settings will differ from one built with default settings.
  bool bypassPrivateRoute = true;
  bool appendSystemDns = false;
  QList<ProxyGroup> proxyGroups;
  QList<Rule> rules;
  QList<Rule> addedRules;
  QString defaultUA;
  std::optional<QString> testUrlOverride;
  // Has the type that AuthenticationProps::credentials() returns: entries of the form
  // "user:password", or an empty list when there are none.
  QStringList authentication;
  OrderedMap<QString, Json> injectedProxyProviders;
  OrderedMap<QString, Json> injectedRuleProviders;
  OrderedMap<QString, QString> exitTargets;
  // No set and an empty set are different values: the first says nothing about the names, the
  // second says that there are none.
  std::optional<OrderedSet<QString>> outboundNames;
  std::optional<QString> defaultExitTarget;
  bool safeMode = false;
  QList<MitmModuleSource> mitmModules;
  KS_RECORD(MakeRealProfileState, KS_F(profilesPath), KS_F(profileId), KS_F(rawConfig), KS_F(realPatchConfig),
            KS_F(overrides), KS_F(bypassPrivateRoute), KS_F(appendSystemDns), KS_F(proxyGroups), KS_F(rules),
            KS_F(addedRules), KS_F(defaultUA), KS_F(testUrlOverride), KS_F(authentication),
            KS_F(injectedProxyProviders), KS_F(injectedRuleProviders), KS_F(exitTargets), KS_F(outboundNames),
            KS_F(defaultExitTarget), KS_F(safeMode), KS_F(mitmModules))
  KS_NO_JSON(MakeRealProfileState)
};

// A value of a higher layer (the kit's icon) held here with the equality, hash and text that
// layer gives it.
struct OpaqueValue {
  // The operations for one concrete type, reached through plain function pointers so that this
  // header needs no knowledge of the type. Both functions get an untyped pointer and must be given
  // a value of their own type. Values that equals accepts must also hash alike. Kinds are compared
  // by address, so use one Kind object per type.
  struct Kind {
    bool (*equals)(const void*, const void*);
    size_t (*hash)(const void*);
    const char* name;
  };
  // A shared_ptr made from the concrete type remembers how to destroy it, so the value is released
  // correctly although its type is erased here.
  std::shared_ptr<const void> value;
  const Kind* kind = nullptr;
  friend bool operator==(const OpaqueValue& a, const OpaqueValue& b) {
    // The same object is equal without a call to equals, and so are two empty holders.
    if (a.value == b.value) return true;
    // The kinds must match before equals runs, since it would otherwise read one type's memory as
    // another's. Different objects without a kind cannot be compared and count as unequal.
    if (!a.value || !b.value || a.kind != b.kind || !a.kind) return false;
    return a.kind->equals(a.value.get(), b.value.get());
  }
  // Empty holders are equal to each other, so they must share one hash; the fixed constant
  // provides it. It also covers a value without a kind, for which there is no hash function to
  // call.
  size_t hashCode() const { return value && kind ? kind->hash(value.get()) : 0x2545f491u; }
  QString toString() const {
    if (!value) return QStringLiteral("null");
    return QString::fromLatin1(kind ? kind->name : "value");
  }
};

// One navigation entry. The glyph is compared as a value, the page builder as the same function.
struct NavigationItem {
  OpaqueValue glyph;
  PageLabel label = PageLabel::dashboard;
  // Compared by address. Two builders made separately from the same code make their items unequal,
  // so keep one shared pointer for an entry that should stay equal across rebuilds.
  std::shared_ptr<const void> builder;
  std::optional<QString> path;
  QList<NavigationItemMode> modes;
  friend bool operator==(const NavigationItem& a, const NavigationItem& b) {
    return a.glyph == b.glyph && a.label == b.label && a.builder == b.builder && a.path == b.path && a.modes == b.modes;
  }
  // Mixes the same five fields that operator== compares. A field added to one has to be added to
  // the other, or equal items could hash differently.
  size_t hashCode() const {
    size_t h = mixHash(glyph.hashCode(), size_t(label));
    h = mixHash(h, std::hash<const void*>{}(builder.get()));
    h = mixHash(h, valueHash(path));
    return mixHash(h, valueHash(modes));
  }
  QString toString() const {
    // A function has no readable text, so only its presence is shown.
    const QString builderText = builder ? QStringLiteral("Closure") : QStringLiteral("null");
    return QStringLiteral("NavigationItem(glyph: %1, label: %2, builder: %3, path: %4, modes: %5)")
        .arg(glyph.toString(), enumText(label), builderText, valueText(path), valueText(modes));
  }
};

// One form field: its label, its text and the check of that text (an error text or nothing),
// compared as the same function.
struct InputField {
  using Validator = std::function<std::optional<QString>(const QString&)>;
  QString label;
  QString value;
  // May be null, so test the pointer before calling through it. Fields with equal texts but
  // separately allocated validators are unequal.
  std::shared_ptr<const Validator> validator;
  friend bool operator==(const InputField& a, const InputField& b) {
    return a.label == b.label && a.value == b.value && a.validator == b.validator;
  }
  size_t hashCode() const {
    size_t h = mixHash(valueHash(label), valueHash(value));
    return mixHash(h, std::hash<const void*>{}(validator.get()));
  }
  QString toString() const {
    // All three texts go into a single arg call, which substitutes in one pass. If a user types
    // "%3" as the value it stays as typed; chained arg calls would replace it with the validator
    // text.
    return QStringLiteral("Field(label: %1, value: %2, validator: %3)")
        .arg(label, value, validator ? QStringLiteral("Closure") : QStringLiteral("null"));
  }
};

struct ProfilesState {
  QList<Profile> profiles;
  // Points to a profile by id and not by position, so reordering the list does not change which
  // profile is meant.
  std::optional<int64_t> currentProfileId;
  KS_RECORD(ProfilesState, KS_F(profiles), KS_F(currentProfileId))
  KS_NO_JSON(ProfilesState)
};

struct TrayState {
  Mode mode = Mode::rule;
  int64_t port = 0;
  bool autoLaunch = false;
  bool systemProxy = false;
  bool tunEnable = false;
  bool isStart = false;
  bool suspended = false;  // false whenever isStart is
  QList<Group> groups;
  OrderedMap<QString, QString> selectedMap;
  bool showTrayTitle = false;
  bool monochromeTrayIcon = false;
  bool safeMode = false;
  // Keyed by action, so an action has at most one hot key entry.
  OrderedMap<HotAction, HotKeyAction> hotKeys;
  KS_RECORD(TrayState, KS_F(mode), KS_F(port), KS_F(autoLaunch), KS_F(systemProxy), KS_F(tunEnable), KS_F(isStart),
            KS_F(suspended), KS_F(groups), KS_F(selectedMap), KS_F(showTrayTitle), KS_F(monochromeTrayIcon),
            KS_F(safeMode), KS_F(hotKeys))
  KS_NO_JSON(TrayState)
};

struct NavigationState {
  PageLabel pageLabel = PageLabel::dashboard;
  QList<NavigationItem> navigationItems;
  ViewMode viewMode = ViewMode::mobile;
  std::optional<QString> locale;
  // A position in navigationItems, so it has to be worked out again with indexOf when the items or
  // the page change. A value of 0 can also mean that the page was not found.
  int64_t currentIndex = 0;
  KS_RECORD(NavigationState, KS_F(pageLabel), KS_F(navigationItems), KS_F(viewMode), KS_F(locale),
            KS_F(currentIndex))
  KS_NO_JSON(NavigationState)
  // The position of the last item labelled `page`, 0 when none.
  static int64_t indexOf(const QList<NavigationItem>& items, PageLabel page);
};

struct NavigationItemsState {
  QList<NavigationItem> value;
  KS_RECORD(NavigationItemsState, KS_F(value))
  KS_NO_JSON(NavigationItemsState)
  // The items whose modes hold the current mode: desktop when wider than 600, else mobile.
  static QList<NavigationItem> forWidth(const QList<NavigationItem>& all, double width);
};

struct MoreToolsSelectorState {
  QList<NavigationItem> navigationItems;
  KS_RECORD(MoreToolsSelectorState, KS_F(navigationItems))
  KS_NO_JSON(MoreToolsSelectorState)
  static QList<NavigationItem> select(const QList<NavigationItem>& all, ViewMode mode);
};

struct ProxiesListState {
  QList<Group> groups;
  OrderedSet<QString> currentUnfoldSet;
  ProxyCardType proxyCardType = ProxyCardType::standard;
  KS_RECORD(ProxiesListState, KS_F(groups), KS_F(currentUnfoldSet), KS_F(proxyCardType))
  KS_NO_JSON(ProxiesListState)
};

struct ProxiesTabState {
  QList<Group> groups;
  std::optional<QString> currentGroupName;
  ProxyCardType proxyCardType = ProxyCardType::standard;
  KS_RECORD(ProxiesTabState, KS_F(groups), KS_F(currentGroupName), KS_F(proxyCardType))
  KS_NO_JSON(ProxiesTabState)
};

// Carries only the group names, in group order, and the current name. A change inside a group that
// keeps its name leaves this record the same, while renaming or reordering groups changes it.
struct ProxiesTabControllerState {
  QStringList groupNames;
  std::optional<QString> currentGroupName;
  KS_RECORD(ProxiesTabControllerState, KS_F(groupNames), KS_F(currentGroupName))
  KS_NO_JSON(ProxiesTabControllerState)
  static ProxiesTabControllerState of(const ProxiesTabState& s);
};

struct SystemProxySelectorState {
  bool systemProxy = false;
  QStringList bypassDomain;
  // Stands for two settings at once: no value means PAC mode is off, and a value is the script to
  // use, even if its text is empty.
  std::optional<QString> pacScript;
  KS_RECORD(SystemProxySelectorState, KS_F(systemProxy), KS_F(bypassDomain), KS_F(pacScript))
  KS_NO_JSON(SystemProxySelectorState)
  static SystemProxySelectorState of(const NetworkProps& n);
};

struct ProxyState {
  bool isStart = false;
  bool systemProxy = false;
  QStringList bassDomain;
  int64_t port = 0;
  std::optional<QString> pacScript;
  KS_RECORD(ProxyState, KS_F(isStart), KS_F(systemProxy), KS_F(bassDomain), KS_F(port), KS_F(pacScript))
  KS_NO_JSON(ProxyState)
};

struct ThemeColorsSelectorState {
  std::optional<int64_t> primaryColor;
  QList<int64_t> primaryColors;
  ColorStyle colorStyle = ColorStyle::vivid;
  // Worked out by of() from the three fields above. A record filled by hand keeps false unless the
  // flag is set too, and changing a colour later does not update it.
  bool isDefault = false;
  KS_RECORD(ThemeColorsSelectorState, KS_F(primaryColor), KS_F(primaryColors), KS_F(colorStyle), KS_F(isDefault))
  KS_NO_JSON(ThemeColorsSelectorState)
  static ThemeColorsSelectorState of(const ThemeProps& t);
};

struct DashboardState {
  // Starts empty, unlike AppSettingProps::dashboardWidgets, which starts with the platform's
  // default cards.
  QList<DashboardWidget> dashboardWidgets;
  KS_RECORD(DashboardState, KS_F(dashboardWidgets))
  KS_NO_JSON(DashboardState)
};

// A row of the IP-quality table; the time compares by instant and by its UTC flag.
struct IpQualityRecord {
  QString ip;
  IpQuality quality;
  QDateTime checkedAt;
  KS_RECORD(IpQualityRecord, KS_F(ip), KS_F(quality), KS_F(checkedAt))
  KS_NO_JSON(IpQualityRecord)
};

// The argument of the captured-body family: the exchange id, then the named fields.
struct MitmBodyKey {
  // One leading field is positional, so id has to stay first in the KS_RECORD list.
  static constexpr int ksPositional = 1;
  int64_t id = 0;
  QString contentType;
  bool response = false;
  KS_RECORD(MitmBodyKey, KS_F(id), KS_F(contentType), KS_F(response))
};

}  // namespace ks
