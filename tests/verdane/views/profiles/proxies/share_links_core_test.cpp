// The list-wide share-link edit against the stand-in core over the real pipe: the stored proxies'
// links, an edited text with a changed, a new and a removed line, and what the save would store;
// names and values arrive as the links carry them and what links cannot carry stays.
#include "platform/toolkit/testing/tester.h"
#include "tests/support/core_home.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/views/profiles/proxies/share_link_edit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

const AppLocalizations& en() { return appLocalizationsDelegate().load(AppLocale::fromQLocale(QLocale(QLocale::English))); }

CustomProxy stored(int64_t id, Json definition) {
  CustomProxy p;
  p.id = id;
  p.definition = std::move(definition);
  p.order = QStringLiteral("a%1").arg(id);
  return p;
}

TEST(ShareLinksWithTheCore, EditedLinesBecomeTheNewList) {
  // The GUI application, not a plain one: the quick-edit tests of this program draw views, and a
  // program has one application only.
  tk::test::ensureApplication();
  QTemporaryDir home;
  kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH);
  kstest::StandinCoreProcess core(home.path());
  kstest::syncWait(rt::toTask(core.service->start()));
  kstest::syncWait(core.controller->init(11));
  const ShareLinkCodec codec = ShareLinkCodec::of(core.controller.get());

  const QList<CustomProxy> proxies{
      stored(1, {{"name", "🇯🇵 Tokyo"}, {"type", "trojan"}, {"server", "jp.example.com"}, {"port", 443}, {"password", "p@ss"},
                 {"udp", false}, {"dialer-proxy", "relay"}}),
      stored(2, {{"name", "wg"}, {"type", "wireguard"}, {"server", "1.2.3.4"}, {"port", 51820}, {"private-key", "k"}}),
      stored(3, {{"name", "old"}, {"type", "ss"}, {"server", "o.example"}, {"port", 8388}, {"cipher", "aes-128-gcm"}, {"password", "x"}}),
  };
  QList<Json> definitions;
  for (const auto& p : proxies) definitions.append(p.definition);
  const QList<QString> links = kstest::syncWait(codec.encode(definitions));
  ASSERT_EQ(links.size(), 3);
  EXPECT_TRUE(links[1].isEmpty());  // wireguard has no link form and stays out of the text
  const QString text = ShareLinkEdit::textOf(links);
  EXPECT_EQ(text.count(u'\n'), 1);

  // Tokyo's port changed, "old" removed, a new ss line with an escaped emoji name added.
  QString changed = links[0];
  changed.replace(QStringLiteral(":443"), QStringLiteral(":8443"));
  const QString added = QStringLiteral("ss://YWVzLTI1Ni1nY206c2VjcmV0@[2001:db8::5]:8388#%F0%9F%87%AD%F0%9F%87%B0%20HK%2C%20%E2%80%9Cpremium%E2%80%9D");
  const ShareLinkEdit edit = ShareLinkEdit::read(changed + "\n\n" + added, links, proxies);
  int64_t next = 500;
  const QList<CustomProxy> out = kstest::syncWait(shareLinkEditResult(codec, edit, {}, &en(), [&next] { return next++; }));
  ASSERT_EQ(out.size(), 3);
  // The proxy without a link followed a proxy whose line changed: it moves to the start.
  EXPECT_EQ(out[0], proxies[1]);
  // Same name and type: the same proxy, with what the link cannot carry.
  EXPECT_EQ(out[1].id, 1);
  EXPECT_EQ(out[1].definition["port"], 8443);
  EXPECT_EQ(out[1].definition["name"], "🇯🇵 Tokyo");
  EXPECT_EQ(out[1].definition["password"], "p@ss");
  EXPECT_EQ(out[1].definition["udp"], false);
  EXPECT_EQ(out[1].definition["dialer-proxy"], "relay");
  EXPECT_EQ(out[2].id, 500);
  EXPECT_EQ(out[2].definition["name"], "🇭🇰 HK, “premium”");
  EXPECT_EQ(out[2].definition["server"], "2001:db8::5");
  EXPECT_TRUE(replacedQuestion(en(), proxies, out)->contains(QStringLiteral("deleted: old.")));

  // A line the core cannot read, and one it refuses, are named by their line; nothing is returned.
  try {
    kstest::syncWait(shareLinkEditResult(codec, ShareLinkEdit::read(links[0] + "\nvless://nohost@:1", links, proxies), {}, &en(),
                                         [&next] { return next++; }));
    ADD_FAILURE() << "no failure";
  } catch (const files::MessageException& e) {
    EXPECT_EQ(e.message(), "Line 2: No proxy could be read from the links");
  }
  try {
    kstest::syncWait(shareLinkEditResult(codec, ShareLinkEdit::read("\nvless://not-a-uuid@example.com:443#v", links, proxies), {}, &en(),
                                         [&next] { return next++; }));
    ADD_FAILURE() << "no failure";
  } catch (const files::MessageException& e) {
    EXPECT_EQ(e.message(), "Line 2: \"uuid\" is not a UUID");
  }
}

}  // namespace
}  // namespace ks::views
