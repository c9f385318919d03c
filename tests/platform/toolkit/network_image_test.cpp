// Network images against a loopback server: what is fetched, what is shown while loading, on
// failure and once loaded, the download limit, retries by key and the fade-in.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/image_cache.h"
#include "platform/toolkit/painting/image_codec.h"
#include "platform/toolkit/services/http_fetcher.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/network_image.h"
#include "platform/toolkit/widgets/text.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tk;
using tk::test::Tester;

namespace {

// Serves canned answers on 127.0.0.1: by path, an answer (status, headers, body), nothing at all
// (the connection stays open until released), or the head and the first `firstBytes` of the body
// with the rest held, to be sent a piece at a time (trickle) or at once (release).
class LoopbackServer {
 public:
  struct Answer {
    int status = 200;
    QByteArray body{};
    QList<QPair<QByteArray, QByteArray>> headers{};
    bool hang = false;
    qsizetype firstBytes = -1;
  };
  explicit LoopbackServer(QHostAddress at = QHostAddress::LocalHost) {
    server_.listen(at, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++open_;
        maxOpen_ = std::max(maxOpen_, open_);
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
          --open_;
          s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onRequest(s); });
      }
    });
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://%1:%2%3").arg(server_.serverAddress().toString()).arg(server_.serverPort()).arg(path);
  }
  QMap<QString, Answer> answers;
  QStringList requests;
  int maxOpen() const { return maxOpen_; }
  int open() const { return open_; }
  // Sends the next `bytes` of every held body once what was sent before has left.
  void trickle(qsizetype bytes) {
    for (auto& [s, rest] : held_) {
      if (s->bytesToWrite() > 0 || rest.isEmpty()) continue;
      s->write(rest.left(bytes));
      rest.remove(0, bytes);
    }
  }
  qsizetype heldBytes() const {
    qsizetype n = 0;
    for (const auto& [s, rest] : held_) n += rest.size();
    return n;
  }
  // Answers every hanging request with its body, and sends the rest of every held body.
  void release() {
    for (auto [s, path] : hanging_) write(s, {200, answers[path].body, {}, false});
    hanging_.clear();
    for (auto [s, rest] : held_) {
      s->write(rest);
      s->disconnectFromHost();
    }
    held_.clear();
  }

 private:
  void onRequest(QTcpSocket* s) {
    buffers_[s] += s->readAll();
    if (!buffers_[s].contains("\r\n\r\n")) return;
    QByteArray line = buffers_[s].left(buffers_[s].indexOf("\r\n"));
    buffers_.remove(s);
    QString path = QString::fromLatin1(line.split(' ').value(1));
    requests << path;
    Answer a = answers.value(path, Answer{404, "missing", {}, false});
    if (a.hang) hanging_.append({s, path});
    else write(s, a);
  }
  void write(QTcpSocket* s, const Answer& a) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                     QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n";
    for (auto& [k, v] : a.headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
    if (a.firstBytes >= 0 && a.firstBytes < a.body.size()) {
      s->write(out + a.body.left(a.firstBytes));
      held_.append({s, a.body.mid(a.firstBytes)});
      return;
    }
    s->write(out + a.body);
    s->disconnectFromHost();
  }
  QTcpServer server_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  QList<QPair<QTcpSocket*, QString>> hanging_;
  QList<QPair<QTcpSocket*, QByteArray>> held_;
  int open_ = 0, maxOpen_ = 0;
};

QByteArray png(Color c, int w = 64, int h = 32) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(c.qt());
  return encodePng(img);
}

// Runs real I/O (sockets, workers) and frames until `done`, for at most five seconds of wall time.
bool settle(Tester& t, const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.loop().runUntilIdle();
    t.pump();
  }
  t.pump();
  return done();
}

constexpr Color kRed = Color::fromARGB32(0xFFE02020);
constexpr Color kFailure = Color::fromARGB32(0xFF202080);
constexpr Color kLoading = Color::fromARGB32(0xFF20A020);

// A network image at the top left in a 100 x 50 box, with coloured loading and failure boxes.
struct Probe {
  std::optional<DownloadProgress> lastProgress;
  QString error;
  int loadingBuilds = 0;
};

ViewPtr imageView(const QString& url, Probe* probe, QString key = {}, Duration fade = Duration(0)) {
  auto img = mk<NetworkImage>(url);
  img->width = 100;
  img->height = 50;
  img->fit = BoxFit::fill;
  img->cacheKey = key;
  img->fadeInDuration = fade;
  img->loadingBuilder = [probe](BuildContext&, const std::optional<DownloadProgress>& p) -> ViewPtr {
    ++probe->loadingBuilds;
    if (p) probe->lastProgress = p;
    return mk<SizedBox>(100, 50, mk<ColoredBox>(kLoading));
  };
  img->errorBuilder = [probe](BuildContext&, const QString& e) -> ViewPtr {
    probe->error = e;
    return mk<SizedBox>(100, 50, mk<ColoredBox>(kFailure));
  };
  return mk<Align>(Alignment::topLeft(), img);
}

