// The resource pages' rules apart from drawing: the chain-proxy document as both the page and the
// setup read it, the port check, the filter form's checks, the script change review and the
// rule-provider names and menus.
#include "platform/base/logger.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/landing_proxy.h"
#include "verdane/providers/action_setup.h"
#include "verdane/views/config/resources/filters_view.h"
#include "verdane/views/config/resources/landing_proxy_view.h"
#include "verdane/views/config/resources/rule_providers_view.h"
#include "verdane/views/config/resources/scripts_view.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

// Checks the resource pages' helper functions with tables of inputs and expected results, without
// building a page. For the chain proxies, doc() wraps raw items into a document, which is read,
// written and read again, or passed on to the setup's functions. Warnings collects the warning
// lines logged while it lives; it takes over the sink of the shared logger, so two of them must
// not overlap. The later tests cover forms, names and menus and share no state with one another.
struct Warnings {
  QStringList lines;
  Warnings() {
    // The sink captures this object's address, so the object must stay where it is until its
    // destructor runs.
    commonPrint().setSink([this](LogLevel level, const QString& line) {
      if (level == LogLevel::warning) lines << line;
    });
  }
  // Clearing the sink is required: a later log line would otherwise reach a destroyed object.
  ~Warnings() { commonPrint().setSink({}); }
};

// Both arguments go into the JSON as they are, so an active id needs its own quotes, as in
// "\"2\"", while the default is a bare null.
QString doc(const char* items, const char* active = "null") {
  return QStringLiteral("{\"activeId\":%1,\"items\":[%2]}").arg(QLatin1String(active), QLatin1String(items));
}

