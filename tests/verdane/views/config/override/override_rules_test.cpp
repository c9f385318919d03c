// The override editor's rules without a window: new and removed entries, grouping and footers,
// the quick-edit merge, the number and text checks, the offered keys of each section, the sniffer
// protocol records and the app-wide target's writes.
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/config/override/config_rows.h"
#include "verdane/views/config/override/dns_view.h"
#include "verdane/views/config/override/general_override.h"
#include "verdane/views/config/override/ntp_view.h"
#include "verdane/views/config/override/sniffer_view.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

// Feeds plain values through the override specs and compares what comes back: a pair of shown keys
// and a model goes into withKey, withoutKeys or mergedQuickEdit, and each returns a new pair
// instead of changing its argument. Fields fetched from a spec by key supply the reads, writes and
// validators checked here. Expected wording comes from texts() where possible, but literal
// headings such as "Options" hold only while the current catalogue yields them. Only the last test
// needs a container, because it sends the same pair functions through a target that reads and
// writes the stored configuration.
const AppLocalizations& texts() { return currentAppLocalizations(); }

// The cast succeeds only when V is exactly the field's value type, so asking for bool on a field
// of another type gives null. The failure is recorded with EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
template <class K, class M, class V>
std::shared_ptr<const ValueOverrideField<K, M, V>> valueField(const OverrideSpec<K, M>& entrySpec, K key) {
  auto f = std::dynamic_pointer_cast<const ValueOverrideField<K, M, V>>(entrySpec.fieldOf(key));
  EXPECT_TRUE(f) << enumWire(key).toStdString();
  return f;
}

TEST(OverrideEntries, AStartedOrRemovedEntryHoldsTheDefault) {
  // geodataLoader: the switch is the low-memory loader; stored "standard" must not leak in.
  const GeneralOverrideSpec general;
  PatchClashConfig stored;
  stored.geodataLoader = GeodataLoader::standard;
  // The key set starts empty while the model already says standard, so withKey has to do two
  // things: add the key and overwrite the value with memconservative.
  auto pair = general.withKey({{}, stored}, GeneralOverrideKey::geodataLoader);
  EXPECT_TRUE(pair.keys.contains(GeneralOverrideKey::geodataLoader));
  EXPECT_EQ(pair.model.geodataLoader, GeodataLoader::memconservative);
  auto loader = valueField<GeneralOverrideKey, PatchClashConfig, bool>(general, GeneralOverrideKey::geodataLoader);
  // The field maps a bool onto the enum: false is written as standard, and standard reads back as
  // false.
  pair.model = loader->write(pair.model, false);
  EXPECT_EQ(pair.model.geodataLoader, GeodataLoader::standard);
  EXPECT_FALSE(loader->read(pair.model));
  // Removal resets the value as well as the key. The model holds standard at this point, so a
  // removal that touched only the key set would fail the last check.
  pair = general.withoutKeys(pair, {GeneralOverrideKey::geodataLoader});
  EXPECT_FALSE(pair.keys.contains(GeneralOverrideKey::geodataLoader));
  EXPECT_EQ(pair.model.geodataLoader, GeodataLoader::memconservative);

  // The test URL returns to the default; other fields of the configuration are kept.
  PatchClashConfig custom;
  custom.testUrl = QStringLiteral("https://example.org/ping");
  custom.mixedPort = 7000;
  // Port 7000 is the marker here: it lies in the same configuration but belongs to no removed key,
  // so it must come through unchanged.
  auto url = general.withoutKeys({{GeneralOverrideKey::testUrl}, custom}, {GeneralOverrideKey::testUrl});
  EXPECT_EQ(url.model.testUrl, defaultTestUrl());
  EXPECT_EQ(url.model.mixedPort, 7000);

  // NTP port and interval start at 123 and 30 whatever the record held.
  const NtpEntriesSpec ntp(1);
  Ntp odd;
  odd.port = 999;
  odd.interval = 5;
  // The inner call turns port 999 into 123, the outer one turns interval 5 into 30. The outer call
  // must also leave the port set by the inner one alone.
  auto started = ntp.withKey(ntp.withKey({{}, odd}, NtpOverrideKey::port), NtpOverrideKey::interval);
  EXPECT_EQ(started.model.port, 123);
  EXPECT_EQ(started.model.interval, 30);
  // Removing one entry leaves the others' values alone.
  started.model.interval = 77;
  // 77 differs from the default of 30, so a removal that reset the whole record instead of just
  // the port would show up here.
  auto dropped = ntp.withoutKeys(started, {NtpOverrideKey::port});
  EXPECT_EQ(dropped.model.interval, 77);
  EXPECT_EQ(dropped.keys.size(), 1);
}

