// The requests, logs and resources pages' roads in the product's real window on a private X
// server, with the stand-in core and panel as processes; each page is opened from the tools page
// (the account page's settings row). A request by curl through the core's mixed port shows on the
// requests page and closes from its row's menu, which the core reports; the logs page follows new
// lines and, scrolled away from its end, stays where it is as more arrive; a geo file updates from
// a loopback server, and failed geo updates open their details from the banner. The core's state
// comes from its state port, the screen from pictures of the window (kept in the gallery).
#include "tests/support/core_road.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using kstest::differ;
using kstest::fetch;
using kstest::fraction;
using kstest::settle;
using kstest::waitFor;
using kstest::xdo;

// Places in the 800 x 600 window, from pictures of the pages.
const QPoint kToggle(343, 184);       // the dashboard's start toggle
const QPoint kAccount(24, 302);       // the rail's account entry, after profiles, plans and more
const QPoint kSettingsRow(420, 470);  // the account page's settings row, scrolled to the end
const QPoint kRequestsRow(420, 142);  // the tools page's rows
const QPoint kResourcesRow(420, 195);
const QPoint kLogsRow(420, 248);
const QRect kLogList(460, 230, 320, 360);  // the logs side sheet's list
const QPoint kFirstRow(420, 283);
const QPoint kCloseEntry(520, 313);    // "Close connection" in the row's menu
const QPoint kUpdateAll(762, 68);      // the resources side sheet's update button
const QRect kBanner(140, 100, 520, 34);  // the banner's text
const QPoint kSheetClose(478, 68);       // a side sheet's close button
const QRect kSheetTitle(516, 56, 120, 24);
const QRect kSheetRows(460, 300, 320, 220);

// The stored settings: the logs page on, the first geo file at `geoUrl`.
QJsonObject settingsWith(const QString& geoUrl = {}) {
  QJsonObject config{{"appSettingProps", QJsonObject{{"dashboardWidgets", QJsonArray{"currentOutbound", "userSubscription", "outboundMode"}},
                                                     {"openLogs", true}}}};
  if (!geoUrl.isEmpty()) config["patchClashConfig"] = QJsonObject{{"geox-url", QJsonObject{{"mmdb", geoUrl}}}};
  return config;
}

// A reply of `body` that closes the connection.
QByteArray httpReply(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class PagesOnXvfb : public kstest::CoreRoad {
 protected:
  void SetUp() override { openCoreRoad("pages-xvfb-test", QStringLiteral("kestrova-gallery/pages-e2e")); }

  void startProxy() { startProxyAt(kToggle); }
  // The tools page, from the account page's settings row.
  void openTools() {
    press(kAccount, 1200);
    xdo({"mousemove", QString::number(400 + 420), QString::number(150 + 400)});
    for (int i = 0; i < 15; ++i) xdo({"click", "5"});
    settle(800);
    shot("pages_e2e_account_end");
    press(kSettingsRow, 1200);
    shot("pages_e2e_tools");
  }
  // The core's open connection to `port`, if any.
  QString connectionTo(quint16 port) {
    for (const auto& v : state()["connections"].toArray())
      if (v.toObject()["port"].toInt() == port) return v.toObject()["id"].toString();
    return {};
  }
  // `n` requests through the core's mixed port to `site`.
  void traffic(const kstest::CannedServer& site, int n) {
    QNetworkAccessManager proxied;
    proxied.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(state()["mixed-port"].toInt())));
    for (int i = 0; i < n; ++i) fetch(proxied, QUrl(QStringLiteral("http://127.0.0.1:%1/line/%2").arg(site.port()).arg(i)));
  }
};

TEST_F(PagesOnXvfb, ARequestShowsAndClosesFromItsMenu) {
  startProduct(settingsWith());
  startProxy();
  // A server that reads the request and never answers: the connection stays open.
  kstest::CannedServer hold{QByteArray()};
  QProcess curl;
  curl.start("curl", {"-s", "-m", "60", "-x", QStringLiteral("http://127.0.0.1:%1").arg(state()["mixed-port"].toInt()),
                      QStringLiteral("http://127.0.0.1:%1/held").arg(hold.port())});
  ASSERT_TRUE(curl.waitForStarted(5000)) << "no curl";
  QString id;
  ASSERT_TRUE(waitFor([&] { return !(id = connectionTo(hold.port())).isEmpty(); }, kstest::kGuardMs)) << "the core has no connection";

  openTools();
  press(kRequestsRow, 1500);
  const QImage page = shot("pages_e2e_requests");
  EXPECT_GT(fraction(page, QRect(kFirstRow - QPoint(300, 20), kFirstRow + QPoint(300, 20)), [](const QColor& c) { return c.lightness() < 120; }),
            0.01)
      << "no connection row";

  // The row's menu (a secondary click) closes it; the core ends it and curl gets nothing.
  xdo({"mousemove", QString::number(400 + kFirstRow.x()), QString::number(150 + kFirstRow.y())});
  xdo({"click", "3"});
  settle(800);
  shot("pages_e2e_requests_menu");
  press(kCloseEntry, 800);
  EXPECT_TRUE(waitFor([&] { return connectionTo(hold.port()).isEmpty(); }, kstest::kGuardMs)) << "the core still has the connection";
  EXPECT_TRUE(waitFor([&] { return curl.state() == QProcess::NotRunning; }, kstest::kGuardMs)) << "curl still waits";
  EXPECT_NE(curl.exitCode(), 0) << "the request was answered";
  settle(1000);
  shot("pages_e2e_requests_closed");
  curl.kill();
  curl.waitForFinished(3000);
}