// Each item is read on its own: a member of another type is converted where it can be, an item
// that still cannot be read is dropped with one warning for all of them, and the rest stay.
TEST(LandingProxies, ReadItemByItem) {
  struct Case {
    const char* item;
    std::optional<LandingProxy> kept;
  };
  // This is also the table of defaults: an item with only an id and an ip must read as port 1080,
  // protocol socks5 and empty texts.
  const LandingProxy base{"7", "", "10.0.0.1", 1080, "", "", "socks5"};
  auto with = [&](const std::function<void(LandingProxy&)>& f) {
    LandingProxy p = base;
    f(p);
    return p;
  };
  // Conversions traced by the cases: the text " 443 " becomes 443, 8443.9 is cut to 8443, and the
  // number 7 becomes the id "7". A null text member counts as missing. "80a" and true give no
  // port, so the item is dropped instead of falling back to 1080.
  const Case cases[] = {
      {R"({"id":"7","ip":"10.0.0.1"})", base},
      {R"({"id":"7","ip":"10.0.0.1","port":"8080"})", with([](LandingProxy& p) { p.port = 8080; })},
      {R"({"id":"7","ip":"10.0.0.1","port":" 443 "})", with([](LandingProxy& p) { p.port = 443; })},
      {R"({"id":"7","ip":"10.0.0.1","port":8443.9})", with([](LandingProxy& p) { p.port = 8443; })},
      {R"({"id":7,"ip":"10.0.0.1"})", base},
      // Port and protocol as stored, whatever their value.
      {R"({"id":"7","ip":"10.0.0.1","protocol":"HTTP"})", with([](LandingProxy& p) { p.protocol = "HTTP"; })},
      {R"({"id":"7","ip":"10.0.0.1","protocol":"https"})", with([](LandingProxy& p) { p.protocol = "https"; })},
      {R"({"id":"7","ip":"10.0.0.1","port":0})", with([](LandingProxy& p) { p.port = 0; })},
      {R"({"id":"7","ip":"10.0.0.1","port":70000})", with([](LandingProxy& p) { p.port = 70000; })},
      {R"({"id":"7","ip":"10.0.0.1","label":null,"username":null})", base},
      {R"({"id":"7","ip":"10.0.0.1","port":"80a"})", std::nullopt},
      {R"({"id":"7","ip":"10.0.0.1","port":true})", std::nullopt},
      {R"({"id":"7","ip":["10.0.0.1"]})", std::nullopt},
      {R"("not an item")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // A fresh collector for each case keeps the warnings of one item out of the next one's count.
    Warnings w;
    // Each tested item is followed by a good one with id 9, which must come out last whether or
    // not the first is kept.
    const QString text = doc((QString::fromLatin1(c.item) + R"(,{"id":"9","ip":"b.example"})").toLatin1().constData());
    const LandingProxiesRead read = readLandingProxies(text, 1000);
    ASSERT_FALSE(read.error);
    ASSERT_EQ(read.value.items.size(), c.kept ? 2 : 1) << "a damaged item never takes its neighbour";
    EXPECT_EQ(read.value.items.back().ip, "b.example");
    if (c.kept) {
      EXPECT_EQ(read.value.items.front(), *c.kept);
    }
    EXPECT_EQ(read.discarded, c.kept ? 0 : 1);
    EXPECT_EQ(w.lines.size(), c.kept ? 0 : 1);
    if (!c.kept) {
      EXPECT_TRUE(w.lines.front().contains("Discarded damaged"));
    }
  }
}

TEST(LandingProxies, AnUnreadableDocumentIsEmptyAndSaysWhy) {
  // Three ways to be unreadable as a whole: JSON that breaks off, a list at the top level, and
  // items that are an object instead of a list.
  for (const char* text : {"{\"activeId\":", "[]", R"({"items":{"id":"1"}})"}) {
    const LandingProxiesRead read = readLandingProxies(QString::fromLatin1(text), 1);
    EXPECT_TRUE(read.error) << text;
    EXPECT_TRUE(read.value.items.isEmpty()) << text;
  }
}

// Items without an id get one that no other item of the document has, also one read later; a
// written document reads back the same, so a save never loses a readable item.
TEST(LandingProxies, NewIdsAreUniqueAndWritesKeepEveryReadableItem) {
  // Counting starts at 1000, but 1000 and 1001 are taken, the latter by an item further on. So the
  // first item without an id gets 1002 and the next 1003; the fifth has a port that cannot be read
  // and is dropped.
  const QString text = doc(R"({"ip":"a"},{"id":"1000","ip":"b","password":"p"},{"ip":"c","port":"1081"},{"id":"1001","ip":"d"},)"
                           R"({"ip":"e","port":"x"})",
                           "\"1000\"");
  Warnings w;
  const LandingProxiesRead read = readLandingProxies(text, 1000);
  ASSERT_EQ(read.value.items.size(), 4);
  QSet<QString> ids;
  for (const LandingProxy& p : read.value.items) ids.insert(p.id);
  EXPECT_EQ(ids.size(), 4) << "ids collide";
  EXPECT_EQ(read.value.items[0].id, "1002");
  EXPECT_EQ(read.value.items[2].id, "1003");
  EXPECT_EQ(read.value.items[2].port, 1081);
  // Starting from 1002, both 1002 and 1003 are now in use, which gives 1004.
  EXPECT_EQ(newLandingProxyId(read.value, 1002), "1004");

  const QString written = writeLandingProxies(read.value);
  // The prefix fixes the order of the members and shows that generated ids and default values are
  // written out.
  EXPECT_TRUE(written.startsWith(R"({"activeId":"1000","items":[{"id":"1002","label":"","ip":"a","port":1080,)"));
  // The different start number has no effect, because each written item already has its id.
  const LandingProxiesRead again = readLandingProxies(written, 5);
  EXPECT_EQ(again.value, read.value);
  EXPECT_EQ(again.discarded, 0);
}

// The setup hands the stored item on as it is and the chain reads its port, so a port kept as
// text still chains, and a damaged neighbour does not turn the chain off.
TEST(LandingProxies, TheSetupReadsTheSameItems) {
  Warnings w;
  const std::optional<Json> active =
      activeLandingProxyOf(doc(R"({"id":"1","ip":"a","port":"x"},{"id":"2","ip":"b","port":"2080","label":"US"})", "\"2\""));
  ASSERT_TRUE(active);
  // The port is still text here and becomes the number 2080 only when the proxy is injected,
  // behind the existing proxy "A".
  EXPECT_EQ((*active)["port"], "2080");
  EXPECT_EQ((*active)["label"], "US");
  const Json chained = injectLandingProxy(Json{{"proxies", {{{"name", "A"}}}}}, *active);
  EXPECT_EQ(chained["proxies"][1]["port"], 2080);
  // A matching active id is not enough: an item with an empty address does not count as active,
  // and neither does an id that no item has.
  EXPECT_EQ(activeLandingProxy(readLandingProxies(doc(R"({"id":"2","ip":""})", "\"2\""), 1).value), std::nullopt);
  EXPECT_EQ(activeLandingProxyOf(doc(R"({"id":"2","ip":"b"})", "\"3\"")), std::nullopt);
}

TEST(LandingProxies, TitlesAndSubtitles) {
  const AppLocalizations& l = currentAppLocalizations();
  LandingProxy p{"1", "", "10.0.0.9", 1080, "", "", "socks5"};
  // Without a label, the address and port serve as the title.
  EXPECT_EQ(landingProxyTitle(p), "10.0.0.9:1080");
  EXPECT_EQ(landingProxySubtitle(l, p, false), "SOCKS5 · 10.0.0.9:1080");
  p.label = "US";
  p.username = "me";
  p.protocol = "http";
  EXPECT_EQ(landingProxyTitle(p), "US");
  // A username alone brings up the authentication note; the password is still empty here.
  EXPECT_EQ(landingProxySubtitle(l, p, true), "HTTP · 10.0.0.9:1080 · Requires auth · In use");
}

TEST(LandingProxies, TheTextFormHidesThePassword) {
  LandingProxy p{"1", "US", "10.0.0.9", 1080, "me", "hunter2", "socks5"};
  EXPECT_EQ(p.toString(), "LandingProxy(id: 1, label: US, ip: 10.0.0.9, port: 1080, username: me, password: ***, protocol: socks5)");
  LandingProxy other = p;
  // The password is masked in the text form but still takes part in the comparison, so a change of
  // password alone counts as a change.
  other.password = "other";
  EXPECT_NE(p, other);
}

TEST(LandingPort, Check) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString invalid = l.landingProxyPortInvalid();
  // Blanks are trimmed first, so a text of blanks only is reported as missing, not as invalid.
  struct Case {
    const char* text;
    std::optional<QString> problem;
  } cases[] = {{" 8080 ", std::nullopt}, {"1", std::nullopt}, {"65535", std::nullopt}, {"0", invalid}, {"65536", invalid},
               {"80a", invalid},          {"-1", invalid},     {"", l.landingProxyPortRequired()},   {"  ", l.landingProxyPortRequired()}};
  for (const Case& c : cases) EXPECT_EQ(landingPortProblem(l, c.text), c.problem) << c.text;
  EXPECT_EQ(invalid, "Please enter valid port (1-65535)");
}

