// The icon byte cache and the icon file cache: budgets, refused hosts, caps, concurrency, disk.
#include "tests/support/log_capture.h"
#include "tests/verdane/widgets/fake_network.h"
#include "verdane/widgets/icon_cache.h"
#include "verdane/widgets/target_icon.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QFile>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslError>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks::widgets;
using ks::widgets::testing::FakeNetwork;
using ks::widgets::testing::FakeReply;

namespace {

// Checks the in-memory byte cache, the on-disk file cache and the TargetIcons loader that joins
// them, without real network traffic. FakeNetwork keeps each request as a FakeReply, so a test
// starts a download, answers the reply by hand and then runs the test loop until the future has
// ended. Files bundles that set-up for the file cache tests; its members are built in declaration
// order, so the loop, folder and network exist before the cache and outlive it. The loader tests
// build the same pieces themselves, plant a file under the name the cache gives the URL and watch
// which bytes arrive.
struct Files {
  rt::TestLoop loop;
  QTemporaryDir dir;
  FakeNetwork network;
  IconFileCache cache;
  // withFolder overwrites the folder whatever the caller set, so each instance writes to its own
  // temporary directory. The call reads dir, which must therefore stay declared above cache.
  explicit Files(IconFileCache::Options o = {}) : cache(withFolder(o, dir.path()), &network) {}
  static IconFileCache::Options withFolder(IconFileCache::Options o, const QString& folder) {
    o.folder = folder;
    return o;
  }
  // Called between answering a reply and reading the future, so that the work the answer has
  // queued is done by then.
  void settle() {
    loop.checkpoint();
    loop.runUntilIdle();
  }
};

}  // namespace

TEST(IconBytesCache, LeastRecentlyUsedGoFirstAndOnlyTheBytesCount) {
  IconBytesCache c(100);
  c.write("a", QByteArray(30, 'x'));
  c.write("b", QByteArray(30, 'y'));
  c.write("c", std::nullopt);  // an absence costs nothing
  EXPECT_EQ(c.total(), 60);
  EXPECT_TRUE(c.read("a").has_value());  // a becomes the most recent
  c.write("d", QByteArray(40, 'z'));     // exactly the budget: nothing goes
  EXPECT_EQ(c.total(), 100);
  EXPECT_TRUE(c.contains("b"));
  // The sum would be 110 against a budget of 100. Since a was read after b was written, b is the
  // oldest entry, and dropping its 30 bytes leaves 80.
  c.write("e", QByteArray(10, 'w'));  // over it: the oldest (b) goes
  EXPECT_FALSE(c.contains("b"));
  EXPECT_TRUE(c.contains("a") && c.contains("c") && c.contains("d") && c.contains("e"));
  EXPECT_EQ(c.total(), 30 + 40 + 10);
  // The result is two optionals deep: the outer one says the key is known, the inner one whether
  // it has bytes. A remembered absence therefore differs from a key that was never written.
  auto absent = c.read("c");
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());
  // Rewriting replaces the old size; an entry above the whole budget is not kept, nor its old value.
  c.write("a", QByteArray(10, 'x'));
  // The 30 bytes of a are swapped for 10, so the total falls from 80 to 60.
  EXPECT_EQ(c.total(), 10 + 40 + 10);
  // The refused write still removes the old 10 bytes of a, 60 down to 50, and evicts nothing else:
  // d and e stay.
  c.write("a", QByteArray(101, 'x'));
  EXPECT_FALSE(c.contains("a"));
  EXPECT_EQ(c.total(), 40 + 10);
}