double share(Tester& t, Color c) { return test::fractionMatching(t.renderToImage(), Rect(0, 0, 100, 50), c); }

class NetworkImages : public ::testing::Test {
 protected:
  void SetUp() override { ImageCache::instance().clear(); }
  ViewPtr scoped(ViewPtr v) { return mk<NetworkImageScope>(&loader, std::move(v)); }
  // The server and the network manager need the application's event loop from their start.
  bool app_ = (test::ensureApplication(), true);
  LoopbackServer server;
  HttpFetcher fetcher;
  NetworkImageLoader loader{fetcher};
};

// The server sends the head and the body a byte at a time until the loading view has been built
// with a progress (the network layer reports one only for data that comes a while after the
// start), then the rest: no fast answer can skip the loading view. Bytes after the image's end
// make the body long enough; decoders stop at the end.
TEST_F(NetworkImages, ShowsLoadingThenTheImageWithItsProgress) {
  const QByteArray body = png(kRed) + QByteArray(1 << 20, '\0');
  server.answers["/red.png"] = {200, body, {{"Content-Type", "image/png"}}, false, 1};
  Tester t({200, 100});
  Probe probe;
  t.pumpView(scoped(imageView(server.url("/red.png"), &probe)));
  EXPECT_GT(share(t, kLoading), 0.95);
  ASSERT_TRUE(settle(t, [&] {
    server.trickle(1);
    return probe.lastProgress.has_value();
  }));
  EXPECT_GT(server.heldBytes(), 0) << "the whole body went before a progress showed";
  EXPECT_GT(probe.lastProgress->received, 0);
  EXPECT_LT(probe.lastProgress->received, body.size());
  EXPECT_EQ(probe.lastProgress->total, body.size());
  EXPECT_GT(share(t, kLoading), 0.95);
  server.release();
  ASSERT_TRUE(settle(t, [&] { return share(t, kRed) > 0.95; })) << probe.error.toStdString();
  EXPECT_EQ(probe.lastProgress->total, body.size());
  t.renderToImage().save(QString::fromUtf8(::testing::TempDir().c_str()) + "/network_image_loaded.png");
}

