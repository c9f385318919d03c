/*
 * Checks how the core's proxy data becomes a list of groups, how members are sorted by name or
 * delay, how a proxy's delay state is resolved through nested picks, and how logs become export
 * text. Group cases feed JSON through ProxiesData into buildGroups; sort cases build Group values
 * by hand with groupOf and pass delays keyed by test URL. Results are flattened to "name:members"
 * strings, so one comparison covers both membership and order. The task variants run the same work
 * through a future or a coroutine, where errors and results arrive later than the call.
 */
#include "verdane/database/build/group_build.h"
#include "verdane/database/build/log_export.h"
#include "verdane/database/build/proxy_sort.h"
#include "platform/base/redact.h"
#include "platform/runtime/runtime.h"
#include <gtest/gtest.h>

namespace ks::build {
namespace {

Json J(const char* text) { return Json::parse(text); }

QStringList namesOf(const QList<Proxy>& proxies) {
  QStringList out;
  for (const auto& p : proxies) out << p.name;
  return out;
}

// A group without members still gives "G2:", which tells it apart from a group that is not listed.
QStringList groupNames(const QList<Group>& groups) {
  QStringList out;
  for (const auto& g : groups) out << g.name + ":" + namesOf(g.all).join(",");
  return out;
}

// The proxies of the core's list used by the group cases.
const char* kProxies = R"({
  "A": {"name": "A", "type": "Shadowsocks"},
  "B": {"name": "B", "type": "Vmess"},
  "DIRECT": {"name": "DIRECT", "type": "Direct"},
  "G1": {"name": "G1", "type": "Selector", "all": ["A", "Gone", "B"], "now": "A"},
  "G2": {"name": "G2", "type": "URLTest", "now": "B"},
  "G3": {"name": "G3", "type": "Fallback", "all": "A,B"},
  "Odd": [1, 2]
})";

// With emptyProxies the core's map is empty while its "all" list still names groups. Otherwise
// kProxies is used, where G1 lists A, Gone and B; Gone has no entry, hence the expected "G1:A,B".
struct GroupCase {
  const char* what;
  const char* all;  // the core's "all" list
  bool emptyProxies;
  QStringList expected;  // "name:members"
};

// googletest finds this overload by the argument's namespace, so it must stay beside GroupCase;
// failures then name the case instead of dumping its bytes.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class BuildGroupsCases : public ::testing::TestWithParam<GroupCase> {};

TEST_P(BuildGroupsCases, ListsSelectorLikeEntriesInCoreOrder) {
  const auto& c = GetParam();
  ComputeGroupsState state;
  // Two lists called "all" are in play: the outer one picks the groups and sets their order, the
  // one inside an entry names that group's members.
  state.proxiesData =
      ProxiesData::fromJson(Json{{"proxies", c.emptyProxies ? Json::object() : J(kProxies)}, {"all", J(c.all)}});
  EXPECT_EQ(groupNames(buildGroups(state)), c.expected) << c.what;
}

// The last case asks for G3, G1, G2 and must get that order back, not the order of the entries in
// kProxies. G3 stays listed although its "all" is the text "A,B", which is not split into members.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildGroupsCases,
    ::testing::Values(
        GroupCase{"no entries, names listed", R"(["G1", "G2"])", true, {}},
        GroupCase{"name without an entry is skipped", R"(["Nowhere", "G1"])", false, {"G1:A,B"}},
        GroupCase{"missing member dropped", R"(["G1"])", false, {"G1:A,B"}},
        GroupCase{"group without all gets no members", R"(["G2"])", false, {"G2:"}},
        GroupCase{"non-list all gets no members", R"(["G3"])", false, {"G3:"}},
        GroupCase{"proxy protocols and non-map entries are not listed", R"(["A", "DIRECT", "Odd", "G2"])", false,
                  {"G2:"}},
        GroupCase{"order of all is kept", R"(["G3", "G1", "G2"])", false, {"G3:", "G1:A,B", "G2:"}}));

TEST(BuildGroups, ReadsGroupFieldsAndMemberRecords) {
  ComputeGroupsState state;
  state.proxiesData = ProxiesData::fromJson(J(R"({"all": ["G"], "proxies": {
    "P": {"name": "P", "type": "Trojan", "now": "", "provider-name": "sub"},
    "G": {"name": "G", "type": "LoadBalance", "all": ["P"], "hidden": true, "testUrl": "http://t/", "now": "P"}}})"));
  const QList<Group> groups = buildGroups(state);
  // ASSERT, because groups[0] is read right below and an empty list would crash the program
  // instead of failing one test.
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].type, GroupType::LoadBalance);
  // The entry has no icon, which must read as an empty text and not as an error.
  EXPECT_EQ(groups[0].icon, QString());
  EXPECT_EQ(groups[0].hidden, std::optional<bool>(true));
  EXPECT_EQ(groups[0].testUrl, std::optional<QString>("http://t/"));
  ASSERT_EQ(groups[0].all.size(), 1);
  EXPECT_EQ(groups[0].all[0].type, "Trojan");
  EXPECT_EQ(groups[0].all[0].providerName, std::optional<QString>("sub"));
}