TEST(IconBytesCache, AValueOfTheWholeBudgetIsKeptUnderALongKeyAndOneByteMoreIsNot) {
  IconBytesCache c;
  // If the key's length counted as well, its more than 100000 characters would push a value of
  // exactly the whole budget over the limit, and the entry would be dropped.
  const QString uri = "data:image/png;base64," + QString(100000, 'A');
  c.write(uri, QByteArray(int(IconBytesCache::kDefaultBudget), 'p'));
  EXPECT_TRUE(c.contains(uri));
  EXPECT_EQ(c.total(), IconBytesCache::kDefaultBudget);
  // Evicting everything could not make room for this value, so the entry already there must
  // survive the attempt.
  c.write("https://example.com/big.png", QByteArray(int(IconBytesCache::kDefaultBudget) + 1, 'p'));
  EXPECT_FALSE(c.contains("https://example.com/big.png"));
  EXPECT_TRUE(c.contains(uri));
}

TEST(IconFileCache, RefusesOtherSchemesAndLocalHosts) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.com/a.png", true}, {"http://cdn.example.com:8080/i.svg", true}, {"http://10.0.0.1/i.png", true},
      {"HTTPS://Example.com/x", true},     {"ftp://example.com/a.png", false},         {"file:///etc/passwd", false},
      {"data:image/png;base64,AA", false}, {"http://localhost/a.png", false},          {"http://img.localhost/a", false},
      {"http://127.0.0.1/a", false},       {"http://127.8.9.1:80/a", false},           {"http://[::1]/a", false},
      {"http://169.254.169.254/latest", false}, {"http://[fe80::1]/a", false},         {"http://0.0.0.0/a", false},
      {"http://[::ffff:127.0.0.1]/a", false},   {"https:///a.png", false},             {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IconFileCache::allowed(QUrl(c.url)), c.ok) << c.url;
}

TEST(IconFileCache, StoresUnderTheHashOfTheUrlAndFindsItAgain) {
  Files f;
  const QString url = "https://example.com/icons/group.png?size=2";
  EXPECT_FALSE(f.cache.lookUp(url));
  auto done = f.cache.download(url);
  // The request goes out inside download() itself, before the loop has run. The check is an ASSERT
  // because the next line indexes the reply.
  ASSERT_EQ(f.network.replies.size(), 1u);
  f.network.replies[0]->answer(200, "PNGDATA");
  f.settle();
  ASSERT_TRUE(done.isDone());
  auto file = done.get();
  ASSERT_TRUE(file);
  // The name is computed here independently of fileNameFor, so a change of the naming scheme fails
  // this test; such a change would also strand files already on disk. The hash covers the whole
  // URL with its query, so ?size=2 and ?size=3 are stored apart, and its hex form holds no
  // character that a path would misread.
  const QString name = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(QFileInfo(file->path).fileName(), name);
  EXPECT_EQ(IconFileCache::fileNameFor(url), name);
  QFile read(file->path);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  EXPECT_EQ(read.readAll(), "PNGDATA");
  auto again = f.cache.lookUp(url);
  ASSERT_TRUE(again);
  // The file was written a moment ago, so its freshness must still reach into the future.
  EXPECT_GT(again->freshUntil, QDateTime::currentDateTime());
}

TEST(IconFileCache, AtMostEightDownloadsRunAtOnce) {
  Files f;
  std::vector<rt::Future<std::optional<CachedIconFile>>> all;
  // Each URL is different, so each call needs a request of its own: 8 start at once and 12 wait.
  // The futures are kept so that every one can be checked at the end.
  for (int i = 0; i < 20; ++i) all.push_back(f.cache.download(QString("https://example.com/%1.png").arg(i)));
  EXPECT_EQ(f.network.replies.size(), 8u);
  EXPECT_EQ(f.cache.running(), 8);
  EXPECT_EQ(f.cache.queued(), 12);
  // One answer frees one slot, and the next queued download starts within the answer itself: the
  // ninth reply is there before the loop runs.
  f.network.replies[3]->answer(200, "x");
  EXPECT_EQ(f.network.replies.size(), 9u);
  // The size is read again on each pass because answering a reply starts a queued download, which
  // appends another reply while this loop is running.
  for (size_t i = 0; i < f.network.replies.size(); ++i)
    if (!f.network.replies[i]->isFinished()) f.network.replies[i]->answer(200, "y");
  while (f.network.open() > 0)
    for (auto& r : f.network.replies)
      if (!r->isFinished()) r->answer(200, "z");
  f.settle();
  EXPECT_EQ(f.network.replies.size(), 20u);
  // The peak is kept over the whole run, so it also shows that the limit held while the queue was
  // draining, which the counts read earlier cannot.
  EXPECT_EQ(f.cache.peakRunning(), 8);
  for (auto& d : all) EXPECT_TRUE(d.isDone() && d.get());
}

