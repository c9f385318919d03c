/*
 * Checks the value behaviour of the in-memory state records: when two are equal, whether equal
 * ones share a hash, what their text form looks like, and which view state is selected from larger
 * data. The recurring rule is that maps and sets compare without regard to insertion order, lists
 * compare in order, and functions and shared stores compare by identity. Hash codes are checked
 * mostly beside an equality, since equal records must hash alike, while unequal ones are normally
 * free to collide. The last tests cover the refusal to convert these records to JSON and the
 * comparison of JSON values held inside them.
 */
#include "verdane/models/app/app_config.h"
#include "verdane/models/app/app_state.h"
#include "platform/state/container.h"
#include <gtest/gtest.h>

using namespace ks;

TEST(AppStateRecords, EqualityFollowsSharedLogsAndLists) {
  const AppState a = AppState::initial(Brightness::dark, 10);
  // The copy shares the log's entry store and the buffers with the original, which is why it is
  // equal. A second call to initial with the same arguments builds its own and is not equal, even
  // though both are empty.
  AppState b = a;  // same log and lists
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  const AppState fresh = AppState::initial(Brightness::dark, 10);  // another entry store and other buffers
  EXPECT_NE(a, fresh);
  EXPECT_EQ(a.requests.limit(), 2000);
  EXPECT_EQ(a.logs.limit(), 5000);
  EXPECT_EQ(a.traffics.limit(), 30);
  EXPECT_EQ(a.coreStatus, CoreStatus::connecting);
  // append returns the new log, which must be assigned back. Only b changes; a keeps its old log,
  // so the two now differ.
  b.logs = b.logs.append(std::make_shared<const Log>(Log::app("x")));
  EXPECT_NE(a, b);
}

TEST(AppStateRecords, SetupAndBuildInputs) {
  // The same entries are inserted in opposite orders. Equality must ignore that order, and the
  // hash must too, or equal states would land in different hash buckets.
  SetupState s1, s2;
  s1.exitTargets.insert("a", "1");
  s1.exitTargets.insert("b", "2");
  s2.exitTargets.insert("b", "2");
  s2.exitTargets.insert("a", "1");
  s1.proxyDialers.insert(1, "d1");
  s1.proxyDialers.insert(2, "d2");
  s2.proxyDialers.insert(2, "d2");
  s2.proxyDialers.insert(1, "d1");
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1.hashCode(), s2.hashCode());
  EXPECT_FALSE(SetupState{}.profileId.has_value());
  EXPECT_EQ(SetupState{}.profileType, ProfileType::file);
  // A time before the epoch keeps its sign and its milliseconds.
  EXPECT_EQ(epochMillisFloor(QDateTime::fromMSecsSinceEpoch(-1500)), -1500);

  MakeRealProfileState m1, m2, m3;
  m1.outboundNames = OrderedSet<QString>{"x", "y"};
  m2.outboundNames = OrderedSet<QString>{"y", "x"};
  m3.outboundNames = OrderedSet<QString>{};
  EXPECT_EQ(m1, m2);
  EXPECT_NE(m3, MakeRealProfileState{});  // empty set is not absent
  MigrationData d;
  // An empty JSON object is a value in its own right and differs from a configMap that was never
  // set.
  d.configMap = Json::object();
  EXPECT_NE(d, MigrationData{});
  EXPECT_TRUE(d.toString().contains("mitmModules: []"));
  // The group builder's input holds the core's listing as its record, which prints as itself.
  ComputeGroupsState g1, g2;
  // The two listings differ only in the key order of "proxies". They are equal, yet the text form
  // follows the order in which the keys were read, so g1 prints "a" before "G".
  g1.proxiesData = ProxiesData::fromJson(Json::parse(R"({"proxies": {"a": {"type": "Http"}, "G": {"type": "Selector"}}, "all": ["G"]})"));
  g2.proxiesData = ProxiesData::fromJson(Json::parse(R"({"proxies": {"G": {"type": "Selector"}, "a": {"type": "Http"}}, "all": ["G"]})"));
  EXPECT_EQ(g1, g2);
  EXPECT_EQ(g1.hashCode(), g2.hashCode());
  EXPECT_TRUE(g1.toString().startsWith(
      R"(ComputeGroupsState(proxiesData: ProxiesData(proxies: {a: {type: Http}, G: {type: Selector}}, all: [G]), )"))
      << g1.toString().toStdString();
  auto p = ClashProvider::create(3, "r");
  EXPECT_EQ(p.behavior, RuleProviderBehavior::classical);
  EXPECT_FALSE(p.order.has_value());
}

