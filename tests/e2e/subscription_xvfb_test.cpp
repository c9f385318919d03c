// The account's subscription in the product's real window on a private X server, with the
// stand-in core and panel as processes: the panel hands it out sealed for the signed-in account
// ("SN2."), and start-up's sign-in installs it, stores it enciphered and sets the core up with it.
#include "tests/support/core_road.h"

#include <QDir>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

class SubscriptionOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("subscription-xvfb-test", QStringLiteral("kestrova-gallery/subscription-e2e")); }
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