TEST(BuildGroups, GroupWithoutTextNameFailsTheTask) {
  ComputeGroupsState state;
  state.proxiesData = ProxiesData::fromJson(J(R"({"all": ["G"], "proxies": {"G": {"name": 7, "type": "Selector", "all": []}}})"));
  // Starting the task does not throw. The FormatError raised for the numeric name is kept in the
  // future and thrown again by waitForFinished, so a caller has to wait for the future to learn of
  // it.
  QFuture<QList<Group>> f = toGroupsTask(state);
  EXPECT_THROW(f.waitForFinished(), FormatError);
}

TEST(BuildGroups, TaskSortsInTheWorker) {
  ComputeGroupsState state;
  state.proxiesData = ProxiesData::fromJson(J(R"({"all": ["G"], "proxies": {"x": {"name": "x", "type": "Http"},
    "b": {"name": "b", "type": "Http"}, "G": {"name": "G", "type": "Selector", "all": ["x", "b"]}}})"));
  // The sort type travels in the state, so the list is already ordered when the future delivers
  // it: the core's x, b becomes b, x.
  state.sortType = ProxiesSortType::name;
  EXPECT_EQ(groupNames(toGroupsTask(state).result()), QStringList{"G:b,x"});
}

// ---- sorting ----

Group groupOf(const QString& name, const QStringList& members, std::optional<QString> testUrl = std::nullopt,
              GroupType type = GroupType::Selector, std::optional<QString> now = std::nullopt) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = name;
  g.type = type;
  g.testUrl = std::move(testUrl);
  g.now = std::move(now);
  // A member gets the type "Http" even when it names another group, as "Inner" does below. Nested
  // groups must therefore be recognised by looking the name up in the list of groups.
  for (const auto& m : members) g.all.append(Proxy{m, "Http", std::nullopt, std::nullopt});
  return g;
}

const QString kDefaultUrl = "http://default/";

TEST(ComputeSort, NoneKeepsCoreOrderAndNameUsesCodeUnits) {
  const QList<Group> groups = {groupOf("G", {"Zulu", "alpha", "Alpha"}), groupOf("H", {"b", "a"})};
  // Code units put upper case before lower case, so by name the members read Alpha, Zulu, alpha,
  // with no locale involved.
  EXPECT_EQ(groupNames(computeSort(kDefaultUrl, {}, groups, {}, ProxiesSortType::none)),
            (QStringList{"G:Zulu,alpha,Alpha", "H:b,a"}));
  EXPECT_EQ(groupNames(computeSort(kDefaultUrl, {}, groups, {}, ProxiesSortType::name)),
            (QStringList{"G:Alpha,Zulu,alpha", "H:a,b"}));
}

TEST(ComputeSort, DelayBands) {
  DelayMap delays;
  delays.insert(kDefaultUrl, {{"d120", 120}, {"d0", 0}, {"dm1", -1}, {"d80", 80}, {"dm2", -2}, {"dm5", -5},
                              {"none", std::nullopt}});
  // Expected order: positive delays rising (80, 120), then 0 together with the untested member,
  // which has no entry at all, then the negative ones as -1, -5, -2. The list holds dm2 before
  // dm5, so the negatives do not simply keep their order.
  const QList<Group> groups = {groupOf("G", {"d120", "d0", "dm1", "untested", "d80", "dm2", "dm5"})};
  EXPECT_EQ(groupNames(computeSort(kDefaultUrl, delays, groups, {}, ProxiesSortType::delay)),
            QStringList{"G:d80,d120,d0,untested,dm1,dm5,dm2"});
}

// An absent URL means the default one. innerUrl takes effect where the member group is measured,
// outerUrl where the sorted group is.
struct NestedCase {
  const char* what;
  std::optional<QString> innerUrl;  // the inner selector's own test URL
  std::optional<QString> outerUrl;  // the sorted group's test URL
  QStringList expected;
};

void PrintTo(const NestedCase& c, std::ostream* os) { *os << c.what; }

class NestedDelayCases : public ::testing::TestWithParam<NestedCase> {};

// A member that is a selector sorts by the delay of its pick, under the selector's own URL.
TEST_P(NestedDelayCases, MemberGroupSortsByItsPick) {
  const auto& c = GetParam();
  DelayMap delays;
  // The same names have other delays under each URL, so the resulting order reveals which URL was
  // used.
  delays.insert(kDefaultUrl, {{"p", 50}, {"q", 70}, {"fast", 10}});
  delays.insert("http://inner/", {{"p", 200}});
  delays.insert("http://outer/", {{"q", 90}, {"p", 95}});
  const QList<Group> groups = {groupOf("Outer", {"q", "Inner"}, c.outerUrl), groupOf("Inner", {"p", "fast"}, c.innerUrl)};
  OrderedMap<QString, QString> selected{{"Inner", "p"}};
  const QList<Group> sorted = computeSort(kDefaultUrl, delays, groups, selected, ProxiesSortType::delay);
  EXPECT_EQ(namesOf(sorted[0].all), c.expected) << c.what;
}