TEST(AppStateRecords, ViewSelections) {
  // An icon that compares by what it holds, as the kit's glyphs do.
  static constexpr OpaqueValue::Kind kIcon{
      [](const void* a, const void* b) { return *static_cast<const int*>(a) == *static_cast<const int*>(b); },
      [](const void* v) { return size_t(*static_cast<const int*>(v)); }, "Icon"};
  const OpaqueValue glyph{std::make_shared<int>(1), &kIcon};
  auto page = std::make_shared<int>(2);
  using M = NavigationItemMode;
  QList<NavigationItem> all{{glyph, PageLabel::dashboard, page, {}, {M::mobile, M::desktop}},
                            {glyph, PageLabel::logs, page, {}, {M::desktop, M::more}},
                            {glyph, PageLabel::dns, page, {}, {M::moreFull}}};
  // A width of 600 still counts as mobile and 601 as desktop. Dashboard and logs carry the desktop
  // mode, which gives 2; only dashboard carries mobile, which gives 1.
  EXPECT_EQ(NavigationItemsState::forWidth(all, 601).size(), 2);
  EXPECT_EQ(NavigationItemsState::forWidth(all, 600).size(), 1);
  EXPECT_EQ(MoreToolsSelectorState::select(all, ViewMode::desktop).size(), 1);
  // On mobile both the item marked more and the one marked moreFull are listed, while desktop
  // lists a single item.
  EXPECT_EQ(MoreToolsSelectorState::select(all, ViewMode::mobile).size(), 2);
  EXPECT_EQ(NavigationState::indexOf(all, PageLabel::logs), 1);
  // A label that is not in the list gives index 0, not -1, so the result can be used as an index
  // but does not tell whether the label was found.
  EXPECT_EQ(NavigationState::indexOf(all, PageLabel::plans), 0);
  NavigationItem other = all[0];
  // The new pointer holds the same number 2 as the old one, so only identity can make the items
  // differ.
  other.builder = std::make_shared<int>(2);
  EXPECT_NE(other, all[0]);  // another builder function
  // The glyph counts by value and the path as a field; the text form lists every field in order.
  struct Case {
    const char* what;
    std::function<void(NavigationItem&)> change;
    bool equal;
  };
  const QList<Case> cases{
      {"an equal glyph of its own", [](NavigationItem& n) { n.glyph = {std::make_shared<int>(1), &kIcon}; }, true},
      {"a route", [](NavigationItem& n) { n.path = QStringLiteral("/dashboard"); }, false},
      {"another glyph", [](NavigationItem& n) { n.glyph = {std::make_shared<int>(3), &kIcon}; }, false},
      {"no glyph", [](NavigationItem& n) { n.glyph = {}; }, false},
      {"another mode", [](NavigationItem& n) { n.modes = {M::mobile}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of the first item, so exactly one field differs at a
    // time.
    NavigationItem changed = all[0];
    c.change(changed);
    EXPECT_EQ(changed == all[0], c.equal);
    // The hash is compared only for equal items, because two unequal items may share one.
    if (c.equal) {
      EXPECT_EQ(changed.hashCode(), all[0].hashCode());
    }
  }
  EXPECT_EQ(all[1].toString().toStdString(),
            "NavigationItem(glyph: Icon, label: PageLabel.logs, builder: Closure, path: null, modes: "
            "[NavigationItemMode.desktop, NavigationItemMode.more])");

  // A form field's check compares as the same function, not as a function that acts alike.
  const auto check = std::make_shared<const InputField::Validator>([](const QString&) { return std::optional<QString>(); });
  const InputField field{"Port", "7890", check};
  struct FieldCase { const char* what; InputField other; bool equal; };
  // The "a check alike" row copies the function into a new shared object. It behaves the same but
  // sits at another address, so the fields are unequal; the first row passes the same pointer and
  // is equal.
  const FieldCase fieldCases[] = {
      {"the same parts", InputField{"Port", "7890", check}, true},
      {"another value", InputField{"Port", "7891", check}, false},
      {"another label", InputField{"Host", "7890", check}, false},
      {"a check alike", InputField{"Port", "7890", std::make_shared<const InputField::Validator>(*check)}, false},
      {"no check", InputField{"Port", "7890", nullptr}, false},
  };
  for (const auto& c : fieldCases) {
    EXPECT_EQ(c.other == field, c.equal) << c.what;
    if (c.equal) {
      EXPECT_EQ(c.other.hashCode(), field.hashCode()) << c.what;
    }
  }
  EXPECT_EQ(field.toString().toStdString(), "Field(label: Port, value: 7890, validator: Closure)");

  ProxiesListState l1{{}, OrderedSet<QString>{"a", "b"}, ProxyCardType::standard};
  ProxiesListState l2{{}, OrderedSet<QString>{"b", "a"}, ProxyCardType::standard};
  EXPECT_EQ(l1, l2);
  Group ga{GroupType::Selector, {}, {}, {}, {}, {}, "A"}, gb{GroupType::Selector, {}, {}, {}, {}, {}, "B"};
  // The same groups in another order are a different tab state, because the order of the tabs is
  // visible. The proxy names above are a set, so there the order did not count.
  EXPECT_NE((ProxiesTabState{{ga, gb}, {}, {}}), (ProxiesTabState{{gb, ga}, {}, {}}));
  EXPECT_EQ(ProxiesTabControllerState::of({{ga, gb}, QString("B"), {}}).groupNames, (QStringList{"A", "B"}));

  TrayState t1, t2;
  HotKeyAction h1{HotAction::tun, 1, {}}, h2{HotAction::exit, 2, {}};
  t1.hotKeys.insert(HotAction::tun, h1);
  t1.hotKeys.insert(HotAction::exit, h2);
  t2.hotKeys.insert(HotAction::exit, h2);
  t2.hotKeys.insert(HotAction::tun, h1);
  EXPECT_EQ(t1, t2);

  ThemeProps theme;
  EXPECT_TRUE(ThemeColorsSelectorState::of(theme).isDefault);
  // Only the order of the colours changes here, and that is enough for the palette to stop
  // counting as the default one.
  std::reverse(theme.primaryColors.begin(), theme.primaryColors.end());
  EXPECT_FALSE(ThemeColorsSelectorState::of(theme).isDefault);
  NetworkProps net;
  // The script is passed on only while pacMode is on. With it off the selection leaves the script
  // empty, although NetworkProps still holds one.
  EXPECT_FALSE(SystemProxySelectorState::of(net).pacScript.has_value());
  net.pacMode = true;
  EXPECT_EQ(SystemProxySelectorState::of(net).pacScript, net.pacScript);
  EXPECT_TRUE(SelectedProxyState{}.toString().startsWith("SelectedProxyState(proxyName: "));
}

TEST(AppStateRecords, SelectValueAndKeys) {
  // The lists are built in two ways but hold the same strings, and the wrapper compares what it
  // holds.
  sc::SelectValue<QStringList> a{{"x", "y"}}, b{QStringList{"x"} << "y"};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  sc::SelectValue<OrderedSet<QString>> set{};
  sc::SelectValue<QStringList> list{};
  sc::SelectValue<QList<Group>> groups{};
  // All three are empty, so only the type argument can tell them apart: a set is not equal to a
  // list, nor a list of strings to a list of groups.
  EXPECT_FALSE(set == list);
  EXPECT_FALSE(list == groups);

  // The text form names the type argument, never a compiler's mangled name.
  const std::pair<QString, QString> texts[] = {
      {a.toString(), "SelectValue<List<String>>(value: [x, y])"},
      {set.toString(), "SelectValue<Set<String>>(value: {})"},
      {groups.toString(), "SelectValue<List<Group>>(value: [])"},
      {sc::SelectValue<OrderedMap<QString, int64_t>>{{{"a", 1}}}.toString(), "SelectValue<Map<String, int>>(value: {a: 1})"},
      {sc::SelectValue<std::optional<Mode>>{Mode::global}.toString(), "SelectValue<Mode?>(value: Mode.global)"},
      {sc::SelectValue<bool>{true}.toString(), "SelectValue<bool>(value: true)"},
  };
  for (const auto& [got, want] : texts) EXPECT_EQ(got, want);

  IpQuality q{"1.1.1.1", IpQualitySource::addressEcho, IpType::hosting, {}, {}, false, false, false, false};
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
  // Both times name the same instant, but one is in UTC and the other in local time. QDateTime's
  // own comparison would call them equal, so the record must take the time specification into
  // account as well.
  EXPECT_NE((IpQualityRecord{"1.1.1.1", q, utc}), (IpQualityRecord{"1.1.1.1", q, utc.toLocalTime()}));
  EXPECT_EQ((IpQualityRecord{"1.1.1.1", q, utc}), (IpQualityRecord{"1.1.1.1", q, utc}));
  EXPECT_EQ((IpQualityRecord{"1.1.1.1", q, utc}).hashCode(), (IpQualityRecord{"1.1.1.1", q, utc}).hashCode());
  // Unset fields print as null, and the trailing Z marks a UTC time.
  EXPECT_EQ((IpQualityRecord{"1.1.1.1", q, utc}).toString(),
            QStringLiteral("IpQualityRecord(ip: 1.1.1.1, quality: IpQuality(ip: 1.1.1.1, source: IpQualitySource.addressEcho, "
                           "type: IpType.hosting, organization: null, asn: null, isProxy: false, isVpn: false, isTor: false, "
                           "isAbuser: false), checkedAt: 1970-01-01 00:00:01.000Z)"));

  // The first part of the key prints without a name and the other two with one. All three count
  // for equality, so a request body and a response body under the same number stay apart.
  EXPECT_EQ(sc::argumentText(MitmBodyKey{5, "text/html", true}), QStringLiteral("(5, contentType: text/html, response: true)"));
  EXPECT_NE((MitmBodyKey{5, "text/html", true}), (MitmBodyKey{5, "text/html", false}));
  EXPECT_NE((MitmBodyKey{5, "text/html", true}), (MitmBodyKey{5, "text/plain", true}));
}

TEST(ValueSemantics, CollectionsAndNumbers) {
  Config a, b;
  // Hot keys form a list in Config, so their order counts. In TrayState above they are a map,
  // where it does not.
  a.hotKeyActions = {{HotAction::tun, 1, {}}, {HotAction::exit, 2, {}}};
  b.hotKeyActions = {{HotAction::exit, 2, {}}, {HotAction::tun, 1, {}}};
  EXPECT_NE(a, b);
  Profile p1 = Profile::normal(1, "p"), p2 = p1;
  p1.selectedMap.insert("g1", "a");
  p1.selectedMap.insert("g2", "b");
  p2.selectedMap.insert("g2", "b");
  p2.selectedMap.insert("g1", "a");
  p1.unfoldSet = OrderedSet<QString>{"x", "y"};
  p2.unfoldSet = OrderedSet<QString>{"y", "x"};
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(p1.hashCode(), p2.hashCode());
  EXPECT_TRUE(p1.toString().contains("lastUpdateDate: null"));
  // An empty key hides nothing; a set one is masked.
  EXPECT_TRUE(p1.toString().contains("ageSecretKey: ,"));
  EXPECT_TRUE(with(p1, &Profile::ageSecretKey, QStringLiteral("AGE-SECRET-KEY-1")).toString().contains("ageSecretKey: ***"));

  AppSettingProps s1, s2;
  // A table with no columns is still an entry, so the record differs from one without that table.
  // The hash is expected to notice the entry too.
  s2.tableColumnWidths.insert("t", OrderedMap<QString, double>{});
  EXPECT_NE(s1, s2);
  EXPECT_NE(s1.hashCode(), s2.hashCode());

  // 0.0 and -0.0 are equal as doubles but have different bits, so hashing the raw bits would give
  // equal windows different hashes. The text form still keeps the sign.
  WindowProps w1{0.0, -0.0, {}, {}, {}}, w2{0.0, 0.0, {}, {}, {}};
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(w1.hashCode(), w2.hashCode());
  EXPECT_EQ(w1.toString(), QStringLiteral("WindowProps(width: 0.0, height: -0.0, top: null, left: null, scale: null)"));
  // One unusable side discards both: a width of 1024 with a height of 0 gives 800 by 600, not 1024
  // by 600.
  EXPECT_EQ((WindowProps{1024.0, 0.0}).size(), (WindowSize{800, 600}));
  EXPECT_EQ((WindowProps{1024.0, 700.0}).size(), (WindowSize{1024, 700}));
}

// The app state records live only in memory: writing or reading one as JSON is refused.
template <class T>
void expectNoJson() {
  // The helper is run for many types, so the type name in the trace shows which one failed. The
  // name depends on the compiler and is used only for messages.
  SCOPED_TRACE(typeid(T).name());
  // Even a default record and an empty object are refused, so the error comes from the type and
  // not from bad content. T must be default constructible.
  EXPECT_THROW(toJson(T{}), StateError);
  EXPECT_THROW(fromJson<T>(Json::object()), StateError);
}

TEST(AppStateRecords, NoneHasAJsonForm) {
  expectNoJson<AppState>();
  expectNoJson<SetupState>();
  expectNoJson<MakeRealProfileState>();
  expectNoJson<MigrationData>();
  expectNoJson<ProfilesState>();
  expectNoJson<TrayState>();
  expectNoJson<NavigationState>();
  expectNoJson<NavigationItemsState>();
  expectNoJson<MoreToolsSelectorState>();
  expectNoJson<ProxiesListState>();
  expectNoJson<ProxiesTabState>();
  expectNoJson<ProxiesTabControllerState>();
  expectNoJson<SystemProxySelectorState>();
  expectNoJson<ProxyState>();
  expectNoJson<ThemeColorsSelectorState>();
  expectNoJson<DashboardState>();
}

// JSON maps inside the records count by their entries, at every depth; lists keep their order.
TEST(AppStateRecords, JsonMapsCompareRegardlessOfOrder) {
  // ba reverses the keys at the top level and inside "b", so equality has to ignore key order at
  // both depths. swappedList changes only [1, 2] to [2, 1], which must count.
  const Json ab = Json::parse(R"({"a": 1, "b": {"x": [1, 2], "y": null}})");
  const Json ba = Json::parse(R"({"b": {"y": null, "x": [1, 2]}, "a": 1})");
  const Json swappedList = Json::parse(R"({"a": 1, "b": {"x": [2, 1], "y": null}})");
  const Json otherValue = Json::parse(R"({"a": 2, "b": {"x": [1, 2], "y": null}})");
  struct Case {
    const char* what;
    Json other;
    bool equal;
  };
  const QList<Case> cases{{"keys in another order", ba, true},
                          {"a list in another order", swappedList, false},
                          {"another value", otherValue, false},
                          {"a key fewer", Json::parse(R"({"a": 1})"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each document is placed directly in rawConfig and also inside a map of providers. The rule
    // providers get ab on both sides, so they never cause a difference.
    MakeRealProfileState m1, m2;
    m1.rawConfig = ab;
    m2.rawConfig = c.other;
    m1.injectedProxyProviders.insert("p", ab);
    m2.injectedProxyProviders.insert("p", c.other);
    m1.injectedRuleProviders.insert("r", ab);
    m2.injectedRuleProviders.insert("r", ab);
    EXPECT_EQ(m1 == m2, c.equal);
    MigrationData d1, d2;
    d1.configMap = ab;
    d2.configMap = c.other;
    EXPECT_EQ(d1 == d2, c.equal);
    // Equal records must hash alike despite the different key order, so the hash cannot depend on
    // the order in which the entries are visited.
    if (c.equal) {
      EXPECT_EQ(m1.hashCode(), m2.hashCode());
      EXPECT_EQ(d1.hashCode(), d2.hashCode());
    }
  }
}