// Every failure shows the failure builder; refused addresses are never requested.
TEST_F(NetworkImages, EveryFailureShowsTheFailureBuilder) {
  server.answers["/broken.png"] = {200, "not an image at all"};
  server.answers["/gone.png"] = {404, "gone"};
  server.answers["/away"] = {302, "", {{"Location", "file:///etc/passwd"}}};
  const struct {
    const char* name;
    QString url;
  } cases[] = {
      {"bad bytes", server.url("/broken.png")},
      {"status 404", server.url("/gone.png")},
      {"redirect to a file", server.url("/away")},
      {"file address", QStringLiteral("file:///etc/hostname")},
      {"ftp address", QStringLiteral("ftp://127.0.0.1/x.png")},
      {"no address", QString()},
      {"nothing listening", QStringLiteral("http://127.0.0.1:1/x.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({200, 100});
    Probe probe;
    t.pumpView(scoped(imageView(c.url, &probe)));
    EXPECT_TRUE(settle(t, [&] { return share(t, kFailure) > 0.95; }));
    EXPECT_FALSE(probe.error.isEmpty());
  }
  EXPECT_FALSE(server.requests.contains("/etc/passwd"));
  EXPECT_EQ(server.requests.count("/away"), 1);
}

TEST_F(NetworkImages, NoAnswerWithinTheTimeoutFails) {
  server.answers["/slow.png"] = {200, png(kRed), {}, true};
  Tester t({200, 100});
  Probe probe;
  t.pumpView(scoped(imageView(server.url("/slow.png"), &probe)));
  ASSERT_TRUE(settle(t, [&] { return server.requests.contains("/slow.png"); }));
  EXPECT_GT(share(t, kLoading), 0.95);
  t.pump(fetcher.timeout + ms(10));  // on the virtual clock
  EXPECT_TRUE(settle(t, [&] { return share(t, kFailure) > 0.95; }));
}

// Qt keeps at most six connections to one host, so the images come from two loopback hosts.
TEST_F(NetworkImages, AtMostEightDownloadsRunAtOnce) {
  LoopbackServer other(QHostAddress(QStringLiteral("127.0.0.2")));
  LoopbackServer* hosts[] = {&server, &other};
  Views views;
  for (int i = 0; i < 12; ++i) {
    QString path = QStringLiteral("/held%1.png").arg(i);
    LoopbackServer& host = *hosts[i % 2];
    host.answers[path] = {200, png(kRed, 4, 2), {}, true};
    auto img = mk<NetworkImage>(host.url(path));
    img->width = 4;
    img->height = 2;
    views.push_back(img);
  }
  auto requests = [&] { return server.requests.size() + other.requests.size(); };
  Tester t({200, 100});
  t.pumpView(scoped(mk<Row>(views)));
  ASSERT_TRUE(settle(t, [&] { return requests() == 8; }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(requests(), 8);
  EXPECT_EQ(fetcher.running(), 8);
  EXPECT_EQ(fetcher.queued(), 4);
  server.release();
  other.release();
  ASSERT_TRUE(settle(t, [&] { return requests() == 12; }));
  server.release();
  other.release();
  EXPECT_TRUE(settle(t, [&] { return fetcher.running() == 0 && loader.runningLoads() == 0; }));
  EXPECT_LE(server.maxOpen() + other.maxOpen(), 8);
}

// A failed load is not kept: a view with a new key (a retry) loads again and shows the image.
TEST_F(NetworkImages, ANewKeyLoadsAgainAfterAFailure) {
  server.answers["/flaky.png"] = {500, "busy"};
  Tester t({200, 100});
  Probe probe;
  t.pumpView(scoped(imageView(server.url("/flaky.png"), &probe, server.url("/flaky.png") + "#0")));
  ASSERT_TRUE(settle(t, [&] { return share(t, kFailure) > 0.95; }));
  server.answers["/flaky.png"] = {200, png(kRed)};
  t.pumpView(scoped(imageView(server.url("/flaky.png"), &probe, server.url("/flaky.png") + "#1")));
  ASSERT_TRUE(settle(t, [&] { return share(t, kRed) > 0.95; }));
  EXPECT_EQ(server.requests.count("/flaky.png"), 2);
  // The same key again comes from the cache.
  t.pumpView(scoped(mk<SizedBox>(1, 1)));
  t.pumpView(scoped(imageView(server.url("/flaky.png"), &probe, server.url("/flaky.png") + "#1")));
  EXPECT_GT(share(t, kRed), 0.95);
  EXPECT_EQ(server.requests.count("/flaky.png"), 2);
}

TEST_F(NetworkImages, FadesInOverItsDuration) {
  server.answers["/red.png"] = {200, png(kRed)};
  Tester t({200, 100});
  Probe probe;
  t.pumpView(scoped(imageView(server.url("/red.png"), &probe, {}, ms(200))));
  ASSERT_TRUE(settle(t, [&] { return !test::colorsClose(test::pixelAt(t.renderToImage(), {50, 25}), kLoading); }));
  t.pump(ms(100));
  Color mid = test::pixelAt(t.renderToImage(), {50, 25});  // red over the white frame, about half
  EXPECT_GT(mid.g, 0.3);
  EXPECT_LT(mid.g, 0.9);
  t.pumpAndSettle();
  EXPECT_GT(share(t, kRed), 0.95);
}

}  // namespace

namespace {

// The disk cache answers at once with what it holds and its freshness; a refresh goes to the server.
TEST(HttpFetcherCache, KeepsDownloadsOnDiskAndRefreshesOnRequest) {
  test::ensureApplication();
  LoopbackServer server;
  server.answers["/icon.png"] = {200, png(kRed, 4, 4), {{"Cache-Control", "max-age=600"}}};
  QTemporaryDir dir;
  HttpFetcher fetcher(dir.path());
  Tester t;
  QUrl url(server.url("/icon.png"));
  EXPECT_FALSE(fetcher.cached(url).has_value());
  auto first = fetcher.fetch({url, {}, {}, false});
  ASSERT_TRUE(settle(t, [&] { return first.isDone(); }));
  EXPECT_EQ(first.get(), png(kRed, 4, 4));
  auto held = fetcher.cached(url);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->bytes, png(kRed, 4, 4));
  EXPECT_GT(held->freshUntil, QDateTime::currentDateTimeUtc());
  auto again = fetcher.fetch({url, {}, {}, false});  // fresh on disk: no request
  ASSERT_TRUE(settle(t, [&] { return again.isDone(); }));
  EXPECT_EQ(server.requests.count("/icon.png"), 1);
  auto refreshed = fetcher.fetch({url, {}, {}, true});
  ASSERT_TRUE(settle(t, [&] { return refreshed.isDone(); }));
  EXPECT_EQ(server.requests.count("/icon.png"), 2);
}

}  // namespace
