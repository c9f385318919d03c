// The share-link edit of the custom proxies: which line keeps which proxy, what a save decodes,
// how new names are made free, which settings survive a changed link, where proxies without a
// link end up, and the messages for unreadable or refused lines. The core is a fake here.
#include "tests/verdane/core/test_support.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/views/profiles/proxies/share_link_edit.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

const AppLocalizations& en() { return appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English))); }

CustomProxy proxy(int64_t id, const QString& name, Json extra = Json::object()) {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", name.toStdString()}, {"type", "trojan"}, {"server", "s.example"}, {"port", 443}};
  for (auto it = extra.begin(); it != extra.end(); ++it) p.definition[it.key()] = it.value();
  p.order = QStringLiteral("a%1").arg(id);
  return p;
}

// Key order is not part of a definition's meaning.
std::string unorderedDump(const Json& j) { return nlohmann::json::parse(j.dump()).dump(); }

Json def(const QString& name, Json extra = Json::object()) { return proxy(0, name, std::move(extra)).definition; }

std::function<int64_t()> counter(int64_t start = 1000) {
  auto next = std::make_shared<int64_t>(start);
  return [next] { return (*next)++; };
}

QStringList namesOf(const QList<CustomProxy>& list) {
  QStringList out;
  for (const auto& p : list) out << p.name();
  return out;
}
QList<int64_t> idsOf(const QList<CustomProxy>& list) {
  QList<int64_t> out;
  for (const auto& p : list) out << p.id;
  return out;
}

TEST(ShareLinkEditRead, LinesKeepTheirProxiesOnceInOrder) {
  const QList<CustomProxy> proxies{proxy(1, "a"), proxy(2, "b"), proxy(3, "c"), proxy(4, "no link")};
  const QList<QString> links{"L1", "L2", "L1", ""};
  EXPECT_EQ(ShareLinkEdit::textOf(links), "L1\nL2\nL1");

  // Empty lines skipped but counted; white space around a line ignored.
  ShareLinkEdit e = ShareLinkEdit::read("\n  L2 \n\nNEW\n", links, proxies);
  ASSERT_EQ(e.lines.size(), 2);
  EXPECT_EQ(e.lines[0].line, 2);
  EXPECT_EQ(e.lines[0].link, "L2");
  EXPECT_EQ(e.keptBy(e.lines[0])->id, 2);
  EXPECT_EQ(e.lines[1].line, 4);
  EXPECT_FALSE(e.lines[1].kept);
  EXPECT_EQ(e.pending().size(), 1);
  // Dropped: every proxy with a link that no line keeps, in list order; never the one without.
  const auto dropped = e.droppedLinks();
  ASSERT_EQ(dropped.size(), 2);
  EXPECT_EQ(dropped[0], (std::pair<int64_t, QString>(1, "L1")));
  EXPECT_EQ(dropped[1], (std::pair<int64_t, QString>(3, "L1")));

  // Two proxies share a link and the line is there once: the first is kept.
  e = ShareLinkEdit::read("L1", links, proxies);
  EXPECT_EQ(e.keptBy(e.lines[0])->id, 1);
  EXPECT_EQ(e.droppedLinks().size(), 2);  // b and c
  // The line three times, two proxies with it: the third copy is new.
  e = ShareLinkEdit::read("L1\nL1\nL1", links, proxies);
  EXPECT_EQ(e.keptBy(e.lines[0])->id, 1);
  EXPECT_EQ(e.keptBy(e.lines[1])->id, 3);
  EXPECT_FALSE(e.lines[2].kept);
}

TEST(ShareLinkEditApply, MovingLinesOnlyReordersAndKeepsUnlinkedProxiesInPlace) {
  const QList<CustomProxy> proxies{proxy(5, "first without"), proxy(1, "a"), proxy(6, "after a"), proxy(2, "b"), proxy(3, "c")};
  const QList<QString> links{"", "LA", "", "LB", "LC"};
  const ShareLinkEdit e = ShareLinkEdit::read("LC\nLA\nLB", links, proxies);
  EXPECT_TRUE(e.pending().isEmpty());
  EXPECT_TRUE(e.droppedLinks().isEmpty());
  const QList<CustomProxy> out = e.apply({}, {}, {}, counter());
  // Unanchored first, then each kept proxy with the ones that followed it before.
  EXPECT_EQ(idsOf(out), (QList<int64_t>{5, 3, 1, 6, 2}));
  EXPECT_EQ(out[1], proxies[4]);  // unchanged record, order key and all
  EXPECT_FALSE(replacedQuestion(en(), proxies, out));
}