TEST(IconFileCache, OversizedRedirectedAwayFailedAndSlowDownloadsStoreNothing) {
  struct Case {
    const char* name;
    // Plays the server's part. It also receives the Files because the timeout case moves the
    // loop's clock and leaves the reply alone.
    std::function<void(FakeReply&, Files&)> act;
    bool stored;
  };
  // Small enough to test both sides of the limit cheaply: 1000 bytes are stored and 1001 are not.
  // A declared length of 1001 is refused even though the body has only 10 bytes.
  const qint64 cap = 1000;
  const Case cases[] = {
      {"declared too long", [&](FakeReply& r, Files&) { r.answer(200, QByteArray(10, 'a'), cap + 1); }, false},
      {"body too long", [&](FakeReply& r, Files&) { r.answer(200, QByteArray(cap + 1, 'a')); }, false},
      {"not found", [](FakeReply& r, Files&) { r.answer(404, "nope"); }, false},
      {"redirect to loopback", [](FakeReply& r, Files&) { r.redirectTo(QUrl("http://127.0.0.1/x.png")); }, false},
      {"redirect to link-local",
       [](FakeReply& r, Files&) { r.redirectTo(QUrl("http://169.254.169.254/latest/meta-data")); }, false},
      {"timeout", [](FakeReply&, Files& f) { f.loop.advance(30001); }, false},
      {"redirect to another host",
       [](FakeReply& r, Files&) {
         // The same reply carries on after the redirect, so one request covers both hops. Changing
         // host is no reason to refuse; only where the redirect leads counts.
         r.redirectTo(QUrl("https://cdn.example.org/x.png"));
         r.answer(200, "ok");
       },
       true},
      {"exactly the cap", [&](FakeReply& r, Files&) { r.answer(200, QByteArray(cap, 'a'), cap); }, true},
  };
  for (const Case& c : cases) {
    IconFileCache::Options o;
    o.maxBytes = cap;
    // A new cache and folder for each case, so no stored file or running count carries over to the
    // next.
    Files f(o);
    auto done = f.cache.download("https://example.com/x.png");
    ASSERT_EQ(f.network.replies.size(), 1u) << c.name;
    c.act(*f.network.replies[0], f);
    f.settle();
    ASSERT_TRUE(done.isDone()) << c.name;
    EXPECT_EQ(done.get().has_value(), c.stored) << c.name;
    // The disk must agree with the future. A partial or refused body left under this name would be
    // served by the next lookup.
    EXPECT_EQ(f.cache.lookUp("https://example.com/x.png").has_value(), c.stored) << c.name;
    // A failed download has to give back its slot, or each failure would lower the number that can
    // run at once.
    EXPECT_EQ(f.cache.running(), 0) << c.name;
    if (!c.stored) {
      // In the timeout case nothing in the test finishes the reply, so the cache itself must have
      // ended the request.
      EXPECT_TRUE(f.network.replies[0]->isFinished()) << c.name;
    }
  }
}

