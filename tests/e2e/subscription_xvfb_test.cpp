// The account's subscription in the product's real window on a private X server, with the
// stand-in core and panel as processes: the panel hands it out sealed for the signed-in account
// ("SN2."), and the sign-in on the page installs it, stores it enciphered and sets the core up
// with it; a subscription whose body does not open shows its failure in the window.
#include "tests/support/core_road.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

class SubscriptionOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("subscription-xvfb-test", QStringLiteral("kestrova-gallery/subscription-e2e")); }

  // The first node the reader shows whose name contains `part`.
  std::optional<kstest::ReaderNode> nodeContaining(const QString& part) {
    for (const kstest::ReaderNode& n : reader->nodes())
      if (n.name.contains(part)) return n;
    return std::nullopt;
  }

  // A click in the middle of the last node of a role ending in `role` whose name starts with
  // `start`, once it has come to rest (the same place on two readings); false when it never does.
  bool clickStartingWith(const QString& start, const QString& role = QStringLiteral("button")) {
    QRect last, now;
    const bool settled = kstest::waitFor(
        [&] {
          last = now;
          now = QRect();
          for (const kstest::ReaderNode& n : reader->nodes())
            if (n.role.endsWith(role) && n.name.startsWith(start)) now = reader->extents(n);
          return !now.isEmpty() && now == last;
        },
        kstest::kGuardMs);
    if (settled) kstest::clickOnScreen(now.center().x(), now.center().y());
    return settled;
  }

  // Signs in on the page while the panel hands out the subscription in `form`, which does not
  // open: the dashboard asks for an update of the nodes, the proxies page's update brings the
  // loader's failure banner, and nothing reaches the core.
  void failureShows(const QString& form) {
    panel->control(QStringLiteral(R"({"subscriptionForm":"%1","cipherSettings":"%2"})")
                       .arg(form, home.filePath("cipher.json"))
                       .toUtf8());
    keepOutput = true;
    startAndSignIn(QJsonObject{});
    ASSERT_FALSE(HasFatalFailure());
    const ks::AppLocalizations& l = ks::currentAppLocalizations();
    const QString failed = l.updateProfileFailed(QString());
    ASSERT_TRUE(kstest::waitFor([&] { return kstest::seen(*panel, "GET", "/api/v1/client/subscribe") > 0; }, kstest::kGuardMs))
        << "no download";
    bool asks = false;
    ASSERT_TRUE(kstest::waitFor([&] { return asks = asks || nodeContaining(l.clickToUpdateNodes()).has_value(); }, kstest::kGuardMs))
        << kstest::readerView(*reader).toStdString();
    shot("subscription_unopened_" + form + "_dashboard");
    ASSERT_TRUE(clickStartingWith(l.nodeSelection())) << kstest::readerView(*reader).toStdString();
    // The proxies page's update is in its bar's overflow menu (the bar's last "More").
    ASSERT_TRUE(clickStartingWith(l.more())) << kstest::readerView(*reader).toStdString();
    ASSERT_TRUE(clickStartingWith(l.renewSubscription(), QString())) << kstest::readerView(*reader).toStdString();
    // The banner's text is what the product logs as it shows it (the reader's tree of a live
    // banner is not always readable); the window shows the banner in the error container's pink
    // across the top of the page.
    QString shown;
    ASSERT_TRUE(kstest::waitFor(
        [&] {
          const QString log = QString::fromUtf8(output());
          const qsizetype at = log.indexOf(QLatin1String("banner: ") + failed);
          if (at >= 0) shown = log.mid(at + 8, log.indexOf(QLatin1Char('\n'), at) - at - 8).trimmed();
          return at >= 0;
        },
        kstest::kGuardMs))
        << output().toStdString();
    EXPECT_GT(shown.size(), failed.size()) << "the failure itself follows the prefix: " << shown.toStdString();
    QImage picture;
    const QRect band(200, 75, 400, 30);
    const auto pink = [](const QColor& c) { return c.red() > 230 && c.green() < 235 && c.green() > 170 && c.blue() < 235; };
    EXPECT_TRUE(kstest::waitFor([&] { return kstest::fraction(picture = shot("subscription_unopened_" + form + "_banner"), band, pink) > 0.5; },
                                kstest::kGuardMs))
        << "no banner over the page";
    EXPECT_FALSE(coreGroups().contains("Proxy"));
    // The sign-in cleared the subscription profile's traces in the core without a failure.
    EXPECT_FALSE(output().contains("clearEffect(")) << output().toStdString();
  }
};

TEST_F(SubscriptionOnXvfb, ASubscriptionSealedForTheAccountReachesTheCore) {
  panel->control(QStringLiteral(R"({"subscriptionForm":"sn2","cipherSettings":"%1"})")
                     .arg(home.filePath("cipher.json"))
                     .toUtf8());
  // Waits for the window and for the core holding the subscription's groups.
  startProduct(QJsonObject{});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(pick("Proxy"), "alpha");
  EXPECT_GT(kstest::seen(*panel, "GET", "/api/v1/client/subscribe"), 0);
  // The installed profile is the one file in the profiles folder, kept enciphered.
  const QFileInfoList files = QDir(home.filePath("profiles")).entryInfoList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  QFile installed(files[0].filePath());
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
  const QByteArray bytes = installed.readAll();
  EXPECT_GT(bytes.size(), 100);
  EXPECT_FALSE(bytes.contains("proxy-groups")) << "stored in the clear";
  EXPECT_FALSE(bytes.startsWith("SN2.")) << "stored as the panel's sealed form";
  shot("subscription_e2e_dashboard");
}

}  // namespace

TEST_F(SubscriptionOnXvfb, ASubscriptionSealedForAnotherAccountShowsItsFailure) { failureShows(QStringLiteral("sn2-other")); }

TEST_F(SubscriptionOnXvfb, AWebPageInPlaceOfTheSubscriptionShowsItsFailure) { failureShows(QStringLiteral("html")); }

TEST_F(SubscriptionOnXvfb, AnEmptySubscriptionShowsItsFailure) { failureShows(QStringLiteral("empty")); }

TEST_F(SubscriptionOnXvfb, ALineOfTextInPlaceOfTheSubscriptionShowsItsFailure) { failureShows(QStringLiteral("text")); }