TEST(ShareLinkEditApply, AChangedLinkKeepsItsProxyAndWhatTheLinkCannotCarry) {
  CustomProxy a = proxy(1, "a", {{"udp", false}, {"ws-opts", {{"path", "/p"}, {"max-early-data", 2048}}}, {"dialer-proxy", "hop"}, {"tfo", true}});
  a.emptyOptions = {ProxyField::sni, ProxyField::alpn, ProxyField::tfo};  // tfo filled since: not kept
  const QList<CustomProxy> proxies{a, proxy(2, "b")};
  const QList<QString> links{"LA", "LB"};
  const ShareLinkEdit e = ShareLinkEdit::read("LB\nLA2", links, proxies);
  // The old link gave name, type, server, port and ws path: the rest was the user's.
  const Json oldLink = def("a", {{"ws-opts", {{"path", "/p"}}}});
  const Json newLink = def("a", {{"port", 8443}, {"sni", "x.example"}, {"ws-opts", {{"path", "/q"}}}});
  const QList<CustomProxy> out = e.apply({{2, {newLink}}}, {}, {{1, oldLink}}, counter());
  ASSERT_EQ(out.size(), 2);
  const CustomProxy& changed = out[1];
  EXPECT_EQ(changed.id, 1);
  EXPECT_FALSE(changed.order);
  EXPECT_EQ(changed.definition["port"], 8443);
  EXPECT_EQ(changed.definition["udp"], false);
  EXPECT_EQ(changed.definition["dialer-proxy"], "hop");
  EXPECT_EQ(changed.definition["ws-opts"]["path"], "/q");
  EXPECT_EQ(changed.definition["ws-opts"]["max-early-data"], 2048);
  // The remembered empty options of the replaced proxy that were still empty there.
  EXPECT_EQ(std::vector<ProxyField>(changed.emptyOptions.begin(), changed.emptyOptions.end()),
            (std::vector<ProxyField>{ProxyField::sni, ProxyField::alpn}));
  EXPECT_FALSE(replacedQuestion(en(), proxies, out));

  // Another type in the new link: nothing of the old definition comes back.
  const Json otherType = Json{{"name", "a"}, {"type", "vless"}, {"server", "s.example"}, {"port", 443}, {"uuid", "u"}};
  const QList<CustomProxy> switched = e.apply({{2, {otherType}}}, {}, {{1, oldLink}}, counter());
  EXPECT_EQ(switched[1].id, 1);
  EXPECT_EQ(unorderedDump(switched[1].definition), unorderedDump(otherType));
}

TEST(ShareLinkEditApply, NewNamesAreFreeOfGroupsReservedNamesAndKeptProxies) {
  const QList<CustomProxy> proxies{proxy(1, "kept"), proxy(2, "old"), proxy(3, "plain", {}), proxy(4, "gone")};
  const QList<QString> links{"LK", "LO", "", "LG"};
  const ShareLinkEdit e = ShareLinkEdit::read("LK\nN1\nN2\nN3\nN4\nN5\nN6\nN7", links, proxies);
  const std::map<int, QList<Json>> decoded{
      {2, {def("Group A")}},                                               // a group's name
      {3, {def("GLOBAL")}},                                                // reserved
      {4, {def("kept"), def("kept")}},                                     // a kept proxy's name, twice in one line
      {5, {def(" -12 ")}},                                                 // dash and digits: the server
      {6, {Json{{"name", ""}, {"type", "direct"}}}},                       // no name, no server: the type
      {7, {def("plain")}},                                                 // a proxy without a link
      {8, {def("old", {{"port", 1}})}},                                    // the name of a dropped proxy
  };
  const QList<CustomProxy> out = e.apply(decoded, {"Group A"}, {}, counter());
  EXPECT_EQ(namesOf(out), (QStringList{"kept", "plain", "Group A-01", "GLOBAL-01", "kept-01", "kept-02", "s.example", "direct",
                                       "plain-01", "old"}));
  // The line named like the dropped proxy replaces it (same id); the others are new.
  EXPECT_EQ(out.last().id, 2);
  EXPECT_EQ(out[2].id, 1000);
  // "gone" is removed; the question names it and the added ones.
  const std::optional<QString> q = replacedQuestion(en(), proxies, out);
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->startsWith("These proxies will be deleted: gone. These will be added: Group A-01, GLOBAL-01")) << q->toStdString();
}

TEST(ShareLinkEditApply, ARenamedLineIsANewProxyAndTheOldOneIsAskedAbout) {
  const QList<CustomProxy> proxies{proxy(1, "a"), proxy(2, "b")};
  const ShareLinkEdit e = ShareLinkEdit::read("LA\nLB2", {"LA", "LB"}, proxies);
  const QList<CustomProxy> out = e.apply({{2, {def("b renamed")}}}, {}, {{2, def("b")}}, counter());
  EXPECT_EQ(idsOf(out), (QList<int64_t>{1, 1000}));
  EXPECT_EQ(*replacedQuestion(en(), proxies, out),
            "These proxies will be deleted: b. These will be added: b renamed. A line whose name changed counts as a new proxy, and "
            "custom profiles naming the deleted ones will flag them as missing. Apply anyway?");
  // Only deleting: the shorter question.
  const QList<CustomProxy> fewer = ShareLinkEdit::read("LA", {"LA", "LB"}, proxies).apply({}, {}, {}, counter());
  EXPECT_TRUE(replacedQuestion(en(), proxies, fewer)->startsWith("These proxies will be deleted: b. A line whose name"));
}

