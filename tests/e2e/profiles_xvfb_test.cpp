// The custom proxies' road in the product's real window on a private X server, with the stand-in
// core and panel as processes: account page -> settings (the tools page) -> advanced
// configuration -> proxies. A share link typed into the list's quick edit becomes a listed proxy
// (the stand-in core reads it); its editor changes the server and saves; the database the product
// leaves behind holds the proxy with the link's name and values and the edit. A malformed line is
// refused with the alert naming it, and discarding the text stores nothing. The database is read only after the
// product has stopped, so that no second writer touches its live journal.
#include "tests/support/core_road.h"
#include "verdane/database/daos.h"
#include "verdane/database/database.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using kstest::fraction;
using kstest::settle;
using kstest::xdo;

// Places in the 800 x 600 window, from pictures of the pages.
const QPoint kAccount(24, 302);       // the rail's account entry, after profiles, plans and more
const QPoint kSettingsRow(420, 470);  // the account page's settings row, scrolled to the end
const QPoint kAdvancedRow(420, 417);  // the tools page's "Advanced configuration"
const QPoint kProxiesRow(420, 417);   // the advanced page's "Proxies" (custom section)
const QPoint kAdd(757, 68);           // the proxies page's add button, a menu: Add, Quick edit
const QPoint kQuickEditEntry(700, 106);
const QPoint kEditorBody(400, 300);   // the quick edit's text
const QPoint kBack(90, 68);
const QPoint kFirstRow(400, 148);
const QPoint kServerRow(420, 300);    // the proxy editor's "Server" field
const QPoint kSave(527, 519);         // the editor sheet's "Save"
const QRect kFirstRowText(84, 128, 220, 44);
const QRect kAlertBody(220, 200, 360, 200);  // the middle of the window, where an alert shows
const QPoint kDiscard(480, 382);             // the alert's "Confirm" (discard the changes)

// A real-world vless link: reality query, a percent-encoded emoji in the name.
const QString kLink = QStringLiteral(
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@example.com:443?encryption=none&flow=xtls-rprx-vision"
    "&security=reality&sni=www.microsoft.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc"
    "&sid=6ba85179e30d4fc2&type=tcp&headerType=none#Tokyo%20%E2%9C%A8");

using kstest::darkInk;
QJsonObject settings() { return kstest::threeCardSettings(); }

class ProfilesOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("profiles-xvfb-test", QStringLiteral("kestrova-gallery/profiles-e2e")); }

  // The custom proxies page, from the account page's settings row and the advanced page.
  void openCustomProxies() {
    press(kAccount, 1200);
    xdo({"mousemove", QString::number(400 + 420), QString::number(150 + 400)});
    for (int i = 0; i < 15; ++i) xdo({"click", "5"});
    settle(800);
    press(kSettingsRow, 1500);
    shot("profiles_e2e_tools");
    press(kAdvancedRow, 1500);
    shot("profiles_e2e_advanced");
    press(kProxiesRow, 1500);
  }
  // Types `lines` into the list's quick edit and leaves it (leaving applies the text).
  void quickEdit(const QStringList& lines) {
    press(kAdd, 1000);
    shot("profiles_e2e_add_menu");
    press(kQuickEditEntry, 1500);
    press(kEditorBody, 500);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i) xdo({"key", "Return"});
      xdo({"type", "--delay", "12", lines[i]});
    }
    settle(800);
    shot("profiles_e2e_quick_edit");
    press(kBack, 2000);
  }

  // The stored custom proxies, read once the product has stopped.
  QList<ks::CustomProxy> storedProxies() {
    stopProduct();
    ks::db::Database d(home.filePath("database.sqlite"), ks::db::Database::Options{true, {}});
    return d.customProxiesDao().query();
  }
};

TEST_F(ProfilesOnXvfb, AShareLinkBecomesAListedProxyWhoseEditIsStored) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  openCustomProxies();
  const QImage empty = shot("profiles_e2e_proxies_empty");
  EXPECT_LT(fraction(empty, kFirstRowText, darkInk), 0.005) << "the list is not empty at first";

  quickEdit({kLink});
  const QImage listed = shot("profiles_e2e_proxies_listed");
  EXPECT_GT(fraction(listed, kFirstRowText, darkInk), 0.01) << "no row for the link";

  // The row's editor: the server field takes a new value, Save stores it and closes the sheet.
  press(kFirstRow, 1500);
  shot("profiles_e2e_editor");
  press(kServerRow, 800);
  xdo({"key", "ctrl+a"});
  xdo({"type", "--delay", "25", "jp1.example.net"});
  settle(1200);
  shot("profiles_e2e_editor_edited");
  press(kSave, 2500);
  const QImage saved = shot("profiles_e2e_proxies_saved");
  // No sheet or dimming left over the page.
  EXPECT_GT(fraction(saved, QRect(300, 300, 400, 200), [](const QColor& c) { return c.lightness() > 200; }), 0.95)
      << "the editor did not close";

  const QList<ks::CustomProxy> stored = storedProxies();
  ASSERT_EQ(stored.size(), 1);
  const ks::CustomProxy& p = stored.front();
  EXPECT_EQ(p.name(), QStringLiteral("Tokyo ✨"));
  EXPECT_EQ(p.type(), QStringLiteral("vless"));
  EXPECT_EQ(p.definition.value("server", ""), "jp1.example.net");
  EXPECT_EQ(p.definition.value("port", 0), 443);
  EXPECT_EQ(p.definition.value("uuid", ""), "b831381d-6324-4d53-ad4f-8cda48b30811");
  EXPECT_EQ(p.definition.value("servername", ""), "www.microsoft.com");
  ASSERT_TRUE(p.definition.contains("reality-opts"));
  EXPECT_EQ(p.definition["reality-opts"].value("public-key", ""), "SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc");
  EXPECT_EQ(p.definition["reality-opts"].value("short-id", ""), "6ba85179e30d4fc2");
}

