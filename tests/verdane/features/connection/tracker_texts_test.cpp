// The connection texts, menus, timeline events and path rows, as tables over connection records
// read from the core's JSON form.
#include "platform/base/json.h"
#include "platform/base/redact.h"
#include "verdane/features/connection/connection_menus.h"
#include "verdane/features/connection/connection_texts.h"
#include "verdane/features/connection/tracker_path.h"
#include "verdane/features/connection/tracker_scopes.h"
#include "verdane/features/connection/tracker_timeline.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/config/rule.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ks;
using namespace ks::features;

namespace {

// Checks the wording the connection screens build from a connection record: sizes and lifetimes,
// masked endpoints, menus, the process-to-node path and the timeline. Most cases start from one
// base record, which a small JSON patch alters before it is parsed into a TrackerInfo, so a table
// row states just what differs. Expected values are partly literals and partly results of the
// masking helpers, which ties the texts to the app's masking without repeating its pattern. Times
// are passed in rather than read from a clock, so results don't depend on when the tests run.
const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// A connection as the core reports it; `extra` overrides fields.
TrackerInfo record(const char* extra = "{}") {
  // The chain is listed from the node outwards: JP-Tokyo-01 is the exit and Proxy the outermost
  // group, so texts that read from the process to the node walk it backwards. The byte counts are
  // chosen to print evenly: 1536 is 1.5KB and 10485760 is 10MB.
  Json j = Json::parse(R"({
    "id": "c1", "upload": 1536, "download": 10485760, "start": "2026-03-01T10:00:00.000Z",
    "metadata": {"network": "tcp", "sourceIP": "192.168.1.20", "sourcePort": "52144",
                 "destinationIP": "142.250.72.14", "destinationPort": "443", "host": "www.google.com",
                 "dnsMode": "fake-ip", "process": "chrome.exe", "processPath": "C:\\Apps\\chrome.exe",
                 "uid": 0},
    "chains": ["JP-Tokyo-01", "Auto", "Proxy"], "rule": "DOMAIN-SUFFIX", "rulePayload": "google.com"
  })");
  // A merge patch joins nested objects key by key, so a patch of metadata.host leaves the ports
  // and addresses in place. Arrays are replaced whole, so a patch of chains must give the full
  // list, and a null would remove the key.
  j.merge_patch(Json::parse(extra));
  return TrackerInfo::ksReadJson(j);
}

// The trailing Z in the callers' strings makes the result UTC, so comparisons don't depend on the
// machine's time zone.
QDateTime at(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

Group group(const char* name, GroupType type, QList<Proxy> all, std::optional<QString> testUrl = {}) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = QString::fromLatin1(name);
  g.type = type;
  g.all = std::move(all);
  g.testUrl = std::move(testUrl);
  return g;
}
Proxy proxy(const char* name, const char* type) { return Proxy{QString::fromLatin1(name), QString::fromLatin1(type), std::nullopt, std::nullopt}; }

// An entry that opens a section gets a "| " prefix, so one list comparison checks the labels,
// their order and where the dividers fall.
QStringList labelsOf(const std::vector<tessel::PopupMenuItemPtr>& items) {
  QStringList out;
  for (const auto& i : items) out << (i->section ? QStringLiteral("| ") : QString()) + i->label;
  return out;
}

}  // namespace

