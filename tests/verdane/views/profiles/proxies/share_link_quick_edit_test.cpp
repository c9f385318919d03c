// The custom proxy editor's quick edit of one proxy as a share link, against the stand-in core
// over the real pipe: the dialog opens on the proxy's link, refuses two links, closes on the
// unchanged one, and fills the form from an edited one (name kept or made free, fields the link
// cannot carry kept for the same type); the form's save then stores what was filled.
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/verdane/views/profiles/rules/rules_rig.h"
#include "verdane/core/core_provider.h"
#include "verdane/views/profiles/proxies/custom_proxies_view.h"
#include "verdane/views/profiles/proxies/share_link_dialog.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

using testing::Look;
using testing::RulesRig;

CustomProxy tokyo() {
  CustomProxy p;
  p.id = 1;
  p.definition = Json{{"name", "Tokyo"}, {"type", "trojan"}, {"server", "jp.example.com"}, {"port", 443},
                      {"password", "p@ss"}, {"dialer-proxy", "relay"}};
  p.order = QStringLiteral("a0");
  return p;
}

void seed(db::Database& d) {
  d.customProxiesDao().put(tokyo());
  // A custom profile with a group named "Edge": an imported name must step around it.
  Profile owner;
  owner.id = 9;
  owner.type = ProfileType::custom;
  owner.label = QStringLiteral("Custom");
  d.profilesDao().put(owner);
  ProxyGroup g;
  g.id = 100;
  g.name = QStringLiteral("Edge");
  d.proxyGroupsDao().put(g, 9);
}

struct QuickEditRig {
  // The application first: the core's pipe and the tester both need it.
  QGuiApplication& app = tk::test::ensureApplication();
  kstest::StartedStandinCore core;
  RulesRig rig{{800, 900}, Look{}, seed,
               {sc::overrideWithValue(core::coreHandlerProvider, core.core.controller.get())}};

  // Settles until `done`, letting the core answer over its pipe, for at most five seconds.
  bool settleUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) rig.settle(4);
    rig.settle();
    return done();
  }
  const ShareLinkDialog* dialog() {
    auto found = rig.t.elements(tk::test::byType<ShareLinkDialog>());
    return found.empty() ? nullptr : static_cast<const ShareLinkDialog*>(&found.back()->view());
  }
  // The dialog's input: the last editable text on screen.
  tk::Element* input() {
    auto fields = rig.t.elements(tk::test::byType<tk::EditableText>());
    return fields.empty() ? nullptr : fields.back();
  }
  QString inputText() {
    tk::Element* e = input();
    return e ? static_cast<const tk::EditableText&>(e->view()).controller->text() : QString();
  }
  // Opens the editor of the stored proxy, then its quick edit; the dialog's first text.
  QString open() {
    rig.kept.push_back(rig.container->listen(customProxiesProvider, [](const auto&, const auto&) {}));
    rig.kept.push_back(rig.container->listen(customGroupNamesProvider, [](const auto&, const auto&) {}));
    rig.settle();
    (void)rig.push(tk::mk<CustomProxiesView>());
    rig.tapText(QStringLiteral("Tokyo"));
    EXPECT_TRUE(rig.shows(QStringLiteral("Edit proxy")));
    EXPECT_TRUE(rig.press(QStringLiteral("Quick edit")));
    EXPECT_TRUE(settleUntil([this] { return dialog() != nullptr; })) << "no dialog";
    return inputText();
  }
  void submit(const QString& text) {
    tk::Element* e = input();
    ASSERT_NE(e, nullptr);
    rig.t.enterText(tk::test::byPredicate([e](tk::Element* x) { return x == e; }), text);
    rig.settle();
    rig.tapText(QStringLiteral("Confirm"));
    settleUntil([this] { return dialog() == nullptr; });
  }
  // Saves the form (the core validates it) and gives the stored proxy.
  CustomProxy saved() {
    EXPECT_TRUE(rig.press(QStringLiteral("Save")));
    settleUntil([this] { return !rig.shows(QStringLiteral("Edit proxy")); });
    const QList<CustomProxy> all = rig.onDb([](db::Database& d) { return d.customProxiesDao().query(); });
    return all.isEmpty() ? CustomProxy{} : all.front();
  }
};

