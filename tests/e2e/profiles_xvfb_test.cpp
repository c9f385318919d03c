// The custom proxies' road in the product's real window on a private X server, with the stand-in
// core and panel as processes: account page -> settings (the tools page) -> advanced
// configuration -> proxies. A share link typed into the list's quick edit becomes a listed proxy
// (the stand-in core reads it); its editor changes the server and saves; the database the product
// leaves behind holds the proxy with the link's name and values and the edit. A malformed line is
// refused with the alert naming it, and discarding the text stores nothing. An age-encrypted file
// asks for its key: a wrong one is refused, the right one opens it and is stored protected. The
// database is read only after the product has stopped, so that no second writer touches its live
// journal.
#include "tests/support/core_road.h"
#include "verdane/database/daos.h"
#include "verdane/database/database.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <optional>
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
const QPoint kBack(42, 68);            // a sheet page's back button; the page widens over the whole window
const QPoint kFirstRow(400, 148);
const QPoint kServerRow(420, 300);    // the proxy editor's "Server" field
const QPoint kSave(582, 106);         // the editor sheet's bar "Save" (the check mark); the sheet is centred in the window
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
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Office"); }, kstest::kGuardMs))
      << "the core never got the linked profile: " << coreGroups().join(',').toStdString();
  shot("profiles_e2e_page_linked");

  // A file through the platform's dialog: a second card, current once tapped.
  press(kstest::kProfilesAdd, 1000);
  press(kstest::kProfilesAddFile, 1200);
  ASSERT_TRUE(answerFileDialog(QStringLiteral("^Open$"), travel, QStringLiteral("profiles_e2e_file_dialog"))) << "no file dialog opened";
  const QImage two = shot("profiles_e2e_page_two");
  EXPECT_GT(fraction(two, QRect(484, 120, 300, 60), darkInk), 0.01) << "no card for the file";
  press(kSecondCard, 1500);
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Travel"); }, kstest::kGuardMs))
      << "the file profile never reached the core: " << coreGroups().join(',').toStdString();
  // Its own rule lines run with it.
  EXPECT_TRUE(kstest::waitFor([&] { return state()["rules"].toArray().contains(QStringLiteral("MATCH,Travel")); }, kstest::kGuardMs))
      << "the file profile's rules never reached the core: "
      << QJsonDocument(state()["rules"].toArray()).toJson().toStdString();
  shot("profiles_e2e_page_file_current");
  press(kFirstCard, 1500);
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Office"); }, kstest::kGuardMs))
      << "the linked profile did not come back: " << coreGroups().join(',').toStdString();
}

// A link that cannot be fetched ends in an alert; Enter closes it, and the next press on the
// page's add button, at once, opens the add menu.
TEST_F(ProfilesOnXvfb, EnterClosesAnAlertAndTheNextPressOpensTheAddMenu) {
  startProduct(settings());
  if (HasFatalFailure()) return;
  press(kstest::kProfilesEntry, 1500);
  const QImage page = shot("profiles_e2e_alert_page");
  press(kstest::kProfilesAdd, 1000);
  press(kLinkEntry, 1200);
  press(kLinkField, 400);  // the link dialog leaves its field without focus
  xdo({"type", "--delay", "12", "http://127.0.0.1:1/none.yaml"});
  settle(400);
  xdo({"key", "Return"});
  QImage alert;
  ASSERT_TRUE(kstest::waitFor([&] {
    alert = shot("profiles_e2e_alert");
    return fraction(alert, QRect(200, 200, 400, 200), darkInk) > 0.01;
  }, kstest::kGuardMs)) << "no alert for the link";
  settle(1200);
  shot("profiles_e2e_alert");
  // The pointer waits over the add button; the press follows the key at once.
  xdo({"mousemove", QString::number(400 + kstest::kProfilesAdd.x()), QString::number(150 + kstest::kProfilesAdd.y())});
  settle(300);
  xdo({"key", "Return", "mousedown", "1", "sleep", "0.05", "mouseup", "1"});
  settle(1000);
  const QImage menu = shot("profiles_e2e_alert_add_menu");
  EXPECT_LT(fraction(menu, QRect(200, 200, 400, 200), darkInk), 0.005) << "the alert stayed";
  // The menu's entries under the button: "File", "Link", "Custom".
  const QRect entries(620, 40, 160, 150);
  EXPECT_GT(fraction(menu, entries, darkInk), fraction(page, entries, darkInk) + 0.01) << "the press after Enter did not open the menu";
  xdo({"key", "Escape"});
  settle(800);
}

}  // namespace

namespace {

// An age key pair of Debian's age-keygen: the secret key and its recipient; none without age.
std::optional<std::pair<QString, QString>> ageKeyPair() {
  QProcess keygen;
  keygen.start(QStringLiteral("age-keygen"), QStringList{});
  if (!keygen.waitForFinished(10000) || keygen.exitCode() != 0) return std::nullopt;
  QString secret, recipient;
  for (const QString& line : QString::fromUtf8(keygen.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("AGE-SECRET-KEY-"))) secret = line.trimmed();
    if (line.startsWith(QLatin1String("# public key: "))) recipient = line.mid(14).trimmed();
  }
  if (secret.isEmpty() || recipient.isEmpty()) return std::nullopt;
  return std::pair{secret, recipient};
}