// Each batch of requests goes to its own server, so that its lines (which name the port) differ
// from the batch before.
TEST_F(PagesOnXvfb, LogsFollowThenStayWhenScrolledAway) {
  startProduct(settingsWith());
  startProxy();
  kstest::CannedServer first{httpReply("ok")}, second{httpReply("ok")}, third{httpReply("ok")};
  openTools();
  press(kLogsRow, 1500);
  traffic(first, 30);
  settle(1500);
  const QImage shown = shot("pages_e2e_logs");
  traffic(second, 10);
  settle(1500);
  const QImage followed = shot("pages_e2e_logs_followed");
  EXPECT_TRUE(differ(shown, followed, kLogList)) << "new lines did not show";

  // Scrolled away from the end, the view keeps its lines as more arrive. The newest line is on
  // top, so the wheel turned down (button 5) leaves the end.
  xdo({"mousemove", QString::number(400 + kLogList.center().x()), QString::number(150 + kLogList.center().y())});
  for (int i = 0; i < 10; ++i) xdo({"click", "5"});
  settle(1500);
  const QImage frozen = shot("pages_e2e_logs_frozen");
  EXPECT_TRUE(differ(followed, frozen, kLogList)) << "the list did not scroll";
  traffic(third, 10);
  settle(1500);
  const QImage later = shot("pages_e2e_logs_frozen_later");
  EXPECT_FALSE(differ(frozen, later, kLogList.adjusted(0, 0, -30, 0))) << "new lines moved the frozen view";
}

// A sheet opened while it holds only the start-up lines follows the traffic that comes after,
// without being closed and opened again: the rows fill the list below those lines, and the
// newest one sits whole below the bar, its time line first.
TEST_F(PagesOnXvfb, ALogsSheetOpenedBeforeTheTrafficFollowsIt) {
  startProduct(settingsWith());
  startProxy();
  kstest::CannedServer site{httpReply("ok")};
  openTools();
  press(kLogsRow, 1500);
  const QImage opened = shot("pages_e2e_logs_opened_early");
  const auto dark = [](const QColor& c) { return c.lightness() < 120; };
  const QRect belowStartLines(460, 330, 320, 260);
  const QRect newestTimeLine(476, 126, 150, 18);  // the topmost card's first line, under the bar
  traffic(site, 8);
  settle(1500);
  const QImage later = shot("pages_e2e_logs_opened_early_later");
  EXPECT_TRUE(differ(opened, later, belowStartLines)) << "no new rows below the start-up lines";
  EXPECT_GT(fraction(later, belowStartLines, dark), 0.01) << "the rows below hold no text";
  EXPECT_TRUE(differ(opened, later, QRect(460, 150, 320, 40))) << "the newest row is still a start-up line";
  EXPECT_GT(fraction(later, newestTimeLine, dark), 0.05) << "the newest row's time line is not below the bar";
}

TEST_F(PagesOnXvfb, AGeoFileUpdatesFromALoopbackServer) {
  const QByteArray body = QByteArray("geo data for the road ") + QByteArray::number(qint64(QDateTime::currentMSecsSinceEpoch()));
  kstest::CannedServer geo{httpReply(body)};
  startProduct(settingsWith(QStringLiteral("http://127.0.0.1:%1/geoip.metadb").arg(geo.port())));
  openTools();
  press(kResourcesRow, 1500);
  shot("pages_e2e_resources");
  press(kUpdateAll, 1000);
  EXPECT_TRUE(waitFor([&] { return geo.requests > 0; }, kstest::kGuardMs)) << "the core did not fetch the geo file";
  // The core writes it into its data folder under the product's home.
  EXPECT_TRUE(waitFor([&] {
    for (QDirIterator it(home.path(), {"GEOIP.metadb"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly) && f.readAll() == body) return true;
    }
    return false;
  }, kstest::kGuardMs)) << "the geo file was not written";
  settle(1000);
  shot("pages_e2e_resources_updated");
}

// Geo files at addresses the core refuses (no http or https): the resources page's update ends in
// one banner counting them, whose tap opens the "Error details" page in a side sheet, framed like
// the app's pages, its close button ending it.
TEST_F(PagesOnXvfb, FailedGeoUpdatesOpenTheirDetailsFromTheBanner) {
  QJsonObject config = settingsWith();
  QJsonObject urls;
  for (const char* name : {"mmdb", "asn", "geoip", "geosite"}) urls[name] = QStringLiteral("ftp://127.0.0.1/%1.dat").arg(name);
  config["patchClashConfig"] = QJsonObject{{"geox-url", urls}};
  startProduct(config);
  if (HasFatalFailure()) return;
  openTools();
  press(kResourcesRow, 1500);
  press(kUpdateAll, 2500);
  const QImage banner = shot("pages_e2e_geo_failed_banner");
  EXPECT_GT(fraction(banner, kBanner, kstest::reddish), 0.02) << "no error banner";
  press(kBanner.center(), 1500);
  const QImage details = shot("pages_e2e_geo_failed_details");
  // One row per file with the core's reason under it, where the geo rows were.
  EXPECT_TRUE(differ(banner, details, kSheetRows)) << "the details did not open";
  EXPECT_GT(fraction(details, kSheetTitle, kstest::darkInk), 0.02) << "the details page has no title";
  press(kSheetClose, 1500);
  const QImage closed = shot("pages_e2e_geo_failed_details_closed");
  EXPECT_FALSE(differ(banner, closed, kSheetRows)) << "closing the details did not bring back the resources page";
}

}  // namespace