// The member q competes with Inner, whose pick is p. Default URL: 50 against 70, Inner first.
// Inner URL: 200 against 70, q first. Outer URL: 95 against 90, q first. A URL of blanks counts as
// absent and gives the first result again.
INSTANTIATE_TEST_SUITE_P(Table, NestedDelayCases,
                         ::testing::Values(NestedCase{"default URL: p is 50", std::nullopt, std::nullopt, {"Inner", "q"}},
                                           NestedCase{"inner URL: p is 200", "http://inner/", std::nullopt, {"q", "Inner"}},
                                           NestedCase{"outer URL: p 95 after q 90", std::nullopt, "http://outer/",
                                                      {"q", "Inner"}},
                                           NestedCase{"blank outer URL is the default", std::nullopt, "  ",
                                                      {"Inner", "q"}}));

TEST(ComputeSort, PickLoopEnds) {
  // A picks B and B picks A: resolution stops instead of recursing for ever.
  const QList<Group> groups = {groupOf("A", {"B", "x"}), groupOf("B", {"A", "x"}), groupOf("S", {"A", "x"})};
  OrderedMap<QString, QString> selected{{"A", "B"}, {"B", "A"}};
  DelayMap delays;
  delays.insert(kDefaultUrl, {{"x", 5}});
  // A leads to B and back to A, so it reaches no proxy with a delay; x with its 5 must come before
  // it.
  const QList<Group> sorted = computeSort(kDefaultUrl, delays, groups, selected, ProxiesSortType::delay);
  EXPECT_EQ(namesOf(sorted[2].all), (QStringList{"x", "A"}));
  // The same loop through the other entry point, which has to return as well.
  const SelectedProxyState s = computeRealSelectedProxyState("A", groups, selected);
  EXPECT_TRUE(s.group);
}

TEST(ProxyDelayState, OverrideAndUrlTestGroups) {
  // url-test groups show their own current proxy; the override URL wins over every other.
  const QList<Group> groups = {groupOf("Auto", {"p", "q"}, "http://auto/", GroupType::URLTest, "q")};
  DelayMap delays;
  delays.insert("http://auto/", {{"q", 33}});
  delays.insert("http://over/", {{"q", 44}});
  // The selection says p, but the group's own current proxy is q. Since p has no delay in the map,
  // 33 can only have come from q under the group's URL.
  EXPECT_EQ(computeProxyDelayState(delays, groups, "Auto", {{"Auto", "p"}}, kDefaultUrl).delay, 33);
  // The override beats the group's own URL, hence 44 instead of 33.
  EXPECT_EQ(computeProxyDelayState(delays, groups, "Auto", {}, kDefaultUrl, QString("http://over/")).delay, 44);
  const DelayState plain = computeProxyDelayState(delays, groups, "unknown", {}, kDefaultUrl);
  EXPECT_EQ(plain.delay, 0);
  EXPECT_TRUE(plain.group);  // any non-empty name resolves as "group" (real proxy reached)
}

// ---- log export ----

// The export text, encoded in a worker and handed back to this thread's test loop.
QString encodedInWorker(QList<LogPtr> logs) {
  rt::TestLoop loop;
  QString out;
  // The lambda captures nothing and takes the logs by value: a coroutine copies its parameters
  // into its frame, while captures would live in the lambda object.
  auto run = [](QList<LogPtr> lines, QString* text) -> QCoro::Task<void> { *text = co_await encodeLogsTask(lines); };
  rt::spawn(run(std::move(logs), &out), QStringLiteral("encode"));
  // out is filled after the co_await resumes, so it may be read only once the worker has finished
  // and the loop has run its continuation. Returning sooner would give an empty text and leave the
  // task a pointer to a dead local.
  loop.checkpoint();
  loop.waitForWorkers();
  loop.runUntilIdle();
  return out;
}

TEST(EncodeLogs, LinesAndEmptyList) {
  EXPECT_EQ(encodedInWorker({}), QString());
  const QList<LogPtr> logs = {std::make_shared<const Log>(Log{LogLevel::warning, "dial failed", "2026-01-02 03:04:05"}),
                              std::make_shared<const Log>(Log{LogLevel::info, "ok", "t"})};
  // The newline stands between the lines; none follows the last one.
  EXPECT_EQ(encodedInWorker(logs),
            "Log(logLevel: LogLevel.warning, payload: dial failed, dateTime: 2026-01-02 03:04:05)\n"
            "Log(logLevel: LogLevel.info, payload: ok, dateTime: t)");
}

TEST(EncodeLogs, PayloadIsRedacted) {
  const Log log{LogLevel::info, "[TCP] 10.0.0.1:5000 --> secret.example.com:443 match Proxy", "t"};
  const QString line = logExportLine(log);
  // This expectation calls the same filter as the code, so it would also hold if the filter did
  // nothing. The check below proves that the name is really gone.
  EXPECT_EQ(line, "Log(logLevel: LogLevel.info, payload: " + Utils::filterSensitiveDomains(log.payload) + ", dateTime: t)");
  EXPECT_FALSE(line.contains("secret.example.com"));
}

}  // namespace
}  // namespace ks::build