// The link the dialog opens with, with its port changed.
QString withPort(QString link, int port) { return link.replace(QStringLiteral(":443"), QStringLiteral(":%1").arg(port)); }
// The link with its name (the part after "#") replaced; an empty name drops the "#".
QString withName(const QString& link, const QString& name) {
  const QString head = link.left(link.indexOf(u'#') < 0 ? link.size() : link.indexOf(u'#'));
  return name.isEmpty() ? head : head + u'#' + name;
}

TEST(ShareLinkQuickEdit, TwoLinksAreRefusedAndTheUnchangedLinkChangesNothing) {
  QuickEditRig q;
  const QString link = q.open();
  ASSERT_TRUE(link.startsWith(QStringLiteral("trojan://"))) << link.toStdString();
  ASSERT_TRUE(q.rig.shows(QStringLiteral("Quick edit")));

  // Two links: the dialog stays, saying to use the list's quick edit.
  q.submit(link + u'\n' + withPort(link, 8443));
  ASSERT_NE(q.dialog(), nullptr) << "two links closed the dialog";
  EXPECT_TRUE(q.rig.shows(QStringLiteral("Enter one link here; edit several from the quick edit of the list")));
  q.rig.picture(QStringLiteral("share_link_dialog_two_links"));

  // The link as it opened: the dialog closes and the form is as it was.
  q.submit(link);
  EXPECT_EQ(q.dialog(), nullptr);
  EXPECT_TRUE(q.rig.shows(QStringLiteral("Edit proxy")));
  const CustomProxy stored = q.saved();
  EXPECT_EQ(stored.name(), QStringLiteral("Tokyo"));
  EXPECT_EQ(stored.definition.value("port", 0), 443);
  EXPECT_EQ(stored.definition.value("dialer-proxy", ""), "relay");
}

TEST(ShareLinkQuickEdit, AnEditedLinkFillsTheFormKeepingWhatTheLinkCannotCarry) {
  struct Case {
    const char* what;
    std::function<QString(const QString&)> edit;
    const char* name;
    int port;
  } cases[] = {
      {"only the port", [](const QString& l) { return withPort(l, 8443); }, "Tokyo", 8443},
      {"no name: the proxy keeps its own", [](const QString& l) { return withName(withPort(l, 2053), QString()); }, "Tokyo", 2053},
      {"a group's name: the first free numbered one", [](const QString& l) { return withName(l, QStringLiteral("Edge")); }, "Edge-01", 443},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuickEditRig q;
    const QString link = q.open();
    ASSERT_TRUE(link.startsWith(QStringLiteral("trojan://"))) << link.toStdString();
    q.submit(c.edit(link));
    ASSERT_EQ(q.dialog(), nullptr) << "the dialog stayed open";
    q.rig.picture(QStringLiteral("share_link_filled"));
    const CustomProxy stored = q.saved();
    EXPECT_EQ(stored.id, 1);
    EXPECT_EQ(stored.name(), QString::fromLatin1(c.name));
    EXPECT_EQ(stored.definition.value("port", 0), c.port);
    EXPECT_EQ(stored.definition.value("password", ""), "p@ss");
    EXPECT_EQ(stored.definition.value("dialer-proxy", ""), "relay") << "a field the link cannot carry was lost";
  }
}

// A link of another type replaces the definition: the old type's extra fields go with it.
TEST(ShareLinkQuickEdit, AnotherTypeDropsTheFieldsTheLinkCannotCarry) {
  QuickEditRig q;
  q.open();
  q.submit(QStringLiteral("ss://YWVzLTEyOC1nY206c2VjcmV0@jp.example.com:8388#Tokyo"));
  ASSERT_EQ(q.dialog(), nullptr);
  const CustomProxy stored = q.saved();
  EXPECT_EQ(stored.definition.value("type", ""), "ss");
  EXPECT_EQ(stored.name(), QStringLiteral("Tokyo"));
  EXPECT_FALSE(stored.definition.contains("dialer-proxy"));
}

}  // namespace
}  // namespace ks::views
