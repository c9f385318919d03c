// The proxies page's road in the product's real window on a private X server, with the stand-in
// core and panel as processes: the dashboard's proxy selector opens the page; with "Hide timed-out
// proxies" on, the dead proxy is gone after the start-up test while the failed pick in force
// stays; a card of the select group picks its proxy and the core follows; in the url-test group a
// card fixes its proxy and a second tap releases it (the core chooses again); the group's delay
// test shows the dead member's failure. The core's picks come from its state port, the screen from
// pictures of the window (kept in the gallery).
#include "tests/support/product_road.h"
#include "tests/support/wait_for.h"
#include "tests/tools/canned_server.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using kstest::waitFor;
using kstest::xdo;

QByteArray fetch(QNetworkAccessManager& net, const QUrl& url, int ms = 3000) {
  QNetworkRequest request(url);
  request.setTransferTimeout(ms);
  QNetworkReply* reply = net.get(request);
  waitFor([&] { return reply->isFinished(); }, ms + 1000);
  const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
  reply->deleteLater();
  return body;
}

// Whether the two pictures differ in `r` (more than a few stray pixels).
bool differ(const QImage& a, const QImage& b, const QRect& r) {
  int changed = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
  return changed > 20;
}
template <class F>
double fraction(const QImage& img, const QRect& r, F match) {
  int n = 0, hit = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      ++n;
      if (match(QColor(img.pixel(x, y)))) ++hit;
    }
  return n ? double(hit) / n : 0;
}
// The error colour's red: a timed-out delay.
bool reddish(const QColor& c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 60; }

// Places in the 800 x 600 window, from pictures of the page.
const QPoint kSelector(600, 245);                 // the dashboard's proxy selector
constexpr int kCardsTop = 168, kCardHeight = 86;  // the first row of cards and a card's height
const QPoint kTabAuto(188, 133);                  // the second group's tab
QPoint cardAt(int index, int columns = 3, int left = 68, int width = 232) {
  return {left + (index % columns) * (width + 8) + width / 2, kCardsTop + (index / columns) * (kCardHeight + 8) + kCardHeight / 2};
}
const QPoint kDelayTest(706, 67);  // the app bar's delay-test button
const QPoint kMenu(757, 67);       // the app bar's options menu
const QPoint kHideEntry(658, 375);  // its "Hide timed-out proxies" entry

class ProxiesPageOnXvfb : public kstest::ProductRoad {
 protected:
  void SetUp() override {
    galleryFolder = QStringLiteral("kestrova-gallery/proxies-e2e");
    openRoad("proxies-xvfb-test");
    if (HasFatalFailure() || IsSkipped()) return;
    statePort = kstest::freePort();
    net.setProxy(QNetworkProxy::NoProxy);
  }
  void TearDown() override {
    if (product) {
      product->kill();
      product->waitForFinished(10000);
    }
  }
  void startProduct() {
    // The proxies page starts showing every proxy; the road turns the filter on.
    QFile prefs(home.filePath("shared_preferences.json"));
    prefs.open(QIODevice::WriteOnly);
    const QJsonObject config{{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"currentOutbound", "userSubscription", "outboundMode"}}}},
                             {"proxiesStyleProps", QJsonObject{{"hideTimeoutProxies", false}}}};
    prefs.write(QJsonDocument(QJsonObject{{"kestrov.config", QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))}})
                    .toJson());
    prefs.close();
    QProcessEnvironment env = kstest::roadEnvironment(home, *panel);
    env.insert("KESTROVA_SIGN_IN_EMAIL", "user@example.com");
    env.insert("KESTROVA_SIGN_IN_PASSWORD", " s3cret pass ");
    env.insert("KESTROVA_STANDIN_STATE_PORT", QString::number(statePort));
    product = std::make_unique<QProcess>();
    product->setProcessEnvironment(env);
    product->setProcessChannelMode(QProcess::ForwardedChannels);
    product->start("stdbuf", {"-oL", "-eL", QStringLiteral(KS_PRODUCT_DIR "/Kestrova")});
    ASSERT_TRUE(product->waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return find() != nullptr; }, 30000)) << "no window";
    window = WId(find());
    ASSERT_TRUE(waitFor([&] { return pick("Auto").size() > 0; }, 30000)) << "no subscription applied";
    waitFor([] { return false; }, 2500);
  }
  QJsonObject state() {
    return QJsonDocument::fromJson(fetch(net, QUrl(QStringLiteral("http://127.0.0.1:%1/state").arg(statePort)), 1000)).object();
  }
  QString pick(const char* group) { return state()["groups"].toObject()[group].toString(); }
  void click(QPoint p) {
    xdo({"mousemove", QString::number(400 + p.x()), QString::number(150 + p.y())});
    xdo({"mousedown", "1"});
    QThread::msleep(120);
    xdo({"mouseup", "1"});
    waitFor([] { return false; }, 500);
  }
  QNetworkAccessManager net;
  quint16 statePort = 0;
  QTemporaryDir home;
  std::unique_ptr<QProcess> product;
};