// `text` encrypted to `recipient` with `age -r`, in age's armored form, written to `path`.
bool writeAgeEncrypted(const QString& path, const QString& recipient, const QByteArray& text) {
  QProcess age;
  age.start(QStringLiteral("age"), {QStringLiteral("--encrypt"), QStringLiteral("--armor"), QStringLiteral("-r"), recipient,
                                    QStringLiteral("-o"), path});
  age.write(text);
  age.closeWriteChannel();
  return age.waitForFinished(10000) && age.exitCode() == 0 && QFileInfo(path).size() > 0;
}

const QPoint kKeyField(400, 300);  // the key dialog's field
const QRect kDialogBody(200, 200, 400, 200);  // the middle of the window, where a dialog shows

class AgeProfileOnXvfb : public ProfilesOnXvfb {
 protected:
  // Picks `file` through the profiles page's "File" entry and the platform's open dialog.
  void pickFile(const QString& file, const QString& shotName) {
    press(kstest::kProfilesAdd, 1000);
    press(kstest::kProfilesAddFile, 1200);
    ASSERT_TRUE(answerFileDialog(QStringLiteral("^Open$"), file, shotName)) << "no file dialog opened";
  }
  // Waits for the key dialog, types `key` into it and confirms with Return.
  void answerKey(const QString& key, const QString& shotName) {
    QImage asked;
    ASSERT_TRUE(kstest::waitFor([&] {
      asked = shot(shotName);
      return fraction(asked, kDialogBody, darkInk) > 0.01;
    }, kstest::kGuardMs)) << "no key dialog";
    press(kKeyField, 500);
    xdo({"type", "--delay", "8", key});
    settle(400);
    shot(shotName + "_typed");
    xdo({"key", "Return"});
    settle(2500);
  }
  // The stored profiles, read once the product has stopped.
  QList<ks::Profile> storedProfiles() {
    stopProduct();
    ks::db::Database d(home.filePath("database.sqlite"), ks::db::Database::Options{true, {}});
    return d.profilesDao().query();
  }
};

// An age-encrypted file picked for import asks for its secret key in a dialog: a wrong key fails
// with age's reason in an alert and adds no card; the right one adds the profile, which opens (a
// tap makes it current and the core runs its group), and the key is stored with it for its later
// updates, never in the clear.
TEST_F(AgeProfileOnXvfb, AnAgeEncryptedFileAsksForItsKeyAndOpensWithTheRightOne) {
  const auto keys = ageKeyPair();
  const auto other = ageKeyPair();
  if (!keys || !other) GTEST_SKIP() << "age is not installed";
  QTemporaryDir files;
  const QString sealed = files.filePath("Harbor.yaml");
  ASSERT_TRUE(writeAgeEncrypted(sealed, keys->second,
                                "mixed-port: 7890\nmode: rule\nproxies:\n"
                                "  - {name: quay, type: ss, server: 127.0.0.1, port: 3, cipher: aes-128-gcm, password: standin}\n"
                                "proxy-groups:\n  - {name: Harbor, type: select, proxies: [quay, DIRECT]}\n"
                                "rules:\n  - MATCH,Harbor\n"));
  startProduct(settings());
  if (HasFatalFailure()) return;
  press(kstest::kProfilesEntry, 1500);
  const QImage page = shot("age_e2e_page");

  // A wrong key: the alert names age's reason; no second card.
  pickFile(sealed, QStringLiteral("age_e2e_file_dialog"));
  if (HasFatalFailure()) return;
  answerKey(other->first, QStringLiteral("age_e2e_key_dialog_wrong"));
  if (HasFatalFailure()) return;
  const QImage refused = shot("age_e2e_refused");
  EXPECT_GT(fraction(refused, kDialogBody, darkInk), 0.01) << "no alert for the wrong key";
  // Escape closes the alert as the back key closes any dialog.
  xdo({"key", "Escape"});
  settle(1500);
  const QImage closed = shot("age_e2e_refused_closed");
  EXPECT_LT(fraction(closed, kDialogBody, darkInk), 0.005) << "the alert stayed";
  EXPECT_LT(fraction(closed, QRect(484, 120, 300, 60), darkInk), 0.005) << "a card for a file the key did not open";

  // The right key, given with blanks around it: a second card, current once tapped.
  pickFile(sealed, QStringLiteral("age_e2e_file_dialog_again"));
  if (HasFatalFailure()) return;
  answerKey(QStringLiteral("  ") + keys->first + QStringLiteral(" "), QStringLiteral("age_e2e_key_dialog"));
  if (HasFatalFailure()) return;
  const QImage two = shot("age_e2e_added");
  EXPECT_GT(fraction(two, QRect(484, 120, 300, 60), darkInk), 0.01) << "no card for the encrypted file";
  press(kSecondCard, 1500);
  EXPECT_TRUE(kstest::waitFor([&] { return coreGroups().contains("Harbor"); }, kstest::kGuardMs))
      << "the encrypted profile never reached the core: " << coreGroups().join(',').toStdString();
  shot("age_e2e_current");

  const QList<ks::Profile> stored = storedProfiles();
  ASSERT_EQ(stored.size(), 2);
  const auto harbor = std::find_if(stored.begin(), stored.end(), [](const ks::Profile& p) { return p.label.contains("Harbor"); });
  ASSERT_NE(harbor, stored.end());
  EXPECT_EQ(harbor->ageSecretKey, keys->first);
  for (const char* name : {"database.sqlite", "database.sqlite-wal"}) {
    QFile db(home.filePath(name));
    if (!db.open(QIODevice::ReadOnly)) continue;
    EXPECT_FALSE(db.readAll().contains(keys->first.mid(16).toLatin1())) << "the key is stored in the clear in " << name;
  }
}

}  // namespace