struct FakeCodec {
  QList<QList<QString>> decodeCalls;
  QList<QList<Json>> validateCalls;
  std::map<QString, QList<Json>> decodes;
  QMap<int64_t, QString> verdict;
  ShareLinkCodec codec() {
    ShareLinkCodec c;
    c.decode = [this](QList<QString> lines) -> QCoro::Task<QList<QList<Json>>> {
      decodeCalls.append(lines);
      QList<QList<Json>> out;
      for (const QString& l : lines) out.append(decodes.count(l) ? decodes[l] : QList<Json>{});
      co_return out;
    };
    c.validate = [this](QList<Json> proxies) -> QCoro::Task<QMap<int64_t, QString>> {
      validateCalls.append(proxies);
      co_return verdict;
    };
    return c;
  }
};

TEST(ShareLinkEditSave, DecodesPendingAndDroppedLinesAndReportsTheFirstBadLine) {
  kstest::app();
  const QList<CustomProxy> proxies{proxy(1, "a"), proxy(2, "b")};
  const QList<QString> links{"LA", "LB"};
  FakeCodec core;
  core.decodes = {{"LB2", {def("b", {{"port", 1}})}}, {"LB", {def("b")}}, {"MULTI", {def("m1"), def("m2")}}};

  // Unchanged text decodes nothing.
  QList<CustomProxy> out = kstest::syncWait(
      shareLinkEditResult(core.codec(), ShareLinkEdit::read("LA\nLB", links, proxies), {}, &en(), counter()));
  EXPECT_EQ(out, proxies);
  EXPECT_TRUE(core.decodeCalls.isEmpty());
  EXPECT_TRUE(core.validateCalls.isEmpty());

  // A changed line: the pending lines, then the dropped links, are decoded; all results checked.
  out = kstest::syncWait(
      shareLinkEditResult(core.codec(), ShareLinkEdit::read("LA\n\nLB2\nMULTI", links, proxies), {}, &en(), counter()));
  EXPECT_EQ(core.decodeCalls, (QList<QList<QString>>{{"LB2", "MULTI"}, {"LB"}}));
  ASSERT_EQ(core.validateCalls.size(), 1);
  EXPECT_EQ(core.validateCalls[0].size(), 3);
  EXPECT_EQ(namesOf(out), (QStringList{"a", "b", "m1", "m2"}));
  EXPECT_EQ(out[1].id, 2);

  // A line that gives nothing: named by its number (empty lines counted), nothing returned.
  try {
    kstest::syncWait(shareLinkEditResult(core.codec(), ShareLinkEdit::read("LA\n\nLB2\nBROKEN", links, proxies), {}, &en(), counter()));
    ADD_FAILURE() << "no failure";
  } catch (const files::MessageException& e) {
    EXPECT_EQ(e.message(), "Line 4: No proxy could be read from the links");
  }
  // A proxy the core refuses: the line of that proxy with the core's text.
  core.verdict = {{2, "missing \"password\""}};
  try {
    kstest::syncWait(shareLinkEditResult(core.codec(), ShareLinkEdit::read("LB2\n\n\nMULTI", links, proxies), {}, &en(), counter()));
    ADD_FAILURE() << "no failure";
  } catch (const files::MessageException& e) {
    EXPECT_EQ(e.message(), "Line 4: missing \"password\"");
  }
}

// The group names are read once the lines have decoded; a new line keeps clear of them, and a
// failed read ends the save with its error instead of letting a group's name through.
TEST(ShareLinkEditSave, GroupNamesAreReadAfterTheLinesAndAFailedReadEndsTheSave) {
  kstest::app();
  const QList<CustomProxy> proxies{proxy(1, "a")};
  const QList<QString> links{"LA"};
  FakeCodec core;
  core.decodes = {{"NEW", {def("Auto")}}};
  int reads = 0;
  GroupNamesReader groups = [&reads]() -> QCoro::Task<QSet<QString>> {
    ++reads;
    co_return QSet<QString>{"Auto"};
  };
  EXPECT_THROW(kstest::syncWait(shareLinkEditResult(core.codec(), ShareLinkEdit::read("LA\nBROKEN", links, proxies), groups, &en(),
                                                    counter())),
               files::MessageException);
  EXPECT_EQ(reads, 0);
  const QList<CustomProxy> out =
      kstest::syncWait(shareLinkEditResult(core.codec(), ShareLinkEdit::read("LA\nNEW", links, proxies), groups, &en(), counter()));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(namesOf(out), (QStringList{"a", "Auto-01"}));

  GroupNamesReader failing = []() -> QCoro::Task<QSet<QString>> {
    throw std::runtime_error("database is closed");
    co_return {};
  };
  try {
    kstest::syncWait(shareLinkEditResult(core.codec(), ShareLinkEdit::read("LA\nNEW", links, proxies), failing, &en(), counter()));
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "database is closed");
  }
}

}  // namespace
}  // namespace ks::views