TEST_F(ProfilesOnXvfb, AMalformedLinkIsRefusedAndNothingIsStored) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  openCustomProxies();
  // The second line has no host: the quick edit names it and keeps the text open.
  quickEdit({kLink, QStringLiteral("vless://b831381d-6324-4d53-ad4f-8cda48b30811@:443#broken")});
  const QImage refused = shot("profiles_e2e_quick_edit_refused");
  EXPECT_GT(fraction(refused, kAlertBody, darkInk), 0.01) << "no alert over the quick edit";
  // "Discard the changes?": confirming leaves the list as it was, empty.
  press(kDiscard, 2000);
  const QImage left = shot("profiles_e2e_proxies_after_refusal");
  EXPECT_LT(fraction(left, kFirstRowText, darkInk), 0.005) << "a row after the refused edit";
  EXPECT_TRUE(storedProxies().isEmpty()) << "a refused quick edit stored proxies";
}

}  // namespace

namespace {

const QPoint kLinkEntry(700, 108);
const QPoint kLinkField(400, 304);       // the link dialog's URL field
const QPoint kFirstCard(200, 146);       // the grid's cards, two columns
const QPoint kSecondCard(600, 146);

// The way in and the two imports: the rail's "Profiles" shows the page; a link served by the
// panel stand-in fills the account's profile and, being current, reaches the core; a file picked
// in the platform's dialog becomes a second card, and a tap on either card makes it current.
TEST_F(ProfilesOnXvfb, TheRailOpensTheProfilesPageWhereLinkAndFileProfilesBecomeCurrent) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  QTemporaryDir files;
  const QString travel = kstest::writeTravelProfile(files);
  ASSERT_FALSE(travel.isEmpty());
  press(kstest::kProfilesEntry, 1500);
  const QImage page = shot("profiles_e2e_page");
  EXPECT_GT(fraction(page, QRect(84, 120, 300, 60), darkInk), 0.01) << "no card for the account's profile";

  // A link: the account's profile now comes from it, and the core gets its group.
  press(kstest::kProfilesAdd, 1000);
  shot("profiles_e2e_page_add_menu");
  press(kLinkEntry, 1200);
  press(kLinkField, 400);
  xdo({"type", "--delay", "12", panel->httpOrigin() + "/profiles/Office.yaml"});
  settle(400);
  shot("profiles_e2e_link_dialog");
  xdo({"key", "Return"});
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Office"); }, 30000))
      << "the core never got the linked profile: " << coreGroups().join(',').toStdString();
  shot("profiles_e2e_page_linked");

  // A file through the platform's dialog: a second card, current once tapped.
  press(kstest::kProfilesAdd, 1000);
  press(kstest::kProfilesAddFile, 1200);
  ASSERT_TRUE(answerFileDialog(QStringLiteral("^Open$"), travel, QStringLiteral("profiles_e2e_file_dialog"))) << "no file dialog opened";
  const QImage two = shot("profiles_e2e_page_two");
  EXPECT_GT(fraction(two, QRect(484, 120, 300, 60), darkInk), 0.01) << "no card for the file";
  press(kSecondCard, 1500);
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Travel"); }, 30000))
      << "the file profile never reached the core: " << coreGroups().join(',').toStdString();
  // Its own rule lines run with it.
  EXPECT_TRUE(kstest::waitFor([&] { return state()["rules"].toArray().contains(QStringLiteral("MATCH,Travel")); }, 30000))
      << "the file profile's rules never reached the core: "
      << QJsonDocument(state()["rules"].toArray()).toJson().toStdString();
  shot("profiles_e2e_page_file_current");
  press(kFirstCard, 1500);
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Office"); }, 30000))
      << "the linked profile did not come back: " << coreGroups().join(',').toStdString();
}

}  // namespace