TEST(IconFileCache, DownloadsTakeTheAppsProxyAndCertificateRules) {
  IconFileCache::Options o;
  // As the app's rules answer while its engine runs: image addresses direct, the rest through it.
  o.proxyFor = [](const QUrl& url) {
    // The test looks at the path without the query: /a.png goes direct, while /icon?id=3 has the
    // path /icon and takes the proxy. The proxy answer packs credentials, host and port into one
    // string, which the cache has to take apart.
    return url.path().endsWith(QLatin1String(".png")) ? QStringLiteral("DIRECT") : QStringLiteral("PROXY user:secret@localhost:7890");
  };
  // Filled through a reference held by the callback in o, so it has to outlive the caches made in
  // the loop below.
  std::vector<std::pair<QString, int>> asked;
  o.acceptBadCertificate = [&asked](const QSslCertificate&, const QString& host, int port) {
    asked.emplace_back(host, port);
    return host == QLatin1String("self-signed.example");
  };
  QFile pem(QStringLiteral(KS_TEST_ROOT_PEM));
  ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
  const QList<QSslCertificate> roots = QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
  ASSERT_EQ(roots.size(), 1);
  o.trustedRoots = [roots] { return roots; };
  struct Case {
    const char* url;
    QNetworkProxy::ProxyType proxy;
    // tlsFault makes the reply raise a certificate error; accepted is whether the download is
    // expected to ignore it.
    bool tlsFault, accepted;
  } cases[] = {
      {"https://cdn.example.com/icon?id=3", QNetworkProxy::HttpProxy, false, false},
      {"https://cdn.example.com/a.png", QNetworkProxy::NoProxy, false, false},
      {"https://self-signed.example/a.png", QNetworkProxy::NoProxy, true, true},
      {"https://other.example:8443/a.png", QNetworkProxy::NoProxy, true, false},
  };
  for (const Case& c : cases) {
    Files f(o);
    // All cases share this vector, so without clearing it the second faulty case would find two
    // entries where it expects one.
    asked.clear();
    auto done = f.cache.download(c.url);
    ASSERT_EQ(f.network.replies.size(), 1u) << c.url;
    FakeReply& reply = *f.network.replies[0];
    // An answer of DIRECT still sets a proxy on the request, of type NoProxy. That differs from
    // setting none, which is what happens when there is no rule at all.
    ASSERT_TRUE(reply.proxy.has_value()) << c.url;
    EXPECT_EQ(reply.proxy->type(), c.proxy) << c.url;
    // The roots the app trusts beside the system's.
    EXPECT_TRUE(reply.request().sslConfiguration().caCertificates().contains(roots[0])) << c.url;
    if (c.proxy == QNetworkProxy::HttpProxy) {
      EXPECT_EQ(reply.proxy->hostName(), "localhost");
      EXPECT_EQ(reply.proxy->port(), 7890);
      EXPECT_EQ(reply.proxy->user(), "user");
      EXPECT_EQ(reply.proxy->password(), "secret");
    }
    if (c.tlsFault) {
      reply.failTls({QSslError(QSslError::SelfSignedCertificate)});
      const QUrl url(c.url);
      ASSERT_EQ(asked.size(), 1u) << c.url;
      // The callback gets the effective port: 443 for the address that names none, 8443 for the
      // one that does.
      EXPECT_EQ(asked[0], std::make_pair(url.host(), url.port(443))) << c.url;
    }
    // Checked in every case, so a connection without a fault must not have had errors ignored
    // either.
    EXPECT_EQ(reply.tlsIgnored, c.accepted) << c.url;
    // The fake reply answers whatever was decided about the certificate, so the download ends in
    // all cases and the decision shows only in tlsIgnored.
    reply.answer(200, "PNGDATA");
    f.settle();
    EXPECT_TRUE(done.isDone() && done.get()) << c.url;
  }
}

TEST(IconFileCache, WithoutTheAppsRulesDownloadsGoDirectAndRefuseBadCertificates) {
  Files f;
  auto done = f.cache.download("https://self-signed.example/a.png");
  ASSERT_EQ(f.network.replies.size(), 1u);
  FakeReply& reply = *f.network.replies[0];
  // With no proxyFor in the options, the request is left without a proxy setting.
  EXPECT_FALSE(reply.proxy.has_value());
  reply.failTls({QSslError(QSslError::SelfSignedCertificate)});
  EXPECT_FALSE(reply.tlsIgnored);
  // Ends the request, so no download is pending when the cache is destroyed.
  reply.answer(200, "x");
  f.settle();
}