TEST(OverrideEntries, SectionsGatherTheirKeysWhereTheFirstStands) {
  const DnsEntriesSpec dns(patchDnsTarget());
  using K = DnsOverrideKey;
  // The order matters: enable opens the first section, and listen, although last in the list, must
  // join it instead of opening a fifth. In the same way fallback and directNameserver go back to
  // the section nameserver opened, in the order they were given.
  const QList<K> shown{K::enable, K::nameserver, K::fakeIpRange, K::fallback, K::directNameserver,
                       K::fallbackFilterGeoip, K::listen};
  const auto sections = dns.sectionsOf(texts(), shown);
  // This has to be an ASSERT, since the lines below index the four sections directly.
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].first, QStringLiteral("Options"));
  EXPECT_EQ(sections[0].second, (QList<K>{K::enable, K::listen}));
  EXPECT_EQ(sections[1].first, QStringLiteral("Nameserver"));
  EXPECT_EQ(sections[1].second, (QList<K>{K::nameserver, K::fallback, K::directNameserver}));
  EXPECT_EQ(sections[2].first, QStringLiteral("Fake-IP"));
  EXPECT_EQ(sections[3].first, QStringLiteral("Fallback filter"));

  // Footers: the help texts of the keys that have one, one a line; none without any.
  EXPECT_EQ(dns.footerOf({K::enable, K::listen, K::respectRules}, texts()),
            texts().statusDesc() + "\n" + texts().respectRulesDesc());
  // A footer without any help text is an absent optional, not an empty string.
  EXPECT_FALSE(dns.footerOf({K::listen, K::nameserver}, texts()).has_value());
  const GeneralOverrideSpec general;
  EXPECT_EQ(general.footerOf({GeneralOverrideKey::ipv6}, texts()), texts().ipv6Desc());
  EXPECT_FALSE(general.footerOf({GeneralOverrideKey::testUrl}, texts()).has_value());

  // sniffHttp is given before enable, so the protocol section leads. Section order follows the
  // given keys and is not fixed by the spec.
  const SnifferEntriesSpec sniffer(1);
  const auto bySection = sniffer.sectionsOf(texts(), {SnifferOverrideKey::sniffHttp, SnifferOverrideKey::enable});
  ASSERT_EQ(bySection.size(), 2u);
  EXPECT_EQ(bySection[0].first, texts().sniffProtocols());
  EXPECT_EQ(sniffer.label(SnifferOverrideKey::sniffHttp, texts()), QStringLiteral("HTTP"));
}