TEST(ConnectionTexts, SizesDurationsAndLifetimes) {
  // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
  // KB, and 1023.999 then prints as 1024KB rather than 1MB. A fraction of zero is dropped, giving
  // 1KB and not 1.0KB.
  const std::vector<std::pair<int64_t, QString>> sizes{
      {0, "0B"}, {1023, "1023B"}, {1024, "1KB"}, {1536, "1.5KB"}, {10485760, "10MB"}, {1048575, "1024KB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(trackerSizeText(bytes), text) << bytes;

  // Seconds are cut, not rounded (42,900 ms is 42 s). Minutes keep one decimal while the value is
  // below ten, tested before rounding: 599,000 ms is 9.98 and prints 10.0 min, while 600,000
  // prints 10 min. For the same reason 3,599,000 ms reads 60 min and not 1.0 h. A negative span
  // counts as zero.
  const std::vector<std::pair<int64_t, QString>> durations{{59'000, "59 s"},     {60'000, "1.0 min"},
                                                           {90'000, "1.5 min"},  {599'000, "10.0 min"},
                                                           {600'000, "10 min"},  {3'599'000, "60 min"},
                                                           {3'600'000, "1.0 h"}, {5'400'000, "1.5 h"},
                                                           {-5'000, "0 s"},      {42'900, "42 s"}};
  for (const auto& [ms, text] : durations) EXPECT_EQ(trackerDurationText(ms), text) << ms;

  TrackerInfo live = record();
  const QDateTime start = live.start;
  // A live connection uses a clock format whose hours don't roll over into days: 90189 s is 25 h,
  // 3 min and 9 s. A current time before the start, as after a clock change, reads 0:00 instead of
  // a negative time.
  const std::vector<std::pair<int64_t, QString>> lifetimes{
      {7, "0:07"}, {754, "12:34"}, {3599, "59:59"}, {3600, "1:00:00"}, {90189, "25:03:09"}, {-30, "0:00"}};
  for (const auto& [s, text] : lifetimes) EXPECT_EQ(trackerLifetimeText(live, start.addSecs(s)), text) << s;

  // A closed connection's lifetime ends at its end record's time, else at closedAt.
  TrackerInfo closed = record(R"({"closedAt": "2026-03-01T10:20:00.000Z"})");
  // The current time passed is three days after the start, so a result of 20 min shows that it
  // plays no part once the connection is closed. The format changes too, from the running clock to
  // the rounded duration.
  EXPECT_EQ(trackerLifetimeText(closed, start.addDays(3)), "20 min");
  closed = record(R"({"closedAt": "2026-03-01T10:20:00.000Z",
                      "end": {"reason": "finished", "endedAt": "2026-03-01T10:00:42.000Z"}})");
  // Both times are present here and differ, 20 minutes against 42 seconds, so the result shows
  // which one wins.
  EXPECT_EQ(trackerLifetimeText(closed, start.addDays(3)), "42 s");
  // Two is a minimum width: a longer number passes through uncut, which hour counts above 99 rely
  // on if they are padded this way.
  EXPECT_EQ(twoDigits(5), "05");
  EXPECT_EQ(twoDigits(123), "123");
}

TEST(ConnectionTexts, EndpointsAreMaskedAndHiddenAddressesReadStars) {
  // Here raw is the joined endpoint before any masking, the same whatever hide says, and shown is
  // what the screen prints.
  struct Case {
    const char* ip;
    const char* port;
    bool hide;
    QString raw, shown;
  };
  const std::vector<Case> cases{
      {"142.250.72.14", "443", false, "142.250.72.14:443", Utils::maskRemoteTarget("142.250.72.14:443")},
      {"142.250.72.14", "443", true, "142.250.72.14:443", "*****:443"},
      {"2001:db8::1", "443", false, "[2001:db8::1]:443", Utils::maskRemoteTarget("[2001:db8::1]:443")},
      {"2001:db8::1", "", true, "2001:db8::1", "*****"},
      {"192.168.1.20", "", false, "192.168.1.20", "192.168.1.20"},
      {"", "443", false, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trackerEndpointRaw(c.ip, c.port), c.raw) << c.ip;
    EXPECT_EQ(trackerEndpointText(c.ip, c.port, c.hide), c.shown) << c.ip << c.hide;
  }
  // The masked form never shows the whole public address or domain.
  EXPECT_NE(trackerEndpointText("142.250.72.14", "443"), "142.250.72.14:443");
  // The hide setting stars addresses only. A domain gets the same partial mask with the setting on
  // or off, as the last of these four checks shows.
  EXPECT_EQ(trackerShownHost("www.google.com"), Utils::maskRemoteTarget("www.google.com"));
  EXPECT_NE(trackerShownHost("www.google.com"), "www.google.com");
  EXPECT_EQ(trackerShownHost("142.250.72.14", true), "*****");
  EXPECT_EQ(trackerShownHost("www.google.com", true), Utils::maskRemoteTarget("www.google.com"));
  // Titles show the host as it is; only an address hides with the setting.
  EXPECT_EQ(trackerTitleHost("www.google.com"), "www.google.com");
  EXPECT_EQ(trackerTitleHost("www.google.com", true), "www.google.com");
  EXPECT_EQ(trackerTitleHost("142.250.72.14"), "142.250.72.14");
  EXPECT_EQ(trackerTitleHost("142.250.72.14", true), "*****");

  // Copies: the host as it is, else the destination masked as it is shown.
  EXPECT_EQ(trackerCopyText(record()), "www.google.com");
  // The patch empties only the host, so the destination address and port of the base record remain
  // and become the fallback.
  EXPECT_EQ(trackerCopyText(record(R"({"metadata": {"host": ""}})")), trackerEndpointText("142.250.72.14", "443"));
  EXPECT_NE(trackerCopyText(record(R"({"metadata": {"host": ""}})")), "142.250.72.14:443");
  // The speed is the sum of both directions: 512 + 1024 = 1536 bytes, hence 1.5KB/s. The base
  // record carries no speeds, and these count as zero.
  EXPECT_EQ(trackerSpeedText(record()), "0B/s");
  EXPECT_EQ(trackerSpeedText(record(R"({"uploadSpeed": 512, "downloadSpeed": 1024})")), "1.5KB/s");
}

TEST(ConnectionTexts, HeadlineAndSummary) {
  using L = TrackerHeadlineLabel;
  // The flag in each label marks an error, so only "Failed" has it set. The node label comes from
  // the first chain entry, and the lifetime is supplied by the caller as finished text.
  EXPECT_EQ(trackerHeadlineLabels(en(), record(), "0:42"),
            (std::vector<L>{{false, "JP-Tokyo-01"}, {false, "Active 0:42"}}));
  const TrackerInfo closed = record(R"({"closedAt": "2026-03-01T10:20:00.000Z"})");
  // A normally closed connection drops the lifetime it was given, while a failed one keeps it as a
  // separate label.
  EXPECT_EQ(trackerHeadlineLabels(en(), closed, "20 min"), (std::vector<L>{{false, "JP-Tokyo-01"}, {false, "Closed"}}));
  const TrackerInfo failed =
      record(R"({"closedAt": "2026-03-01T10:00:05.000Z", "failure": {"kind": "refused", "message": "dial tcp 142.250.72.14:443: connection refused"}})");
  EXPECT_EQ(trackerHeadlineLabels(en(), failed, "5 s"),
            (std::vector<L>{{false, "JP-Tokyo-01"}, {true, "Failed"}, {false, "5 s"}}));

  // The headline puts the process before the same labels and joins them with a middle dot. A
  // process name made only of spaces counts as missing, so no empty part or stray separator is
  // left.
  EXPECT_EQ(trackerHeadline(en(), record(), "0:42"), "chrome.exe · JP-Tokyo-01 · Active 0:42");
  // No process and no chains: no leading separator.
  EXPECT_EQ(trackerHeadline(en(), record(R"({"chains": [], "metadata": {"process": "  "}})"), "0:07"), "Active 0:07");

  // The summary works out the lifetime itself from the moment passed in. This record closed five
  // seconds after its start, so its second line ends in 5 s.
  const QString summary = trackerSummaryText(en(), failed, failed.start.addSecs(5));
  const QStringList lines = summary.split('\n');
  EXPECT_EQ(lines.value(0), Utils::maskRemoteTarget("www.google.com"));
  EXPECT_EQ(lines.value(1), "chrome.exe · JP-Tokyo-01 · Failed · 5 s");
  // The source is a private address, so it appears in full, unlike the destination on the next
  // line. Looking lines up by content leaves their order free; only the first two lines have fixed
  // places.
  EXPECT_TRUE(lines.contains("Source: 192.168.1.20:52144"));
  EXPECT_TRUE(lines.contains("Destination: " + Utils::maskRemoteTarget("142.250.72.14:443")));
  EXPECT_TRUE(lines.contains("Process path: C:\\Apps\\chrome.exe"));
  // The summary writes a rule as TYPE(payload), whereas the path row and the timeline write
  // TYPE,payload. Both forms are expected by the tests, so a shared formatter can't replace them
  // unnoticed.
  EXPECT_TRUE(lines.contains("Smart: DOMAIN-SUFFIX(google.com)"));
  EXPECT_TRUE(lines.contains("Path: Proxy → Auto → JP-Tokyo-01"));
  // The failure kind serves as the line's label and the message follows in redacted form, because
  // error messages often repeat the address that the other lines mask.
  EXPECT_TRUE(lines.contains("Refused: " + Utils::redactNetworkText("dial tcp 142.250.72.14:443: connection refused")));
  // Neither the real host nor the real destination address appears in the copied summary.
  EXPECT_FALSE(summary.contains("www.google.com"));
  EXPECT_FALSE(summary.contains("142.250.72.14"));
  EXPECT_TRUE(trackerSummaryText(en(), record(), record().start, true).contains("Destination: *****:443"));

  using T = TrackerLabelText;
  // The number is a repeat count: one adds no label, while higher counts print with a
  // multiplication sign and grouped thousands. Passing false as the last argument leaves the
  // failure label out, so only the count remains.
  EXPECT_EQ(trackerLabelTexts(en(), failed, 1), (std::vector<T>{{"Refused", RecordTone::error}}));
  EXPECT_EQ(trackerLabelTexts(en(), failed, 3, false), (std::vector<T>{{"×3", RecordTone::neutral}}));
  EXPECT_EQ(trackerLabelTexts(en(), failed, 1234, false), (std::vector<T>{{"×1,234", RecordTone::neutral}}));
  EXPECT_TRUE(trackerLabelTexts(en(), record(), 1).empty());
}

// With hide-IP on an address host of a URL reads "*****"; names, and everything with the
// setting off, stay as they are.
TEST(ConnectionTexts, ShownUrlsHideAnAddressHost) {
  // Only the host part is replaced. User info, port, path and query survive, the brackets of an
  // IPv6 host go with the address, and text that isn't a URL comes back unchanged.
  const struct {
    const char* url;
    bool hide;
    const char* shown;
  } cases[] = {
      {"https://203.0.113.9/v1?a=1", true, "https://*****/v1?a=1"},
      {"https://203.0.113.9:8443/v1", true, "https://*****:8443/v1"},
      {"http://[2001:db8::1]:80/x", true, "http://*****:80/x"},
      {"https://user@198.51.100.7/", true, "https://user@*****/"},
      {"https://api.example.com/v1", true, "https://api.example.com/v1"},
      {"https://203.0.113.9/v1", false, "https://203.0.113.9/v1"},
      {"not a url", true, "not a url"},
  };
  for (const auto& c : cases) EXPECT_EQ(shownUrlText(c.url, c.hide), c.shown) << c.url;
}

// DNS upstreams and answers: a bare address, an endpoint's or a URL's address hides; names stay.
TEST(ConnectionTexts, ShownAddressesHideOnlyAddresses) {
  // The text may have three shapes, and a bare IPv6 address is the awkward one: its last group
  // must not be taken for a port, so 2001:db8::1 becomes "*****" and not a starred prefix followed
  // by ":1". A real port or scheme around a hidden address is kept.
  const struct {
    const char* text;
    bool hide;
    const char* shown;
  } cases[] = {
      {"203.0.113.53", true, "*****"},
      {"2001:db8::1", true, "*****"},
      {"203.0.113.53:53", true, "*****:53"},
      {"[2001:db8::1]:53", true, "*****:53"},
      {"udp://203.0.113.53:53", true, "udp://*****:53"},
      {"https://dns.example/dns-query", true, "https://dns.example/dns-query"},
      {"dns.example:853", true, "dns.example:853"},
      {"edge.example.net", true, "edge.example.net"},
      {"203.0.113.53:53", false, "203.0.113.53:53"},
  };
  for (const auto& c : cases) EXPECT_EQ(shownAddressText(c.text, c.hide), c.shown) << c.text << " " << c.hide;
}

// The rule step is named by the app's own word for a rule in every language, whatever the core
// calls the rule: the summary line, the path caption and the timeline stage.
TEST(ConnectionTexts, TheRuleStepIsNamedByTheCatalogueInEveryLanguage) {
  struct Case {
    l10n::Language language;
    const char* extra;
    const char* ruleLine;  // the summary line of the rule, none when it has no value
    const char* title;     // the path row's title
  } cases[] = {
      {l10n::Language::en, "{}", "Smart: DOMAIN-SUFFIX(google.com)", "DOMAIN-SUFFIX,google.com"},
      {l10n::Language::zh, "{}", "智能: DOMAIN-SUFFIX(google.com)", "DOMAIN-SUFFIX,google.com"},
      {l10n::Language::en, R"({"rule": "MATCH", "rulePayload": ""})", "Smart: MATCH", "MATCH"},
      {l10n::Language::en, R"({"rule": "", "rulePayload": ""})", nullptr, "No rule"},
  };
  for (const Case& c : cases) {
    const AppLocalizations& l = appLocalizationsFor(c.language);
    const TrackerInfo info = record(c.extra);
    const QString word = l.rule();
    const QStringList lines = trackerSummaryText(l, info, info.start.addSecs(5)).split('\n');
    // A record without a rule expects no particular summary line, so only the checks on the path
    // and the timeline apply to it.
    if (c.ruleLine) {
      EXPECT_TRUE(lines.contains(QString::fromUtf8(c.ruleLine))) << c.ruleLine << " in " << lines.join(" | ").toStdString();
    }
    // The core's rule name must not become the label, as in "DOMAIN-SUFFIX: ...". An empty rule is
    // skipped, since the prefix would shrink to a bare colon and no longer test that.
    for (const QString& line : lines) EXPECT_FALSE(!info.rule.isEmpty() && line.startsWith(info.rule + ": ")) << line.toStdString();
    const auto rows = trackerPathRows(l, info, {}, {});
    // Row 0 is the process and row 1 the rule. The assertion ends the test before row 1 is read
    // from a list that is too short.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].title, QString::fromUtf8(c.title));
    EXPECT_EQ(rows[1].caption, word) << c.title;
    // No linked queries, group or rule index are passed, so the events come from the record alone.
    const auto events = trackerTimelineEvents(l, info, std::nullopt, {}, std::nullopt, std::nullopt);
    // The rule event is the one that reads the rule line (after the DNS event of the fake-IP host).
    const auto rule = std::find_if(events.begin(), events.end(), [&](const TimelineEvent& e) { return e.detail == rows[1].title; });
    ASSERT_NE(rule, events.end()) << c.title;
    EXPECT_EQ(rule->stage, word) << c.title;
  }
  // The captions and stages above are compared with whatever rule() returns, so this line fixes
  // the word itself.
  EXPECT_EQ(appLocalizationsFor(l10n::Language::en).rule(), "Smart");
}

TEST(ConnectionMenus, RowAndDetailEntriesFollowTheConnectionAndThePage) {
  QStringList copied;
  const TrackerCopy copy = [&](const QString& t) { copied << t; };
  int closes = 0, onlyApp = 0, hides = 0;
  const TrackerClose close = [&](const TrackerInfo&) {
    ++closes;
    return rt::Future<void>();
  };
  TrackerMenuActions all;
  all.onOnlyApp = [&](const TrackerInfo&) { ++onlyApp; };
  all.onHideHost = [&](const TrackerInfo&) { ++hides; };
  // A menu action left unset removes its entry, which lets the cases tell a missing callback from
  // a missing process name.
  TrackerMenuActions hideOnly;
  hideOnly.onHideHost = all.onHideHost;

  // A null actions pointer stands for a page that offers no actions of its own; row is the
  // expected menu in labelsOf form.
  struct Case {
    const char* name;
    const char* patch;
    const TrackerMenuActions* actions;
    QStringList row;
  };
  // The divider belongs to the first page action shown, not to a fixed entry: when "Only this app"
  // is absent, for want of a callback or a process, "Hide this host" takes the divider over.
  // Closing is offered only while the connection is live. Copying falls back from host to
  // destination, and disappears when both are empty.
  const std::vector<Case> cases{
      {"live", "{}", &all, {"Close connection", "| Copy host", "| Only this app", "Hide this host"}},
      {"closed", R"({"closedAt": "2026-03-01T10:20:00.000Z"})", &all, {"| Copy host", "| Only this app", "Hide this host"}},
      {"no-host", R"({"metadata": {"host": ""}})", nullptr, {"Close connection", "| Copy destination"}},
      {"nothing", R"({"metadata": {"host": "", "destinationIP": ""}})", nullptr, {"Close connection"}},
      {"no-only-app", "{}", &hideOnly, {"Close connection", "| Copy host", "| Hide this host"}},
      {"no-process", R"({"metadata": {"process": ""}})", &all, {"Close connection", "| Copy host", "| Hide this host"}},
  };
  for (const auto& c : cases) {
    const TrackerInfo info = record(c.patch);
    EXPECT_EQ(labelsOf(trackerInfoMenuItems(en(), info, close, c.actions, copy)), c.row) << c.name;
  }
  // Taps: close, copy the real host, and the page's actions with the connection.
  auto items = trackerInfoMenuItems(en(), record(), close, &all, copy);
  // Checked before the entries are indexed and tapped, since a short list would otherwise be read
  // past its end.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[0]->destructive);
  // Each entry is tapped once, so a counter other than 1 below would mean a callback wired to the
  // wrong entry or run twice.
  for (const auto& i : items) i->onTap();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(onlyApp, 1);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(copied, QStringList{"www.google.com"});

  // The row's "Copy destination" copies the masked endpoint, as the detail menu does.
  copied.clear();
  trackerInfoMenuItems(en(), record(R"({"metadata": {"host": ""}})"), close, nullptr, copy)[1]->onTap();
  EXPECT_EQ(copied, QStringList{"142.***.***.*4:443"});

  // Detail menu: the real host, the masked destination and the masked summary.
  copied.clear();
  const TrackerInfo info = record();
  auto detail = trackerDetailMenuItems(en(), info, info.start.addSecs(42), false, copy);
  EXPECT_EQ(labelsOf(detail), (QStringList{"Copy host", "Copy destination", "Copy summary"}));
  // The three taps fill the list in menu order, so the indexes below match the labels above.
  for (const auto& i : detail) i->onTap();
  ASSERT_EQ(copied.size(), 3);
  EXPECT_EQ(copied[0], "www.google.com");
  EXPECT_EQ(copied[1], trackerEndpointText("142.250.72.14", "443"));
  EXPECT_NE(copied[1], "142.250.72.14:443");
  // The expected summary must use the same moment, 42 seconds after the start, because the text
  // contains the running lifetime.
  EXPECT_EQ(copied[2], trackerSummaryText(en(), info, info.start.addSecs(42)));
  EXPECT_FALSE(copied[2].contains("www.google.com"));
  EXPECT_EQ(labelsOf(trackerDetailMenuItems(en(), record(R"({"metadata": {"host": "", "destinationIP": ""}})"),
                                            info.start, false, copy)),
            QStringList{"Copy summary"});
}

// The detail menu's MITM proposal: none unless MITM is on for a TCP connection with a host; a
// host the list excludes, or one untouched and not listed, is decrypted; else it is excluded.
// The change puts its entry first and drops the other form of the host.
TEST(TrackerMenus, TheDetailMenuProposesDecryptingOrExcludingTheHost) {
  struct Case {
    const char* name;
    const char* patch;
    bool enable;
    QStringList hosts;
    std::optional<bool> decrypt;  // none: no entry
    QStringList after;
  };
  // An exclusion outweighs everything else: a host listed both plain and with a leading "-" is
  // still proposed for decryption, even if it was intercepted. Applying that removes both old
  // forms and leaves one entry. A wildcard such as *.google.com is not a form of the host and
  // stays, with the new exclusion ahead of it. An intercepted or refused connection counts as
  // touched, so exclusion is proposed even when the list doesn't name the host. The network name
  // is compared without regard to case.
  const std::vector<Case> cases{
      {"mitm off", "{}", false, {}, std::nullopt, {}},
      {"no host", R"({"metadata": {"host": ""}})", true, {}, std::nullopt, {}},
      {"udp", R"({"metadata": {"network": "UDP"}})", true, {}, std::nullopt, {}},
      {"TCP in capitals", R"({"metadata": {"network": "TCP"}})", true, {"a.test"}, true,
       {"www.google.com", "a.test"}},
      {"untouched, unlisted", "{}", true, {"a.test"}, true, {"www.google.com", "a.test"}},
      {"excluded", "{}", true, {"a.test", "-www.google.com"}, true, {"www.google.com", "a.test"}},
      {"excluded though intercepted", R"({"metadata": {"mitm": true}})", true, {"-www.google.com", "www.google.com"},
       true, {"www.google.com"}},
      {"listed", "{}", true, {"a.test", "www.google.com"}, false, {"-www.google.com", "a.test"}},
      {"intercepted", R"({"metadata": {"mitm": true}})", true, {"*.google.com"}, false,
       {"-www.google.com", "*.google.com"}},
      {"refused", R"({"metadata": {"mitmRefused": true}})", true, {}, false, {"-www.google.com"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mitm mitm;
    mitm.enable = c.enable;
    mitm.hostname = c.hosts;
    const TrackerInfo info = record(c.patch);
    const auto change = mitmHostChangeOf(en(), info.metadata, mitm);
    // The presence of a proposal is asserted first, because the code below reads both optionals.
    ASSERT_EQ(change.has_value(), c.decrypt.has_value());
    QStringList ran;
    TrackerCopy copy = [](const QString&) {};
    // Passing an empty change is allowed and adds no entry, so the same call serves the cases with
    // and without a proposal.
    auto items = trackerDetailMenuItems(en(), info, info.start, false, copy, change,
                                        [&ran](const MitmHostChange& m) { ran << m.host; });
    // The copies stay as they were; the change comes after them.
    const size_t copies = trackerDetailMenuItems(en(), info, info.start, false, copy).size();
    if (!change) {
      EXPECT_EQ(items.size(), copies);
      continue;
    }
    EXPECT_EQ(change->decrypt, *c.decrypt);
    // The expected list includes the order, since the new entry has to stand before the entries
    // already there.
    EXPECT_EQ(change->applyTo(mitm).hostname, c.after);
    ASSERT_EQ(items.size(), copies + 1);
    EXPECT_TRUE(items.back()->section.has_value());
    EXPECT_EQ(items.back()->label, *c.decrypt ? "Decrypt this host" : "Exclude from decryption");
    EXPECT_EQ(change->question,
              *c.decrypt ? "Add www.google.com to the hostname list? Kestrova can then read what is sent to it, "
                           "cookies and passwords included."
                         : "Add -www.google.com to the top of the hostname list? The host is then never decrypted.");
    // The tap only hands the change to the callback; applying it is left to the caller. The host
    // arrives plain, without the "-" an exclusion puts in the list.
    items.back()->onTap();
    EXPECT_EQ(ran, QStringList{"www.google.com"});
  }
}

// The node appears in both groups with different types, Trojan and then Vmess, so the type lookup
// has a conflict to settle. Only the Auto group has a test URL.
TEST(ConnectionPath, RowsFromProcessThroughGroupsToTheNode) {
  const QList<Group> groups{group("Proxy", GroupType::Selector, {proxy("Auto", "URLTest"), proxy("JP-Tokyo-01", "Trojan")}),
                            group("Auto", GroupType::URLTest, {proxy("JP-Tokyo-01", "Vmess")}, "https://cp.test/204")};
  const auto& types = proxyTypesOf(groups);
  EXPECT_EQ(types.value("JP-Tokyo-01"), "Vmess");  // the later group wins
  // Comparing addresses instead of contents proves reuse: a map rebuilt with equal entries would
  // fail here.
  EXPECT_EQ(&proxyTypesOf(groups), &types);        // built once per list

  auto rows = trackerPathRows(en(), record(), groups, types);
  // One row for the process, one for the rule, and then the three chain entries in reverse, from
  // the outermost group Proxy to the node.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].title, "chrome.exe");
  EXPECT_TRUE(rows[0].isFirst);
  EXPECT_EQ(rows[1].title, "DOMAIN-SUFFIX,google.com");
  EXPECT_EQ(rows[1].caption, "Smart");
  EXPECT_EQ(rows[2].title, "Proxy");
  EXPECT_EQ(rows[2].caption, "Proxy group");
  EXPECT_EQ(rows[2].labels, (std::vector<TrackerLabelText>{{"Selector", RecordTone::neutral}}));
  EXPECT_EQ(rows[3].title, "Auto");
  EXPECT_EQ(rows[4].title, "JP-Tokyo-01");
  EXPECT_EQ(rows[4].caption, "Node");
  EXPECT_TRUE(rows[4].node);
  EXPECT_EQ(rows[4].testUrl, std::optional<QString>("https://cp.test/204"));  // its parent's URL
  EXPECT_EQ(rows[4].mark, RailMark::end);
  EXPECT_TRUE(rows[4].isLast);
  EXPECT_EQ(rows[3].mark, RailMark::step);

  // No process, uid 1000, no chains: the uid row, then the rule row as the end.
  rows = trackerPathRows(en(), record(R"({"chains": [], "metadata": {"process": "", "uid": 1000}})"), groups, types);
  // The patched chain is empty, so the rule row is the last one and takes the end mark that the
  // node row has otherwise.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, "1000");
  EXPECT_EQ(rows[0].labels, (std::vector<TrackerLabelText>{{"UID 1000", RecordTone::neutral}}));
  EXPECT_EQ(rows[1].mark, RailMark::end);
  EXPECT_TRUE(rows[1].isLast);
  // The uid is still 0 here, which counts as unknown: no process row is made, and the rule row
  // becomes the first. DIRECT stands alone in the chain, with no parent group to take a test URL
  // from.
  rows = trackerPathRows(en(), record(R"({"metadata": {"process": ""}, "chains": ["DIRECT"]})"), groups, types);
  EXPECT_TRUE(rows[0].isFirst);
  EXPECT_EQ(rows[1].title, "DIRECT");
  EXPECT_EQ(rows[1].testUrl, std::nullopt);

  // An empty rule has two readings, told apart by the chain: with GLOBAL in it the text is "Global
  // mode", otherwise "No rule". A rule without a payload is shown without a trailing comma.
  EXPECT_EQ(trackerRuleLine(en(), record(R"({"rule": "", "chains": ["GLOBAL"]})")), "Global mode");
  EXPECT_EQ(trackerRuleLine(en(), record(R"({"rule": ""})")), "No rule");
  EXPECT_EQ(trackerRuleLine(en(), record(R"({"rulePayload": ""})")), "DOMAIN-SUFFIX");

  // The rail mirrors right to left; the dot sits level with the title.
  EXPECT_DOUBLE_EQ(railGeometryOf(400, 60, 16, 20, false).x, 28);
  // The mirrored position is the width less the left-to-right one: 400 - 28 = 372.
  EXPECT_DOUBLE_EQ(railGeometryOf(400, 60, 16, 20, true).x, 372);
  EXPECT_DOUBLE_EQ(railGeometryOf(400, 60, 16, 20, false).dotY, 20);
}

TEST(ConnectionTimeline, EventsInOrderWithTheirTagsAndMarks) {
  // The accepted time is the base, and the other values are offsets from it in microseconds:
  // dnsStart 1000 is 1 ms after it, and the lookup lasts 13400 - 1000 = 12.4 ms, shown as 12 ms.
  const char* timed = R"({"timing": {"accepted": "2026-03-01T10:00:00.000Z", "dnsStart": 1000, "dnsEnd": 13400,
                          "routed": 14000, "dialStart": 15000, "dialEnd": 60500}, "ruleIndex": 0})";
  TrackerInfo info = record(timed);
  const Group autoGroup = group("Auto", GroupType::URLTest, {}, "https://cp.test/204");
  auto events = trackerTimelineEvents(en(), info, 88, {}, autoGroup, 0);
  QStringList stages;
  for (const auto& e : events) stages << e.stage;
  EXPECT_EQ(stages, (QStringList{"DNS", "Smart", "Node", "Connection", "Status"}));
  using T = TrackerLabelText;
  EXPECT_EQ(events[0].tags, (std::vector<T>{{"fake-ip mapping", RecordTone::neutral}, {"12 ms", RecordTone::neutral}}));
  // The rule index counts from zero and is shown from one, so 0 reads #1. The arrow names the
  // outermost chain entry, the target the rule chose, and not the final node.
  EXPECT_EQ(events[1].tags, (std::vector<T>{{"#1", RecordTone::neutral}, {"→ Proxy", RecordTone::neutral}}));
  EXPECT_EQ(events[2].detail, "JP-Tokyo-01");
  EXPECT_EQ(events[2].tags, (std::vector<T>{{"URLTest", RecordTone::neutral}, {"Delay 88 ms", RecordTone::neutral}}));
  EXPECT_EQ(events[3].detail, "TCP " + Utils::maskRemoteTarget("142.250.72.14:443"));
  EXPECT_EQ(trackerTimelineEvents(en(), info, 88, {}, autoGroup, 0, true)[3].detail, "TCP *****:443");
  // The handshake is dialEnd less dialStart: 60500 - 15000 = 45500 microseconds.
  EXPECT_EQ(events[3].tags, (std::vector<T>{{"Handshake 46 ms", RecordTone::neutral}}));  // 45.5 rounds away
  EXPECT_TRUE(events[4].live);
  EXPECT_EQ(events[4].mark, RailMark::end);
  // The status event holds a function instead of fixed text; the caller passes in the current
  // lifetime, so a running counter needs no new event list.
  EXPECT_EQ(events[4].lifetimeText("0:42"), "Active 0:42");
  EXPECT_EQ(events[4].tags, (std::vector<T>{{"Download 10MB", RecordTone::neutral}, {"Upload 1.5KB", RecordTone::neutral}}));

  // Time labels: the DNS and rule events share a second; the live status reads "Now".
  EXPECT_EQ(timelineTimeLabels(en(), events),
            (QStringList{at("2026-03-01T10:00:00.001Z").toLocalTime().toString("HH:mm:ss"), ".014", ".015", ".060", "Now"}));

  // Linked queries: newest first, error mark for a failed answer, the scan stops when all are found.
  QList<DnsQuery> log;
  // The log grows from oldest to newest. Query 2 is the failed AAAA lookup and query 4 the cached
  // one, and each delay is 10 plus the id, so query 4 shows 14 ms.
  for (int i = 1; i <= 5; ++i) {
    DnsQuery q;
    q.id = i;
    q.type = i == 2 ? "AAAA" : "A";
    q.domain = "www.google.com";
    q.answers = {"142.250.72.14"};
    q.rcode = i == 2 ? "NXDOMAIN" : "NOERROR";
    q.delay = 10 + i;
    q.cached = i == 4;
    log << q;
  }
  // The id 99 is not in the log and is passed over, so three ids give two results.
  const auto linked = linkedDnsQueries(log, {2, 4, 99});
  ASSERT_EQ(linked.size(), 2);
  EXPECT_EQ(*linked[0].id, 4);
  events = trackerTimelineEvents(en(), record(), std::nullopt, linked, std::nullopt, std::nullopt);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].detail, "A → 142.250.72.14");
  EXPECT_EQ(events[0].tags, (std::vector<T>{{"fake-ip mapping", RecordTone::neutral}, {"Cache", RecordTone::neutral},
                                            {"14 ms", RecordTone::neutral}}));
  // This is query 2, second because the newer query 4 comes first; its NXDOMAIN code sets the
  // error mark.
  EXPECT_EQ(events[1].mark, RailMark::error);
  // With hide-IP on an answer that is an address reads "*****", a name stays, a failure code stays.
  {
    // The change is made on a copy, so the linked list itself keeps its single answer.
    QList<DnsQuery> shown = linked;
    shown[0].answers = {"142.250.72.14", "edge.google.com", "2607:f8b0:4005::200e"};
    events = trackerTimelineEvents(en(), record(), std::nullopt, shown, std::nullopt, std::nullopt, true);
    EXPECT_EQ(events[0].detail, "A → *****, edge.google.com, *****");
    EXPECT_EQ(events[1].detail, "AAAA → NXDOMAIN");
  }

  // Failed connect: the kind first in the error tone, then the redacted message; error status dot.
  TrackerInfo failed = record(R"({"closedAt": "2026-03-01T10:00:05.000Z", "chains": ["DIRECT"],
      "metadata": {"dnsMode": "normal"},
      "failure": {"kind": "timeout", "message": "dial 142.250.72.14:443: i/o timeout"}})");
  events = trackerTimelineEvents(en(), failed, std::nullopt, {}, std::nullopt, std::nullopt);
  stages.clear();
  for (const auto& e : events) stages << e.stage;
  EXPECT_EQ(stages, (QStringList{"Smart", "Connection", "Status"}));  // no DNS, no node
  // With DIRECT as the whole chain, the rule's target is the exit itself, so the arrow names it
  // and no separate node event follows.
  EXPECT_EQ(events[0].tags, (std::vector<T>{{"→ DIRECT", RecordTone::neutral}}));
  EXPECT_EQ(events[1].mark, RailMark::error);
  EXPECT_EQ(events[1].tags, (std::vector<T>{{"Timeout", RecordTone::error},
                                            {Utils::redactNetworkText("dial 142.250.72.14:443: i/o timeout"),
                                             RecordTone::neutral}}));
  EXPECT_EQ(events[2].mark, RailMark::error);
  EXPECT_FALSE(events[2].time);  // no timing record: no time
  // The labels stay empty although closedAt is known, and "Now" doesn't appear because the
  // connection is no longer live.
  EXPECT_EQ(timelineTimeLabels(en(), events), (QStringList{"", "", ""}));

  // Closed with reason "failed" and no failure record: error dot, no reason note.
  TrackerInfo ended = record(R"({"closedAt": "2026-03-01T10:00:05.000Z",
      "end": {"reason": "failed", "endedAt": "2026-03-01T10:00:04.000Z"}})");
  events = trackerTimelineEvents(en(), ended, std::nullopt, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(events.back().mark, RailMark::error);
  // The tags begin with the totals, so the reason "failed" adds no tag; the error mark alone
  // conveys it.
  EXPECT_EQ(events.back().tags.front().text, "Download 10MB");
  // Only the reason changes on the same record, so the different mark and the extra leading tag
  // come from it alone.
  ended.end->reason = ConnectionEndReason::finished;
  events = trackerTimelineEvents(en(), ended, std::nullopt, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(events.back().mark, RailMark::end);
  EXPECT_EQ(events.back().tags.front().text, "Finished");
  EXPECT_EQ(events.back().lifetimeText("4 s"), "Closed 4 s");

  // An untimed event between two timed ones keeps the same-second comparison.
  std::vector<TimelineEvent> mixed(3);
  // The middle event keeps an empty time. The third is therefore compared with the first, 10 ms
  // against 45 ms in the same second, and gets the short label instead of a full time.
  mixed[0].time = at("2026-03-01T10:00:00.010Z");
  mixed[2].time = at("2026-03-01T10:00:00.045Z");
  EXPECT_EQ(timelineTimeLabels(en(), mixed).value(1), "");
  EXPECT_EQ(timelineTimeLabels(en(), mixed).value(2), ".045");

  // The arguments are start and end in microseconds, and a half rounds up: 1500 gives 2 ms, 1499
  // gives 1 ms.
  EXPECT_EQ(timelineMilliseconds(0, 1500), "2 ms");
  EXPECT_EQ(timelineMilliseconds(0, 1499), "1 ms");
  // With a null second argument the result is empty, even though the record itself carries an
  // index of 2.
  EXPECT_EQ(standingRuleIndex(record(R"({"ruleIndex": 2})"), nullptr), std::nullopt);
}