TEST(FilterForm, Issues) {
  const AppLocalizations& l = currentAppLocalizations();
  const QSet<QString> taken{"Japan"};
  // The label is checked before the regex: the last case has both wrong and reports only the
  // label. Labels are trimmed before the comparison, which respects case, so " Japan " is taken
  // and "japan" is not. A core error is shown as the regex field's own message.
  struct Case {
    const char* label;
    const char* regex;
    std::optional<QString> coreError;
    std::optional<FilterIssue> issue;
  } cases[] = {
      {"  ", "x", std::nullopt, FilterIssue{FilterField::label, "Label cannot be empty"}},
      {" Japan ", "x", std::nullopt, FilterIssue{FilterField::label, "Label already exists"}},
      {"japan", "x", std::nullopt, std::nullopt},
      {"Mine", "  ", std::nullopt, FilterIssue{FilterField::regex, "Regex cannot be empty"}},
      {"Mine", "(?<", QString("missing )"), FilterIssue{FilterField::regex, "missing )"}},
      {"", "(?<", QString("missing )"), FilterIssue{FilterField::label, "Label cannot be empty"}},
  };
  for (const Case& c : cases) EXPECT_EQ(filterIssue(l, c.label, c.regex, taken, c.coreError), c.issue) << c.label << c.regex;
}