TEST(OverrideEntries, EachSectionOffersItsKeys) {
  using K = DnsOverrideKey;
  // The second argument narrows the offered keys for the app-wide editor; the profile spec takes
  // just its id.
  const DnsEntriesSpec appWide(patchDnsTarget(), generalDnsOverrideKeys());
  const ProfileDnsEntriesSpec perProfile(1);
  // The two counts and the list below belong together: 31 profile keys less the 16 refused ones
  // leave 15. A key added to either spec changes a count here.
  EXPECT_EQ(perProfile.values().size(), 31);
  EXPECT_EQ(appWide.values().size(), 15);
  for (K never : {K::enable, K::listenRoutingMark, K::ipv6Timeout, K::cacheMaxSize, K::fakeIpRange, K::fakeIpRange6,
                  K::fakeIpTtl, K::nameserverPolicy, K::proxyServerNameserverPolicy, K::fallbackLazyQuery,
                  K::directNameserverFollowPolicy, K::fallbackFilterGeoip, K::fallbackFilterGeoipCode,
                  K::fallbackFilterGeosite, K::fallbackFilterIpcidr, K::fallbackFilterDomain})
    EXPECT_FALSE(appWide.values().contains(never)) << enumWire(never).toStdString();
  // Quick edit is given by a pointer that may be null: the profile's DNS spec has one, the
  // app-wide DNS spec and the general spec do not.
  EXPECT_EQ(appWide.quickEdit(), nullptr);
  EXPECT_NE(perProfile.quickEdit(), nullptr);
  EXPECT_FALSE(appWide.target().hasIssues());
  EXPECT_TRUE(perProfile.target().hasIssues());
  EXPECT_EQ(appWide.target().descriptionText(texts()), texts().dnsOverrideDesc());
  EXPECT_EQ(perProfile.target().descriptionText(texts()), texts().profileSettingsDesc());
  EXPECT_EQ(appWide.target().addEntryText(texts()), texts().addOverrideEntry());
  EXPECT_EQ(perProfile.target().addEntryText(texts()), texts().addSettingEntry());
  EXPECT_EQ(GeneralOverrideSpec().values().size(), 5);
  EXPECT_EQ(GeneralOverrideSpec().quickEdit(), nullptr);
  EXPECT_EQ(NtpEntriesSpec(1).values().size(), 6);
  EXPECT_EQ(SnifferEntriesSpec(1).values().size(), 11);
}

