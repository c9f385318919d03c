// The product's start-up with the desktop around it, in its real window on a private X server with
// the stand-in core, panel and desktop as processes: the window takes the desktop's dark mode from
// its first frame and follows a switch to light and back while it runs (the desktop stand-in's
// settings portal on a private session bus); a window hidden in the desktop's notification area
// (the stand-in's) stops watching the core's route until a second start brings it back; a start
// with the stored session whose subscription file is not written yet shows no failure banner
// while the loader fetches it again. Pictures of the window are kept in the gallery.
#include "tests/support/core_road.h"
#include "tests/tools/desktop_standin/desktop_bus.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

using kstest::fraction;
using kstest::settle;
using kstest::waitFor;

double luminance(const QColor& c) { return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue(); }

class DesktopOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("desktop-xvfb-test", QStringLiteral("kestrova-gallery/desktop-e2e")); }
  QProcessEnvironment environment() override {
    QProcessEnvironment env = CoreRoad::environment();
    env.remove("KESTROVA_BRIGHTNESS");
    if (desktop) env.insert("DBUS_SESSION_BUS_ADDRESS", desktop->address());
    return env;
  }
  // The share of the window's pixels that are dark, or light.
  double darkShare(const QImage& img) {
    return fraction(img, img.rect(), [](const QColor& c) { return luminance(c) < 70; });
  }
  double lightShare(const QImage& img) {
    return fraction(img, img.rect(), [](const QColor& c) { return luminance(c) > 185; });
  }
  std::unique_ptr<kstest::DesktopBus> desktop;
};

TEST_F(DesktopOnXvfb, TheWindowFollowsTheDesktopsDarkModeFromItsFirstFrame) {
  desktop = std::make_unique<kstest::DesktopBus>(QStringLiteral(KS_DESKTOP_STANDIN_PATH), QStringLiteral("dark"));
  if (!desktop->skipReason().isEmpty()) GTEST_SKIP() << desktop->skipReason().toStdString();
  ASSERT_FALSE(desktop->address().isEmpty()) << "the private bus or the desktop did not start";
  ASSERT_NO_FATAL_FAILURE(startProduct(QJsonObject{}));
  QImage dark = shot("dark-desktop");
  EXPECT_GT(darkShare(dark), 0.5) << darkShare(dark);
  desktop->setScheme(QStringLiteral("light"));
  EXPECT_TRUE(waitFor([&] { return lightShare(shot("light-desktop")) > 0.5; }, kstest::kGuardMs))
      << lightShare(shot("light-desktop"));
  desktop->setScheme(QStringLiteral("dark"));
  EXPECT_TRUE(waitFor([&] { return darkShare(shot("dark-again")) > 0.5; }, kstest::kGuardMs)) << darkShare(shot("dark-again"));
}

TEST_F(DesktopOnXvfb, AStartWithTheStoredSessionShowsNoFailureBanner) {
  ASSERT_NO_FATAL_FAILURE(startProduct(QJsonObject{}));
  stopProduct();
  // The next start comes back with the stored session, nobody signing in, and the subscription's
  // file not written yet (as after a move of the data folder): the loader fetches it again.
  const QDir profiles(home.filePath("profiles"));
  for (const QString& f : profiles.entryList({"*.dat"}, QDir::Files)) QFile::remove(profiles.filePath(f));
  product = std::make_unique<QProcess>();
  product->setProcessEnvironment(environment());
  product->setProcessChannelMode(QProcess::MergedChannels);
  product->start("stdbuf", {"-oL", "-eL", QStringLiteral(KS_PRODUCT_DIR "/Kestrova")});
  ASSERT_TRUE(product->waitForStarted(10000));
  ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, kstest::kGuardMs)) << "no window";
  window = WId(find());
  ASSERT_TRUE(waitFor([&] { return state()["groups"].toObject().contains("Proxy"); }, kstest::kGuardMs)) << "no subscription applied";
  settle(6000);
  shot("healthy-start");
  const QString log = QString::fromUtf8(output());
  QStringList banners;
  for (const QString& line : log.split('\n'))
    if (line.contains(QLatin1String("banner: "))) banners << line;
  EXPECT_TRUE(banners.isEmpty()) << banners.join('\n').toStdString();
}

TEST_F(DesktopOnXvfb, AWindowHiddenInTheTrayStopsWatchingTheRouteUntilItComesBack) {
  desktop = std::make_unique<kstest::DesktopBus>(QStringLiteral(KS_DESKTOP_STANDIN_PATH), QStringLiteral("light"));
  if (!desktop->skipReason().isEmpty()) GTEST_SKIP() << desktop->skipReason().toStdString();
  ASSERT_FALSE(desktop->address().isEmpty()) << "the private bus or the desktop did not start";
  ASSERT_NO_FATAL_FAILURE(startProduct(QJsonObject{}));
  auto watched = [&] { return state()["route-watched"].toBool(); };
  ASSERT_TRUE(waitFor(watched, kstest::kGuardMs)) << "the shown dashboard never watched the route";
  // The header's close hides the window in the tray (closing minimises by default).
  press(QPoint(800 - 23, 16));
  EXPECT_TRUE(waitFor([&] { return !watched(); }, kstest::kGuardMs)) << "the hidden window kept watching the route";
  EXPECT_EQ(product->state(), QProcess::Running);
  // A second start hands over: the window comes back and watches again.
  QProcess second;
  second.setProcessEnvironment(environment());
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(QStringLiteral(KS_PRODUCT_DIR "/Kestrova"), {});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(waitFor(watched, kstest::kGuardMs)) << "the window that came back does not watch the route";
  shot("back-from-the-tray");
}

}  // namespace