TEST(FilterList, SavedFilterKeepsItsPlace) {
  const QList<Filter> list{{"A", "a"}, {"B", "b"}, {"C", "c"}};
  // No old label means a new filter, which is appended; an old label replaces that filter at its
  // position, even when the label itself changes.
  EXPECT_EQ(withFilterSaved(list, std::nullopt, {"D", "d"}), (QList<Filter>{{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}}));
  EXPECT_EQ(withFilterSaved(list, QString("B"), {"B2", "b2"}), (QList<Filter>{{"A", "a"}, {"B2", "b2"}, {"C", "c"}}));
  EXPECT_EQ(withFilterSaved(list, QString("gone"), {"X", "x"}), list) << "an edited filter deleted meanwhile adds nothing";
}

TEST(ScriptImport, NameFromUrl) {
  // The name is the last path segment, ignoring a trailing slash, so "/x/js/" gives "js". Without
  // a path it is empty, and a query does not count as a name.
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {{"https://a.example/x/override.js", "override.js"}, {"https://a.example/x/js/", "js"}, {"https://a.example", ""},
               {"https://a.example/?q=1", ""}};
  for (const Case& c : cases) EXPECT_EQ(scriptNameFromUrl(c.url), c.name) << c.url;
  EXPECT_TRUE(isScriptUrl("https://a.example/s.js"));
  // Plain http is refused, so the scheme must be https.
  EXPECT_FALSE(isScriptUrl("http://a.example/s.js"));
}

TEST(RuleProviderNames, FromFilesAndUrls) {
  // Only the last extension is cut, so "rules.list.yaml" keeps "rules.list", and a leading dot
  // does not start an extension.
  struct Case {
    const char* from;
    bool url;
    const char* name;
  } cases[] = {{"rules.list.yaml", false, "rules.list"}, {".hidden", false, ".hidden"}, {"/tmp/x/ads.yaml", false, "ads"},
               {"https://r.example/lists/ads.yaml", true, "ads"}, {"https://r.example/lists/", true, "lists"},
               {"https://r.example", true, ""}};
  for (const Case& c : cases) EXPECT_EQ(providerBaseName(c.from, c.url), c.name) << c.from;
  const AppLocalizations& l = currentAppLocalizations();
  EXPECT_EQ(providerLabelProblem(l, " ads ", {"ads"}, true), "Name already exists");
  // The last argument decides whether a blank name is accepted; a duplicate is refused even when
  // it is true.
  EXPECT_EQ(providerLabelProblem(l, " ", {"ads"}, true), std::nullopt);
  EXPECT_EQ(providerLabelProblem(l, " ", {"ads"}, false), "Name cannot be empty");
}

TEST(RuleProviderMenu, FollowsKindAndFormat) {
  auto provider = [](bool remote, RuleProviderFormat f) {
    ClashProvider p;
    // Nothing but a non-empty URL makes a provider remote here.
    p.url = remote ? "https://r.example/a.yaml" : "";
    p.format = f;
    return p;
  };
  // Read by column, the first flag needs a local provider in yaml or text format, the second
  // follows the mrs format wherever the provider comes from, and the third is set for remote ones.
  // A remote mrs provider therefore has the last two.
  struct Case {
    bool remote;
    RuleProviderFormat format;
    ProviderMenu menu;
  } cases[] = {{false, RuleProviderFormat::yaml, {true, false, false}}, {false, RuleProviderFormat::text, {true, false, false}},
               {false, RuleProviderFormat::mrs, {false, true, false}},  {true, RuleProviderFormat::yaml, {false, false, true}},
               {true, RuleProviderFormat::mrs, {false, true, true}}};
  for (const Case& c : cases) EXPECT_EQ(providerMenuOf(provider(c.remote, c.format)), c.menu) << c.remote << int(c.format);
}

}  // namespace
}  // namespace ks::views
