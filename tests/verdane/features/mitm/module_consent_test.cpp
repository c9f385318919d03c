// What the consent dialog says about a module, read from real module texts, and the template of a
// new module.
#include "verdane/common/modules/mitm_module.h"
#include "verdane/features/mitm/module_consent.h"
#include "verdane/features/mitm/module_editor.h"
#include "verdane/l10n/app_localizations.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;

namespace {

// Checks the wording of the consent question, the lines that describe network changes, the digest
// that stands for what was agreed to, and the text of a new module's template. Most cases go
// through questionOf, which parses a module text, derives the module record from the parsed
// content and hands both to mitmConsentQuestion. The digest cases skip the question and compare
// the digests of edited texts. Expected strings are English, so the messages are always loaded for
// that locale.
const AppLocalizations& en() { return appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English))); }

// Derives the record from the parsed content, so the two arguments of the question cannot
// disagree. The script count is the larger of the two lists: with none in `scripts` and one in
// `declaredScripts` it is 1.
MitmModule moduleOf(const MitmModuleContent& c) {
  MitmModule m;
  m.id = 7;
  m.name = QStringLiteral("Demo");
  m.scripts = std::max(c.scripts.size(), c.declaredScripts.size());
  m.asksConsent = c.asksConsent();
  return m;
}

// `hosts` holds the user's own host entries, which a module's entries may go over. Both settings
// default to empty, so a case passes only what it is about.
MitmConsentQuestion questionOf(const QString& text, const ProfileOverrides& overrides = {},
                               const OrderedMap<QString, QString>& hosts = {}) {
  const MitmModuleContent c = parseMitmModule(text, {});
  return mitmConsentQuestion(en(), moduleOf(c), c, hosts, overrides);
}

// Ends with a line break, so another section can be appended directly. The doubled backslashes
// leave a single one in the module text, where it escapes the dots of the pattern.
const QString kScript = QStringLiteral(
    "[Script]\nfix = type=http-response,pattern=^https?://api\\.example\\.com/v1,script-path=https://s.test/fix.js\n");

}  // namespace

TEST(MitmModuleTemplate, IsTheNameAndTheTwoSections) {
  EXPECT_EQ(mitmModuleTemplate(QStringLiteral("Module")),
            QStringLiteral("#!name=Module\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND%\n"));
  // Unchanged, it asks nothing.
  const MitmConsentQuestion q = questionOf(mitmModuleTemplate(QStringLiteral("Module")));
  EXPECT_FALSE(q.needsAnswer);
  EXPECT_FALSE(q.asks);
  // There is a digest even when there is nothing to ask; it is absent only for the module below
  // whose content could not be read.
  EXPECT_TRUE(q.digest.has_value());
}