TEST(IconFileCache, RefusedUrlsNeverReachTheNetwork) {
  Files f;
  auto done = f.cache.download("http://127.0.0.1:9090/ui/icon.png");
  f.settle();
  // A refused URL gives a finished future with an empty result, so a caller waiting on it is not
  // left hanging.
  EXPECT_TRUE(done.isDone() && !done.get());
  EXPECT_TRUE(f.network.replies.empty());
}

TEST(TargetIconsLoad, StaleFileShowsFirstThenTheDownloadAndFreshFileSkipsTheNetwork) {
  for (bool stale : {true, false}) {
    rt::TestLoop loop;
    QTemporaryDir dir;
    FakeNetwork network;
    IconFileCache::Options o;
    o.folder = dir.path();
    TargetIcons icons(o, &network);
    const QString url = "https://example.com/g.png";
    const QString path = dir.filePath(IconFileCache::fileNameFor(url));
    {
      // The inner scope closes the file, so its bytes are written out before the loader reads them
      // and before the time is changed below.
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write("old");
    }
    if (stale) {
      QFile touch(path);
      // Setting the time needs an open file, and ReadWrite keeps the contents where WriteOnly
      // would empty them. Thirty days is old enough to count as stale.
      ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
      touch.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime);
    }
    std::vector<QByteArray> seen;
    bool ended = false;
    auto handle = icons.loadRemote(url, [&](const QByteArray& b) { seen.push_back(b); }, [&] { ended = true; });
    loop.runUntilIdle();
    if (stale) {
      ASSERT_EQ(network.replies.size(), 1u);
      // Comparing whole vectors checks order and count: the old bytes arrive once, while the
      // request is still unanswered.
      EXPECT_EQ(seen, std::vector<QByteArray>{"old"});
      network.replies[0]->answer(200, "new");
      loop.runUntilIdle();
      EXPECT_EQ(seen, (std::vector<QByteArray>{"old", "new"}));
    } else {
      // The file planted a moment ago is fresh, so its bytes are the only ones delivered and no
      // request is made.
      EXPECT_TRUE(network.replies.empty());
      EXPECT_EQ(seen, std::vector<QByteArray>{"old"});
    }
    EXPECT_TRUE(ended);
    // The byte cache must end up with what was shown last: in the stale pass the download has
    // replaced the old bytes.
    auto held = icons.remoteIcons().read(url);
    ASSERT_TRUE(held && *held);
    EXPECT_EQ(**held, stale ? "new" : "old");
  }
}

// An icon larger than the byte cache's whole budget is still shown; it is only not kept.
TEST(TargetIconsLoad, AnIconBeyondTheBytesBudgetIsShownButNotKept) {
  rt::TestLoop loop;
  QTemporaryDir dir;
  FakeNetwork network;
  IconFileCache::Options o;
  o.folder = dir.path();
  TargetIcons icons(o, &network);
  const QString url = "https://example.com/huge.png";
  // One byte over the byte cache's budget, yet within the file cache's default cap, since the load
  // reports no error.
  const QByteArray huge(IconBytesCache::kDefaultBudget + 1, 'a');
  {
    QFile out(dir.filePath(IconFileCache::fileNameFor(url)));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(huge);
  }
  // Only sizes are recorded, which saves a copy of the large body.
  std::vector<qsizetype> seen;
  QStringList errors;
  auto handle = icons.loadRemote(url, [&](const QByteArray& b) { seen.push_back(b.size()); }, [] {},
                                 [&](const QString& reason) { errors << reason; });
  loop.runUntilIdle();
  EXPECT_TRUE(network.replies.empty());
  EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
  EXPECT_EQ(seen, std::vector<qsizetype>{huge.size()});
  EXPECT_FALSE(icons.remoteIcons().contains(url));
}