// The merge of a quick edit into the pair current when the editor is left.
TEST(OverrideQuickEditMerge, KeepsWhatTheTextDidNotShowAndResetsWhatItDropped) {
  using K = NtpOverrideKey;
  const NtpEntriesSpec ntp(1);
  Ntp model;
  model.server = QStringLiteral("time.example.org");
  model.port = 1234;
  const OverridePair<K, Ntp> opened{{K::server, K::port}, model};
  // This text is the baseline of the merge. An entry counts as deleted only if it stood in this
  // text and is missing from the edited one.
  const QString opening = ntp.overrideYaml(opened.model, opened.keys);
  // Without the server line in the baseline, the case that deletes it would prove nothing.
  ASSERT_TRUE(opening.contains(QStringLiteral("time.example.org")));

  struct Case {
    const char* name;
    QString edited;
    OverridePair<K, Ntp> current;  // the pair when the editor is left
    std::function<void(const OverridePair<K, Ntp>&)> check;
  };
  // This pair holds an entry the opening text never showed, so its absence from the edited text
  // must not be taken for a deletion.
  OverridePair<K, Ntp> meanwhile = opened;  // an entry added elsewhere while editing
  meanwhile.keys.insert(K::writeToSystem);
  meanwhile.model.writeToSystem = true;
  // The case that adds an interval appends to the opening text, so it relies on that text ending
  // with a line break; otherwise the new line would run into the last value.
  const std::vector<Case> cases{
      {"unchanged text writes nothing", opening, opened, [&](const auto& r) { EXPECT_EQ(r, opened); }},
      {"deleted server line removes and resets it", QStringLiteral("port: 1234\n"), opened,
       [](const auto& r) {
         // The server line is gone, so its key goes and its value returns to the default, while
         // port is still in the text and keeps 1234.
         EXPECT_FALSE(r.keys.contains(K::server));
         EXPECT_EQ(r.model.server, defaultNtpServer());
         EXPECT_EQ(r.model.port, 1234);
       }},
      {"added interval line adds the entry with its value", opening + QStringLiteral("interval: 45\n"), opened,
       [](const auto& r) {
         EXPECT_TRUE(r.keys.contains(K::interval));
         EXPECT_EQ(r.model.interval, 45);
       }},
      {"an entry added meanwhile survives", QStringLiteral("server: time.example.org\nport: 99\n"), meanwhile,
       [](const auto& r) {
         // Here the result mixes both sources: writeToSystem comes from the current pair, and port
         // changes from 1234 to 99 through the text.
         EXPECT_TRUE(r.keys.contains(K::writeToSystem));
         EXPECT_TRUE(r.model.writeToSystem);
         EXPECT_EQ(r.model.port, 99);
       }},
      {"an emptied text removes every shown entry", QString(), opened,
       [](const auto& r) {
         // Both shown entries are dropped, and the port shows the reset: 1234 becomes the default
         // 123.
         EXPECT_TRUE(r.keys.isEmpty());
         EXPECT_EQ(r.model.port, 123);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Argument order matters, as both texts are QStrings and a swap would compile: the current
    // pair, the edited text, then the opening text.
    c.check(ntp.mergedQuickEdit(c.current, c.edited, opening));
  }
  // A text that no reading accepts throws; the caller writes nothing.
  for (const QString& bad : {QStringLiteral("port: [1, 2\n"), QStringLiteral("port: many\n"), QStringLiteral("colour: red\n")})
    EXPECT_ANY_THROW(ntp.mergedQuickEdit(opened, bad, opening)) << bad.toStdString();
}

TEST(OverrideQuickEditMerge, DnsTextNamesItsKeys) {
  const ProfileDnsEntriesSpec dns(1);
  // Opening with no keys means that each key in the result can only have come from the text.
  const OverridePair<DnsOverrideKey, Dns> opened{{}, Dns{}};
  const QString opening = dns.overrideYaml(opened.model, opened.keys);
  // The nested geoip-code under fallback-filter becomes one flat key, fallbackFilterGeoipCode,
  // while its value lands in the nested fallbackFilter record of the model.
  const auto merged = dns.mergedQuickEdit(opened, QStringLiteral("listen: 0.0.0.0:1053\nfallback-filter:\n  geoip-code: CN\n"), opening);
  EXPECT_TRUE(merged.keys.contains(DnsOverrideKey::listen));
  EXPECT_TRUE(merged.keys.contains(DnsOverrideKey::fallbackFilterGeoipCode));
  EXPECT_EQ(merged.model.listen, QStringLiteral("0.0.0.0:1053"));
  EXPECT_EQ(merged.model.fallbackFilter.geoipCode, QStringLiteral("CN"));
}

TEST(OverrideRowChecks, NumbersAndTexts) {
  const AppLocalizations& l = texts();
  const QString label = QStringLiteral("Port");
  // The two results must agree: stored has a value exactly when issue has none, so a text shown as
  // wrong is never stored.
  struct Case {
    QString typed;
    std::optional<QString> issue;
    std::optional<int64_t> stored;
  };
  // The cases fix the order of the checks: blanks are trimmed, then emptiness, number form and
  // range are tested. "-1" is a well-formed number and so gets the range message, while a lone "+"
  // gets the number message. The twenty nines exceed 64 bits but must still be reported as out of
  // range, not as no number.
  const std::vector<Case> cases{
      {QStringLiteral(" 123 "), std::nullopt, 123},
      {QStringLiteral("1"), std::nullopt, 1},
      {QStringLiteral("65535"), std::nullopt, 65535},
      {QString(), l.emptyTip(label), std::nullopt},
      {QStringLiteral("   "), l.emptyTip(label), std::nullopt},
      {QStringLiteral("1.5"), l.numberTip(label), std::nullopt},
      {QStringLiteral("-1"), l.numberRangeTip(label, "1", "65535"), std::nullopt},
      {QStringLiteral("+5"), std::nullopt, 5},
      {QStringLiteral("+"), l.numberTip(label), std::nullopt},
      {QStringLiteral("1 2"), l.numberTip(label), std::nullopt},
      {QStringLiteral("0"), l.numberRangeTip(label, "1", "65535"), std::nullopt},
      {QStringLiteral("65536"), l.numberRangeTip(label, "1", "65535"), std::nullopt},
      {QStringLiteral("99999999999999999999"), l.numberRangeTip(label, "1", "65535"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Both bounds are inclusive: 1 and 65535 pass, 0 and 65536 do not.
    EXPECT_EQ(override_checks::numberIssue(l, label, c.typed, 1, 65535), c.issue);
    EXPECT_EQ(override_checks::numberOf(c.typed, 1, 65535), c.stored);
  }

  // Texts: the DNS listen address (empty allowed, any host the check accepts), the test URL.
  const DnsEntriesSpec dns(patchDnsTarget());
  auto listen = std::dynamic_pointer_cast<const TextOverrideField<DnsOverrideKey, Dns>>(dns.fieldOf(DnsOverrideKey::listen));
  ASSERT_TRUE(listen);
  EXPECT_TRUE(listen->allowEmpty);
  // The host may be left out, as in ":53", but an IPv6 host needs brackets to keep its colons
  // apart from the port's.
  for (const char* ok : {":53", "[::1]:53", "0.0.0.0:1053", "127.0.0.1:53"})
    EXPECT_FALSE(listen->validator(ok, l).has_value()) << ok;
  // These fail for an unbracketed IPv6 host, port 0, a port above 65535 and a missing port.
  for (const char* bad : {"::1:53", "0.0.0.0:0", "0.0.0.0:65536", "0.0.0.0"})
    EXPECT_EQ(listen->validator(bad, l), l.invalidListenContent()) << bad;
  // A URL without a scheme and one without a host both get the same message.
  EXPECT_EQ(validateTestUrl(QStringLiteral("www.example.org/204"), l), l.urlTip(l.testUrl()));
  EXPECT_EQ(validateTestUrl(QStringLiteral("http://"), l), l.urlTip(l.testUrl()));
  EXPECT_FALSE(validateTestUrl(QStringLiteral("http://cp.example.org/generate_204"), l).has_value());
  // The spec is a temporary that ends with this statement; the shared pointer keeps the field
  // itself alive for the checks below.
  auto url = std::dynamic_pointer_cast<const TextOverrideField<GeneralOverrideKey, PatchClashConfig>>(
      GeneralOverrideSpec().fieldOf(GeneralOverrideKey::testUrl));
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->allowEmpty);
  EXPECT_EQ(url->maxLength, 2048);
}

TEST(OverrideRowChecks, OptionsKeepTheCurrentValueOffered) {
  const std::vector<int> options{1, 2, 3, 4};
  auto even = [](const int& v) { return v % 2 == 0; };
  // 3 fails the filter but is the current value, so it stays, and in its original place between 2
  // and 4. With 2 as the current value, 3 is dropped.
  EXPECT_EQ(offeredOptions<int>(options, 3, even), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(offeredOptions<int>(options, 2, even), (std::vector<int>{2, 4}));
  // An empty filter function lets all options through.
  EXPECT_EQ(offeredOptions<int>(options, 1, {}), options);
  // An unchanged list yields nullopt, meaning nothing to write. Order counts as a change, so the
  // same two items swapped are written.
  EXPECT_EQ(ConfigListEditItem::writtenFor({"a", "b"}, {"a", "b"}), std::nullopt);
  EXPECT_EQ(ConfigListEditItem::writtenFor({"b", "a"}, {"a", "b"}), (QStringList{"b", "a"}));
}

TEST(SnifferEntries, ProtocolRecords) {
  const SnifferEntriesSpec sniffer(1);
  using K = SnifferOverrideKey;
  Sniffer stored;
  // withSniff returns a changed copy, so its result must be assigned back. The ports stored here
  // must not reappear when the protocol is added below.
  stored = SnifferOverride::withSniff(stored, K::sniffTls, SnifferConfig{{"443", "8443"}, true});
  // Adding starts the protocol empty; removing leaves an empty record in the table.
  auto pair = sniffer.withKey({{}, stored}, K::sniffTls);
  EXPECT_TRUE(SnifferOverride::sniffOf(pair.model, K::sniffTls).ports.isEmpty());
  // An explicit false is stored so that the later check can tell a reset record, whose
  // overrideDest is unset, from one that merely reads as false.
  pair.model = SnifferOverride::withSniff(pair.model, K::sniffTls, SnifferConfig{{"443"}, false});
  pair = sniffer.withoutKeys(pair, {K::sniffTls});
  EXPECT_FALSE(pair.keys.contains(K::sniffTls));
  // The record is looked up by the table name "TLS", and the lookup must succeed before the next
  // lines dereference it.
  ASSERT_TRUE(pair.model.sniff.find(QStringLiteral("TLS")));
  EXPECT_TRUE(pair.model.sniff.find(QStringLiteral("TLS"))->ports.isEmpty());
  EXPECT_FALSE(pair.model.sniff.find(QStringLiteral("TLS"))->overrideDest.has_value());

  // The destination has three states, since unset differs from false; each must survive the
  // conversion in both directions.
  for (auto [d, v] : std::vector<std::pair<SniffDestination, std::optional<bool>>>{
           {SniffDestination::inherit, std::nullopt}, {SniffDestination::enabled, true}, {SniffDestination::disabled, false}}) {
    EXPECT_EQ(sniffDestinationValue(d), v);
    EXPECT_EQ(sniffDestinationOf(v), d);
  }
  EXPECT_EQ(sniffPortsText(texts(), {}), texts().defaultText());
  // Entries are counted, not ports: the range 8080-8090 is one item, so the text says two.
  EXPECT_EQ(sniffPortsText(texts(), {"80", "8080-8090"}), texts().itemsCount(2));
  EXPECT_EQ(sniffDestinationLabel(SniffDestination::inherit, texts()), texts().defaultText());

  auto src = std::dynamic_pointer_cast<const ListOverrideField<K, Sniffer>>(sniffer.fieldOf(K::skipSrcAddress));
  ASSERT_TRUE(src);
  EXPECT_EQ(src->maxLength, 64);
  for (const char* ok : {"GeoIP:CN", "rule-set:lan", "10.0.0.0/8", "fd00::/8"})
    EXPECT_FALSE(src->itemValidator(ok, texts()).has_value()) << ok;
  // A bare name is refused because it is neither an address range nor marked with a prefix such as
  // "rule-set:".
  EXPECT_EQ(src->itemValidator("lan", texts()), texts().invalidCidrContent());
}

// The app-wide target: each change reads the configuration as it is when applied.
TEST(OverrideTargets, AppWideChangesCompose) {
  sc::Container c;
  auto keep = c.listen(patchClashConfigProvider, [](const auto&, const auto&) {});
  PatchClashConfig start;
  // 7001 marks a setting outside the DNS part; the DNS writes below must hand it back unchanged.
  start.mixedPort = 7001;
  c.notifier(patchClashConfigProvider)->setValue(start);
  const auto entrySpec = std::make_shared<DnsEntriesSpec>(patchDnsTarget(), generalDnsOverrideKeys());
  const auto& target = entrySpec->target();
  // The callback gets the pair as it stands at the time of the call, so the second update sees the
  // ipv6 key the first one added. Working from a pair captured beforehand would lose it.
  target.update(c, [&](const auto& pair) { return entrySpec->withKey(pair, DnsOverrideKey::ipv6); });
  target.update(c, [&](const auto& pair) { return entrySpec->withKey(pair, DnsOverrideKey::listen); });
  // modelWriter turns a function from the old model and a value to a new model into a writer that
  // takes the container. It changes the value only; the count of two keys below shows that it adds
  // no entry.
  auto writeListen = target.modelWriter<QString>([](const Dns& d, const QString& v) {
    Dns n = d;
    n.listen = v;
    return n;
  });
  writeListen(c, QStringLiteral("0.0.0.0:1053"));
  const PatchClashConfig now = c.read(patchClashConfigProvider);
  EXPECT_TRUE(now.dnsOverrideKeys.contains(DnsOverrideKey::ipv6));
  EXPECT_TRUE(now.dnsOverrideKeys.contains(DnsOverrideKey::listen));
  EXPECT_EQ(now.dns.listen, QStringLiteral("0.0.0.0:1053"));
  EXPECT_EQ(now.mixedPort, 7001);
  EXPECT_EQ(target.current(c).keys.size(), 2);

  // The general section writes its keys into the same configuration, the DNS part kept.
  const GeneralOverrideSpec general;
  general.target().update(c, [&](const auto& pair) { return general.withKey(pair, GeneralOverrideKey::ipv6); });
  const PatchClashConfig after = c.read(patchClashConfigProvider);
  EXPECT_TRUE(after.generalOverrideKeys.contains(GeneralOverrideKey::ipv6));
  // Still two: the general section's ipv6 key goes into its own set and is not counted among the
  // DNS keys.
  EXPECT_EQ(after.dnsOverrideKeys.size(), 2);
}

}  // namespace
}  // namespace ks::views