TEST(MitmConsent, ChangeLinesByKeyAndEdit) {
  const AppLocalizations& l = en();
  struct Case {
    MitmNetworkChange change;
    QString title;
    QStringList value;
  };
  const QList<Case> cases{
      {{MitmNetworkKey::nameserver, std::nullopt, {}, MitmListEdit{false, {"1.1.1.1"}, {"8.8.8.8", "9.9.9.9"}}},
       "Nameserver", {"Adds 1.1.1.1 first", "Adds 8.8.8.8, 9.9.9.9"}},
      {{MitmNetworkKey::defaultNameserver, std::nullopt, {}, MitmListEdit{true, {"1.1.1.1"}, {"8.8.8.8"}}},
       "Default Nameserver", {"Replaced with 1.1.1.1, 8.8.8.8"}},
      {{MitmNetworkKey::fakeIpFilter, std::nullopt, {}, MitmListEdit{false, {}, {"*.lan"}}}, "Fake-IP filter", {"Adds *.lan"}},
      {{MitmNetworkKey::nameserverPolicy, QString("+.corp"), {"10.0.0.53", "10.0.0.54"}, std::nullopt},
       "Nameserver Policy", {"+.corp → 10.0.0.53, 10.0.0.54"}},
      {{MitmNetworkKey::hosts, QString("nas.lan"), {"192.168.1.5"}, std::nullopt}, "Hosts", {"nas.lan → 192.168.1.5"}},
      {{MitmNetworkKey::routeAddress, std::nullopt, {"10.0.0.0/8"}, std::nullopt}, "Route addresses", {"Adds 10.0.0.0/8"}},
      {{MitmNetworkKey::routeExcludeAddress, std::nullopt, {}, MitmListEdit{false, {"192.168.0.0/16"}, {}}},
       "Route exclude addresses", {"Adds 192.168.0.0/16 first"}},
      {{MitmNetworkKey::bypassDomain, std::nullopt, {}, MitmListEdit{true, {}, {"*.local"}}}, "Bypass domains",
       {"Replaced with *.local"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    EXPECT_EQ(mitmNetworkChangeTitle(l, c.change), c.title);
    EXPECT_EQ(mitmNetworkChangeValue(l, c.change), c.value);
  }
}

// Title and paragraphs by what the module does; the certificate paragraph comes first.
TEST(MitmConsent, TheQuestionNamesWhatTheModuleDoes) {
  // `%APPEND%` is an instruction of the module format, not a host, so the expected warning lists
  // the two names without it.
  const QString skip = QStringLiteral("[MITM]\nhostname = %APPEND% bank.example, pay.example\nskip-server-cert-verify = true\n");
  const QString clients = QStringLiteral("[MITM]\nhostname = %APPEND% a.test\nclient-source-address = 192.168.1.20\n");
  struct Case {
    const char* what;
    QString text;
    QString title;
    std::optional<QString> certificate;
    QStringList starts;  // the start of each further paragraph
  };
  // A module that only runs scripts gets the title about scripts. As soon as there is something
  // else to agree to, as in the second case, the general title takes its place.
  const QList<Case> cases{
      {"scripts", kScript, "Run this module's scripts?", std::nullopt, {"Its scripts read and change"}},
      {"scripts and unverified hosts", kScript + skip, "Turn on this module?",
       QString("Turning it on stops checking the certificates of these hosts' servers, so a server posing as one of "
               "them goes unnoticed: bank.example, pay.example"),
       {"Its scripts read and change"}},
      {"client sources", clients, "Turn on this module?", std::nullopt, {"It decrypts only for these clients: 192.168.1.20."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MitmConsentQuestion q = questionOf(c.text);
    ASSERT_TRUE(q.needsAnswer);
    EXPECT_EQ(q.title, c.title);
    EXPECT_EQ(q.certificateRisk, c.certificate);
    // The certificate warning is held apart from `paragraphs`, so the second case has just one
    // further paragraph. The sizes must match before the loop indexes one list by the other.
    ASSERT_EQ(q.paragraphs.size(), c.starts.size());
    for (int i = 0; i < c.starts.size(); ++i) EXPECT_TRUE(q.paragraphs[i].startsWith(c.starts[i])) << q.paragraphs[i].toStdString();
  }
  // The script paragraph no longer promises that updates run unasked; the product is Kestrova.
  const QString all = questionOf(kScript + clients).plainText();
  EXPECT_FALSE(all.contains(QStringLiteral("without asking again")));
  EXPECT_TRUE(all.contains(QStringLiteral("reach Kestrova from the TUN's address")));
  EXPECT_FALSE(all.contains(QStringLiteral("Verdane")));
}

TEST(MitmConsent, NetworkChangesListEachLineAndWhatGoesOverTheUsersSetting) {
  const QString text = QStringLiteral(
      "[General]\ndns-server = %INSERT% 1.1.1.1\n[Host]\nnas.lan = 192.168.1.5\n[MITM]\nhostname = %APPEND% a.test\n");
  // The user has the same host with another address, .9 against the module's .5; that is what
  // brings up the extra line.
  OrderedMap<QString, QString> hosts;
  hosts.insert(QStringLiteral("nas.lan"), QStringLiteral("192.168.1.9"));
  const MitmConsentQuestion q = questionOf(text, {}, hosts);
  ASSERT_TRUE(q.needsAnswer);
  EXPECT_EQ(q.title, QStringLiteral("Turn on this module?"));
  ASSERT_FALSE(q.paragraphs.isEmpty());
  // All network changes share the last paragraph: a heading, then a line for each entry.
  const QStringList lines = q.paragraphs.last().split(u'\n');
  EXPECT_EQ(lines.first(), QStringLiteral("While on, it overrides these network settings."));
  EXPECT_TRUE(lines.contains(QStringLiteral("• Hosts: nas.lan → 192.168.1.5"))) << q.paragraphs.last().toStdString();
  // If the entry is missing, indexOf gives -1 and the line compared below is the heading, so that
  // check fails as well.
  const qsizetype host = lines.indexOf(QStringLiteral("• Hosts: nas.lan → 192.168.1.5"));
  ASSERT_LT(host + 1, lines.size());
  // The note is indented and stands directly under the entry it belongs to.
  EXPECT_EQ(lines[host + 1], QStringLiteral("  Goes over your setting"));
  // Without the user's own entry there is no second line.
  EXPECT_FALSE(questionOf(text).plainText().contains(QStringLiteral("Goes over your setting")));
}

TEST(MitmConsent, AnUnreadableModuleAsksAndSaysSo) {
  MitmModule m;
  m.id = 3;
  m.name = QStringLiteral("Gone");
  // Passing no content is what marks the module as unreadable. The record itself sets neither
  // scripts nor consent, and still the question needs an answer.
  const MitmConsentQuestion q = mitmConsentQuestion(en(), m, std::nullopt, {}, {});
  EXPECT_TRUE(q.needsAnswer);
  EXPECT_TRUE(q.asks);
  // Without content there is nothing a digest could stand for.
  EXPECT_FALSE(q.digest.has_value());
  EXPECT_EQ(q.title, QStringLiteral("Turn on this module?"));
  EXPECT_EQ(q.paragraphs, QStringList{en().mitmModuleUnreadableRisk()});
}

// The digest covers scripts, unverified hosts, client sources and network changes, and nothing else.
TEST(MitmConsent, TheDigestFollowsOnlyWhatConsentCovers) {
  const QString base = QStringLiteral("#!name=A\n") + kScript + QStringLiteral("[MITM]\nhostname = %APPEND% a.test\n");
  const QString digest = parseMitmModule(base, {}).consentDigest();
  // Also rules out empty digests, which would equal one another and let the unchanged cases pass
  // for nothing.
  EXPECT_EQ(digest.size(), 64);
  struct Case {
    const char* what;
    QString text;
    bool same;
  };
  // `base` ends inside [MITM], so a line added at its end belongs to that section; the nameserver
  // case has to open [General] first. The replacing cases work on a copy, because QString::replace
  // changes the string in place.
  const QList<Case> cases{
      {"another name", QString(base).replace("#!name=A", "#!name=B"), true},
      {"another decrypted host", QString(base).replace("a.test", "b.test"), true},
      {"another script", QString(base).replace("fix.js", "other.js"), false},
      {"an unverified host", base + "skip-server-cert-verify = true\n", false},
      {"a client source", base + "client-source-address = 10.0.0.2\n", false},
      {"a nameserver", base + "[General]\ndns-server = 1.1.1.1\n", false},
  };
  // Each result is compared with `same`, so the loop covers both the edits that must keep the
  // digest and those that must change it.
  for (const Case& c : cases)
    EXPECT_EQ(parseMitmModule(c.text, {}).consentDigest() == digest, c.same) << c.what;
}