TEST_F(ProxiesPageOnXvfb, PickFixReleaseAndTestAGroup) {
  startProduct();
  const QImage dashboard = shot("proxies_e2e_dashboard");
  click(kSelector);
  waitFor([] { return false; }, 1500);
  const QImage page = shot("proxies_e2e_page");
  ASSERT_TRUE(differ(dashboard, page, QRect(40, 120, 700, 200))) << "no proxies page";

  // The select group "Proxy": alpha, beta, DIRECT. Picking beta reaches the core.
  const auto cardRect = [](int i) { return QRect(cardAt(i) - QPoint(110, 38), cardAt(i) + QPoint(110, 38)); };
  // Where no card is, the page's own colour shows (its lower part stays empty).
  const QRgb background = page.pixel(400, 560);
  auto bare = [background](const QColor& c) { return c.rgb() == background; };
  ASSERT_EQ(pick("Proxy"), "alpha");
  EXPECT_LT(fraction(page, cardRect(2), bare), 0.5) << "no third card (DIRECT)";
  click(cardAt(1));
  EXPECT_TRUE(waitFor([&] { return pick("Proxy") == "beta"; }, 10000)) << pick("Proxy").toStdString();
  shot("proxies_e2e_picked");

  // The url-test group "Auto": fixing beta, then releasing it lets the core choose alpha again.
  click(kTabAuto);
  waitFor([] { return false; }, 1000);
  const QImage autoTab = shot("proxies_e2e_auto");
  ASSERT_EQ(pick("Auto"), "alpha");
  click(cardAt(1));
  EXPECT_TRUE(waitFor([&] { return pick("Auto") == "beta"; }, 10000)) << "the fix did not reach the core";
  waitFor([] { return false; }, 800);
  const QImage fixed = shot("proxies_e2e_fixed");
  EXPECT_TRUE(differ(autoTab, fixed, cardRect(1))) << "beta shows no pin";
  click(cardAt(1));
  EXPECT_TRUE(waitFor([&] { return pick("Auto") == "alpha"; }, 10000)) << "the release did not reach the core";

  // The group's delay test: beta (nothing listens on its port) shows its failure in red.
  click(kDelayTest);
  QImage tested;
  EXPECT_TRUE(waitFor([&] {
    tested = shot("proxies_e2e_tested");
    return fraction(tested, cardRect(1), reddish) > 0.001;
  }, 20000)) << "beta shows no failed result";

  // "Hide timed-out proxies" from the options menu: beta leaves the grid; alpha, the pick in
  // force, stays although it failed too.
  click(kMenu);
  waitFor([] { return false; }, 800);
  shot("proxies_e2e_menu");
  click(kHideEntry);
  QImage hidden;
  EXPECT_TRUE(waitFor([&] {
    hidden = shot("proxies_e2e_hidden");
    return fraction(hidden, cardRect(1), bare) > 0.8;
  }, 5000)) << "beta is still shown";
  EXPECT_LT(fraction(hidden, cardRect(0), bare), 0.5) << "the pick in force was hidden";
}

}  // namespace