// A cached file that cannot be read reaches the error callback with its reason; a download that
// fails is swallowed. Either load still ends, with no bytes.
TEST(TargetIconsLoad, AnUnreadableFileIsReportedAndAFailedDownloadSwallowed) {
  struct Case {
    const char* name;
    bool cachedTooLarge;
    QString reason;  // empty: nothing reported
  };
  for (const Case& c : {Case{"cached file over the cap", true, "larger than"}, Case{"download not found", false, ""}}) {
    SCOPED_TRACE(c.name);
    rt::TestLoop loop;
    QTemporaryDir dir;
    FakeNetwork network;
    IconFileCache::Options o;
    o.folder = dir.path();
    // The planted file has 64 bytes against this cap of 8, so the cap applies to reading a cached
    // file as well as to downloading.
    o.maxBytes = 8;
    TargetIcons icons(o, &network);
    const QString url = "https://example.com/broken.png";
    if (c.cachedTooLarge) {
      QFile out(dir.filePath(IconFileCache::fileNameFor(url)));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(QByteArray(64, 'a'));
    }
    std::vector<QByteArray> seen;
    QStringList errors;
    bool ended = false;
    auto handle = icons.loadRemote(url, [&](const QByteArray& b) { seen.push_back(b); }, [&] { ended = true; },
                                   [&](const QString& reason) { errors << reason; });
    loop.runUntilIdle();
    if (!c.cachedTooLarge) {
      // Only the case without a planted file gets this far: with nothing on disk the loader has to
      // ask the network.
      ASSERT_EQ(network.replies.size(), 1u);
      network.replies[0]->answer(404, "nope");
      loop.runUntilIdle();
    }
    EXPECT_TRUE(seen.empty());
    if (c.reason.isEmpty()) {
      EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    } else {
      ASSERT_EQ(errors.size(), 1);
      // Only a part of the message is matched, so the rest of its wording may change.
      EXPECT_TRUE(errors[0].contains(c.reason)) << errors[0].toStdString();
    }
    // The end is reported after a failure too; whoever waits for it must not depend on bytes
    // having arrived.
    EXPECT_TRUE(ended);
  }
}

// Pre-decoding only warms the image cache: it ends for every icon, and bytes that are no picture
// are left to the view's fallback without a failure line.
TEST(TargetIconsPrecache, EveryIconEndsAndBytesThatAreNoPictureLogNothing) {
  QByteArray png;
  {
    // A real picture encoded in memory, so the first case has bytes that do decode.
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    img.save(&buffer, "PNG");
  }
  struct Case {
    const char* name;
    QByteArray cached;
  };
  for (const Case& c : {Case{"a picture", png}, Case{"bytes that are no picture", "not a picture"}}) {
    SCOPED_TRACE(c.name);
    rt::TestLoop loop;
    QTemporaryDir dir;
    FakeNetwork network;
    IconFileCache::Options o;
    o.folder = dir.path();
    TargetIcons icons(o, &network);
    const QString url = "https://example.com/icon.png";
    {
      QFile out(dir.filePath(IconFileCache::fileNameFor(url)));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(c.cached);
    }
    // Created before the precache starts, so that it catches lines logged during the run.
    kstest::LogCapture log;
    // The list holds the same URL twice and an empty one. The joint future completes only if the
    // repeat and the empty entry end as well.
    rt::Future<void> done = precacheTargetIcons(icons, {url, url, QString()});
    loop.runUntilIdle();
    EXPECT_TRUE(done.isDone());
    EXPECT_TRUE(network.replies.empty()) << "a fresh file needs no download";
    EXPECT_FALSE(log.has("Failed to precache icon")) << log.lines.join(" | ").toStdString();
  }
}
