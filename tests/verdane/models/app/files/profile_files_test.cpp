/*
 * Exercises the profile and script file operations against a temporary home directory and a local
 * HTTP server, then the download helpers on their own. A typical test queues replies, runs a task
 * to its end with run(), and looks at three things: the installed file read back through the
 * cipher, the temp directory, and the requests the server kept. Validators are small coroutines
 * that accept, reject, throw or rewrite the file they are given. The last test replaces the
 * network with a recording client and the clock with a test loop, so its time-outs need no real
 * waiting.
 */
#include "tests/support/qt_loop.h"
#include "local_http_server.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "platform/runtime/runtime.h"
#include "verdane/models/app/files/profile_files.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace ks;
using namespace ks::files;
using namespace ks::files::test;

namespace {

using kstest::app;

// A task's value or the text of what it threw (a throwing task would never end waitFor).
template <class T>
struct Outcome {
  // Empty when the task threw; the text is then in error.
  std::optional<T> value;
  QString error;
};
// Turns a std::exception into an ordinary result, so the wrapper always has something to return
// for it. waitFor runs the event loop meanwhile, which is also what lets the LocalHttpServer on
// this same thread answer.
template <class T>
Outcome<T> run(QCoro::Task<T> task) {
  // The task comes in as a parameter, so it lives in the wrapper's own coroutine frame while it is
  // awaited.
  auto wrap = [](QCoro::Task<T> t) -> QCoro::Task<Outcome<T>> {
    Outcome<T> o;
    try {
      o.value = co_await std::move(t);
    } catch (const std::exception& e) {
      o.error = errorText(e);
    }
    co_return o;
  };
  return QCoro::waitFor(wrap(std::move(task)));
}

const QString kYaml = QStringLiteral("mixed-port: 7890\nproxies: []\nrules:\n  - MATCH,DIRECT\n");

QByteArray gzip(const QByteArray& in) {
  z_stream zs{};
  // Window bits 31 are 15 plus 16: the largest window, with a gzip header and trailer in place of
  // the zlib ones.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst case, so a single deflate call with Z_FINISH can write the whole
  // stream. The array is cut to the real length afterwards.
  QByteArray out(static_cast<qsizetype>(deflateBound(&zs, in.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(static_cast<qsizetype>(zs.total_out));
  deflateEnd(&zs);
  return out;
}
// qCompress puts a four-byte length before the zlib stream; dropping it leaves what a server would
// send.
QByteArray zlibStream(const QByteArray& in) { return qCompress(in).mid(4); }
// gzip of n zero bytes, made without holding them.
QByteArray gzipZeros(qint64 n) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // One block of 1 MiB is fed again and again, so memory use does not grow with n.
  const QByteArray zeros(1 << 20, '\0');
  QByteArray out;
  char buf[1 << 16];
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    const qint64 chunk = std::min<qint64>(n, zeros.size());
    n -= chunk;
    // The chunk that brings n to zero also finishes the stream. For 64 MiB and one byte that is 64
    // full chunks, then a last one of a single byte.
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    zs.avail_in = static_cast<uInt>(chunk);
    // A full output buffer means that deflate may have more to write, so it is called again until
    // some room is left over.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, static_cast<qsizetype>(sizeof buf - zs.avail_out));
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return out;
}

// Gives each test its own home directory, server and client. The agent starts empty and the loader
// fills it and counts its calls, so a test can tell whether a download had to load the remote
// configuration first.
class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    ASSERT_TRUE(home.isValid());
    storage::appPath().setHomeDirOverride(home.path());
    // Set before any configuration file is touched, since tests write through one helper and read
    // back through another, and both have to work with the same secrets.
    storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(
        QByteArray(32, '\x3c'), QStringLiteral("disk-label1"), QStringLiteral("xor-label1")));
    context.client = &client;
    context.remoteUserAgent = [this] { return agent; };
    context.ensureRemoteConfigLoaded = [this]() -> QCoro::Task<void> {
      ++loads;
      agent = QStringLiteral("operator-agent/2");
      co_return;
    };
    context.cachedUserId = [] { return std::nullopt; };
  }
  // The temporary directory is deleted with the fixture, after this call, so the override must not
  // stay behind and point there.
  void TearDown() override { storage::appPath().setHomeDirOverride({}); }

  // The id is fixed, and the file path follows the id, so every profile made here shares one
  // installed file within a test.
  Profile subscription(const QString& label = {}, const QString& userInfo = {}) {
    return Profile::normal(4242, label, server.url(QStringLiteral("/sub"), userInfo));
  }
  // An empty result means that the file is accepted; a string would be the reason for refusing it.
  // The path and key of each call are kept for later checks.
  ProfileValidator accepting() {
    return [this](QString path, QString key) -> QCoro::Task<std::optional<QString>> {
      validated << path;
      keys << key;
      co_return std::nullopt;
    };
  }
  // Lists what a download or save left in the temp directory; it should be empty after success and
  // failure alike.
  QStringList tempFiles() const { return QDir(home.path() + "/temp").entryList(QDir::Files); }
  // Passes false so that looking for the file does not create it.
  QString installed(const Profile& p) { return storage::readDecryptedConfigFile(profileFile(p, false)); }

  QCoreApplication& application = app();  // before any socket is made
  QTemporaryDir home;
  LocalHttpServer server;
  NetworkHttpClient client{std::chrono::seconds(10)};
  SubscriptionContext context;
  std::optional<QString> agent;
  int loads = 0;
  QStringList validated, keys;
};

TEST_F(ProfileFiles, SubscriptionDownloadStoresEncipheredFileAndFigures) {
  // The percent-encoded bytes of filename* are UTF-8 and decode to the label expected below; the
  // userinfo header supplies the four figures in the order upload, download, total, expire.
  server.push({200,
               {{"Subscription-Userinfo", "upload=100; download=200; total=1000; expire=0"},
                {"Content-Disposition", "attachment; filename*=UTF-8''%E5%8A%9E%E5%85%AC.yaml"}},
               kYaml.toUtf8()});
  // %40 is decoded before the header is built, so the credentials that get Base64-encoded are
  // "me:p@ss".
  Profile p = subscription({}, QStringLiteral("me:p%40ss"));
  p.ageSecretKey = QStringLiteral("AGE-KEY");
  auto out = run(updateProfile(p, accepting(), context));
  ASSERT_TRUE(out.value) << out.error.toStdString();
  EXPECT_EQ(out.value->label, QString::fromUtf8("办公.yaml"));
  ASSERT_TRUE(out.value->subscriptionInfo);
  EXPECT_EQ(*out.value->subscriptionInfo, (SubscriptionInfo{100, 200, 1000, 0}));
  EXPECT_TRUE(out.value->lastUpdateDate);
  EXPECT_EQ(installed(p), kYaml);
  // Enciphered at rest: the plain text never reaches the disk.
  QFile f(profileFile(p, false));
  // Read as raw bytes, without the cipher, to see what is really stored.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("mixed-port"));
  // A list with one entry also shows that the validator ran exactly once.
  EXPECT_EQ(keys, QStringList{"AGE-KEY"});
  EXPECT_TRUE(tempFiles().isEmpty());
  // User information moves into the authorization header; the loaded agent is sent.
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_TRUE(server.requests()[0].startsWith("GET /sub HTTP/1.1"));
  EXPECT_EQ(server.requestHeader(0, "authorization"), "Basic " + QByteArray("me:p@ss").toBase64());
  EXPECT_EQ(server.requestHeader(0, "user-agent"), "operator-agent/2");
  EXPECT_EQ(loads, 1);
}

TEST_F(ProfileFiles, LabelFiguresAndBodyForms) {
  struct Case {
    const char* name;
    QString label;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString wantLabel;
  };
  // The label is taken from the profile itself, trimmed, then from the header's file name, then
  // from the host. A semicolon inside quotes belongs to the name. The gzip and zlib bodies carry
  // no Content-Encoding, so they have to be recognised by their content.
  const QList<Case> cases = {
      {"own label wins", "  Mine ", {{"Content-Disposition", "attachment; filename=x.yaml"}}, kYaml.toUtf8(), "Mine"},
      {"quoted file name", "", {{"content-disposition", "attachment; filename=\"a; b.yaml\""}}, kYaml.toUtf8(), "a; b.yaml"},
      {"host without disposition", "", {}, kYaml.toUtf8(), "127.0.0.1"},
      {"gzip body", "G", {}, gzip(kYaml.toUtf8()), "G"},
      {"zlib body", "Z", {}, zlibStream(kYaml.toUtf8()), "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.push({200, c.headers, c.body});
    Profile p = subscription(c.label);
    // Figures from an earlier update; had they been left untouched, the comparison with a default
    // SubscriptionInfo would fail.
    p.subscriptionInfo = SubscriptionInfo{1, 2, 3, 4};
    auto out = run(updateProfile(p, accepting(), context));
    ASSERT_TRUE(out.value) << out.error.toStdString();
    EXPECT_EQ(out.value->label, c.wantLabel);
    // No header resets the figures.
    EXPECT_EQ(out.value->subscriptionInfo, SubscriptionInfo{});
    EXPECT_EQ(installed(p), kYaml);
  }
}

TEST_F(ProfileFiles, LoadedAgentIsUsedWithoutReloading) {
  // An agent that is already known must be sent as it is, so the loader's count stays at zero.
  agent = QStringLiteral("kept-agent");
  server.push({200, {}, kYaml.toUtf8()});
  ASSERT_TRUE(run(updateProfile(subscription("S"), accepting(), context)).value);
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(server.requestHeader(0, "user-agent"), "kept-agent");
}

TEST_F(ProfileFiles, FailuresLeaveTheInstalledFileAlone) {
  // Valid but different from the downloaded text, so an overwrite cannot go unnoticed.
  const QString old = QStringLiteral("proxies: []\nrules: [] # old\n");
  struct Case {
    const char* name;
    CannedReply reply;
    ProfileValidator validate;
    QString wantError;
  };
  auto rejecting = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("bad proxy"); };
  auto throwing = [](QString, QString) -> QCoro::Task<std::optional<QString>> {
    throw AppException(QStringLiteral("age"), QStringLiteral("age secret key required"));
    // Not reached, but it makes the lambda a coroutine, so the exception surfaces when the task is
    // awaited and not at the call itself.
    co_return std::nullopt;
  };
  // Covers each stage that can fail: the status, the content, and a validator that refuses or
  // throws. The 500 reply carries a usable configuration, so there the status alone must cause the
  // failure.
  const QList<Case> cases = {
      {"body that is no configuration", {200, {}, "<html>login</html>"}, accepting(), "subscription decrypt failed"},
      {"empty body", {200, {}, {}}, accepting(), "subscription decrypt failed"},
      {"rejected by the engine", {200, {}, kYaml.toUtf8()}, rejecting, "bad proxy"},
      {"validator throws", {200, {}, kYaml.toUtf8()}, throwing, "age secret key required"},
      {"server error", {500, {}, kYaml.toUtf8()}, accepting(), "HTTP status 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Profile p = subscription("S");
    // Written anew for each row, so a row does not depend on the one before it.
    storage::writeEncryptedConfigFile(profileFile(p, false), old);
    server.push(c.reply);
    auto out = run(updateProfile(p, c.validate, context));
    EXPECT_FALSE(out.value);
    EXPECT_TRUE(out.error.contains(c.wantError)) << out.error.toStdString();
    EXPECT_EQ(installed(p), old);
    EXPECT_TRUE(tempFiles().isEmpty());
  }
}

TEST_F(ProfileFiles, ValidatorRewriteIsWhatGetsInstalled) {
  const QString converted = QStringLiteral("proxies:\n  - {name: a}\nrules: []\n");
  ProfileValidator rewriting = [&](QString path, QString) -> QCoro::Task<std::optional<QString>> {
    // The validator writes to the path it was handed, and the install has to pick the file up from
    // there after validation, not from the bytes passed in.
    storage::writeEncryptedConfigFile(path, converted);
    co_return std::nullopt;
  };
  Profile p = Profile::normal(77, QStringLiteral("local.yaml"));
  auto out = run(saveProfileFile(p, kYaml.toUtf8(), rewriting, std::nullopt));
  ASSERT_TRUE(out.value) << out.error.toStdString();
  EXPECT_EQ(installed(p), converted);
}

// An age-encrypted file reaches the validator as it came, with the profile's key; what the
// validator opened is installed, and a validator that cannot open it leaves nothing installed.
TEST_F(ProfileFiles, AnAgeEncryptedFileGoesToTheValidatorAsItCame) {
  const QByteArray armored =
      "\n-----BEGIN AGE ENCRYPTED FILE-----\nYWdlLWVuY3J5cHRpb24ub3JnL3YxCi0+IFgyNTUxOSBhYmMK\n-----END AGE ENCRYPTED FILE-----\n";
  QByteArray seen;
  QString seenKey;
  ProfileValidator opening = [&](QString path, QString key) -> QCoro::Task<std::optional<QString>> {
    QFile f(path);
    // Filled before the key is checked, so the refused call records the content too. Reading it
    // raw shows that the sealed text was not enciphered a second time.
    if (f.open(QIODevice::ReadOnly)) seen = f.readAll();
    seenKey = key;
    if (key.isEmpty()) throw AppException(QStringLiteral("age_key_required"), QStringLiteral("a key is needed"));
    storage::writeEncryptedConfigFile(path, kYaml);
    co_return std::nullopt;
  };
  Profile p = Profile::normal(78, QStringLiteral("sealed.age"));
  // The profile has no key yet, so the validator throws and the temporary file has to go. The
  // second call differs only in the key.
  auto refused = run(saveProfileFile(p, armored, opening, std::nullopt));
  EXPECT_FALSE(refused.value);
  EXPECT_TRUE(refused.error.contains(QStringLiteral("a key is needed"))) << refused.error.toStdString();
  // White space around the armor is trimmed and one line break ends it; the block itself is
  // unchanged.
  EXPECT_EQ(seen, armored.trimmed() + '\n');
  EXPECT_TRUE(tempFiles().isEmpty());
  p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1ABC");
  auto out = run(saveProfileFile(p, armored, opening, std::nullopt));
  ASSERT_TRUE(out.value) << out.error.toStdString();
  EXPECT_EQ(seenKey, p.ageSecretKey);
  EXPECT_EQ(installed(p), kYaml);
}

TEST_F(ProfileFiles, TransientFailureIsRetriedOnceOnly) {
  // The dropped connection uses up the first reply, and the retry gets the second one.
  server.push({.drop = true});
  server.push({200, {}, kYaml.toUtf8()});
  ASSERT_TRUE(run(updateProfile(subscription("S"), accepting(), context)).value);

  // A status answer is final: no second request.
  const int before = server.requests().size();
  server.push({503, {}, {}});
  // Stays in the queue if all is well. A retry after the 503 would receive it and succeed, which
  // both checks below would catch.
  server.push({200, {}, kYaml.toUtf8()});
  EXPECT_FALSE(run(updateProfile(subscription("S"), accepting(), context)).value);
  EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(ProfileFiles, CheckAndUpdateOnlyFetchesMissingSubscriptions) {
  Profile existing = subscription("S");
  storage::writeEncryptedConfigFile(profileFile(existing, false), kYaml);
  // Another id than the existing profile's, so no file is installed for it.
  Profile missing = Profile::normal(5151, QStringLiteral("M"), server.url(QStringLiteral("/sub")));
  struct Case {
    const char* name;
    Profile profile;
    bool fetches;
  };
  // Only a profile with a URL and no installed file is downloaded; the other three come back
  // without an update.
  const QList<Case> cases = {
      {"file", Profile::normal(1, QStringLiteral("f.yaml")), false},
      {"custom", Profile::custom(2, QStringLiteral("c")), false},
      {"subscription with a file", existing, false},
      {"subscription without a file", missing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = server.requests().size();
    // Nothing is queued for the other rows, so an unexpected request would get a 404 and raise the
    // count.
    if (c.fetches) server.push({200, {}, kYaml.toUtf8()});
    auto out = run(checkAndUpdateAndCopy(c.profile, accepting(), context));
    ASSERT_TRUE(out.value) << out.error.toStdString();
    // The outer optional says that the task finished, the inner one whether there is an updated
    // profile.
    EXPECT_EQ(out.value->has_value(), c.fetches);
    EXPECT_EQ(server.requests().size(), before + (c.fetches ? 1 : 0));
  }
  // Checking must not create the file of a file profile.
  EXPECT_FALSE(QFile::exists(profileFile(Profile::normal(1, QStringLiteral("f")), false)));
}

TEST_F(ProfileFiles, ProfileFileIsCreatedOnlyWhenAsked) {
  Profile p = Profile::normal(31, QStringLiteral("x"));
  const QString path = profileFile(p, false);
  EXPECT_FALSE(QFile::exists(path));
  // Without the second argument the file is created; the path is the same either way.
  EXPECT_EQ(profileFile(p), path);
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(path.endsWith(QStringLiteral("31.yaml")));
}

// The download and its https check are the scripts action's (its tests); the files keep the text.
TEST_F(ProfileFiles, ScriptsSaveAndRead) {
  Script s{9, QStringLiteral("js"), QDateTime::fromSecsSinceEpoch(0), server.url(QStringLiteral("/s.js")), {}};
  auto none = run(scriptContent(s));
  // A script that was never saved is no error: the task succeeds and its inner optional is empty.
  ASSERT_TRUE(none.value);
  EXPECT_FALSE(*none.value);
  EXPECT_FALSE(scriptFileInfo(s));

  auto saved = run(saveScript(s, QString::fromUtf8("const a = \"é\";")));
  ASSERT_TRUE(saved.value) << saved.error.toStdString();
  // The script starts at the epoch, so any current time is later.
  EXPECT_GT(saved.value->lastUpdateTime, s.lastUpdateTime);
  EXPECT_TRUE(scriptPath(s).endsWith(QStringLiteral("scripts/9.js")));
  auto text = run(scriptContent(s));
  ASSERT_TRUE(text.value && *text.value);
  EXPECT_EQ(**text.value, QString::fromUtf8("const a = \"é\";"));
  ASSERT_TRUE(scriptFileInfo(s));
  // The text has 14 characters, and é takes two bytes.
  EXPECT_EQ(scriptFileInfo(s)->size, 15);  // UTF-8 bytes
}

TEST_F(ProfileFiles, AuthorizationStaysWithItsOrigin) {
  LocalHttpServer other;
  const QByteArray basic = "Basic " + QByteArray("me:pw").toBase64();
  struct Case {
    const char* name;
    QByteArray location;
    LocalHttpServer* target;
    QByteArray wantAuthorization;
  };
  // The credentials follow a redirect only while scheme, host and port stay the same. The last row
  // reaches the same server through the name localhost, which still counts as another origin
  // because host names are compared, not addresses.
  const QList<Case> cases = {
      {"same origin, relative", "/final", &server, basic},
      {"same origin, absolute", server.url(QStringLiteral("/final")).toUtf8(), &server, basic},
      {"other port", other.url(QStringLiteral("/final")).toUtf8(), &other, {}},
      {"other host name", "http://localhost:" + QByteArray::number(QUrl(server.url({})).port()) + "/final", &server, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // When the target is the same server, the redirect must be queued first, because replies leave
    // the queue in order.
    server.push({302, {{"Location", c.location}}, {}});
    c.target->push({200, {}, kYaml.toUtf8()});
    auto out = run(getFileResponseForUrl(client, server.url(QStringLiteral("/sub"), QStringLiteral("me:pw")), "ua"));
    ASSERT_TRUE(out.value) << out.error.toStdString();
    EXPECT_EQ(out.value->body, kYaml.toUtf8());
    // The server keeps its requests across rows, so the redirected one is the last in the target's
    // list.
    const int last = int(c.target->requests().size()) - 1;
    ASSERT_TRUE(c.target->requests().value(last).startsWith("GET /final "));
    // An absent header reads as an empty array, which is what the rows for another origin expect.
    // The user agent is sent in every case.
    EXPECT_EQ(c.target->requestHeader(last, "authorization"), c.wantAuthorization);
    EXPECT_EQ(c.target->requestHeader(last, "user-agent"), "ua");
  }
}

TEST_F(ProfileFiles, DownloadsOverTheLimitFail) {
  NetworkHttpClient limited{std::chrono::seconds(10), DownloadLimits{1000, 1000}};
  struct Case {
    const char* name;
    CannedReply reply;
    bool accepted;
  };
  // Exactly 1000 bytes still pass. The gzip row is far below the limit as sent, and only its 5000
  // inflated bytes exceed it.
  const QList<Case> cases = {
      {"at the limit", {200, {}, QByteArray(1000, 'a')}, true},
      {"announced over the limit", {200, {}, QByteArray(1001, 'a')}, false},
      {"inflates over the limit", {200, {{"Content-Encoding", "gzip"}}, gzip(QByteArray(5000, 'a'))}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.push(c.reply);
    auto out = run(limited.get(QUrl(server.url(QStringLiteral("/big"))), {}));
    EXPECT_EQ(bool(out.value), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(out.error, QStringLiteral("The download is larger than 1000 bytes"));
    }
  }
}

TEST(DownloadHelpers, DispositionFileNames) {
  struct Case {
    std::optional<QByteArray> header;
    std::optional<QString> want;
  };
  // No header and a header without a file name both give no name. Parameter names and the charset
  // marker match in any letter case, and a well-formed filename* wins over filename.
  const QList<Case> cases = {
      {std::nullopt, std::nullopt},
      {"inline", std::nullopt},
      {"attachment; filename=plain.yaml", QStringLiteral("plain.yaml")},
      {"attachment; filename=\"q.yaml\"; filename*=UTF-8''%E4%B8%AD.yaml", QString::fromUtf8("中.yaml")},
      {"attachment; FILENAME*=utf-8''a%20b.yml", QStringLiteral("a b.yml")},
      // A second "''" ends the name.
      {"attachment; filename*=UTF-8''first.yaml''rest", QStringLiteral("first.yaml")},
      // filename* without the charset marker falls back to filename
      {"attachment; filename*=raw.yaml; filename=f.yaml", QStringLiteral("f.yaml")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header ? c.header->toStdString() : "none");
    EXPECT_EQ(getFileNameForDisposition(c.header), c.want);
  }
  // A malformed percent-encoding, or bytes that are no UTF-8, fail the call.
  for (const char* bad : {"attachment; filename*=UTF-8''a%ZZ.yaml", "attachment; filename*=UTF-8''a%2", "attachment; filename*=UTF-8''%FF.yaml"})
    EXPECT_THROW(getFileNameForDisposition(QByteArray(bad)), FormatError) << bad;
}

TEST(DownloadHelpers, UnlabeledCompression) {
  const QByteArray text = "proxies: []\n" + QByteArray(5000, 'x');
  QByteArray brokenGzip = gzip(text);
  // A gzip trailer has 8 bytes, so cutting 10 also removes the end of the compressed data and the
  // stream can never finish.
  brokenGzip.chop(10);
  struct Case {
    const char* name;
    QByteArray in, want;
  };
  // The letter x is 0x78, a common first byte of zlib data. Followed by y it makes 0x7879, which
  // is not a multiple of 31 as a zlib header must be, so the text is left alone.
  const QList<Case> cases = {
      {"gzip", gzip(text), text},
      {"zlib", zlibStream(text), text},
      {"plain", text, text},
      {"0x78 without a zlib header", QByteArray("xyz plain"), QByteArray("xyz plain")},
      {"truncated gzip stays as it is", brokenGzip, brokenGzip},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decompressUnlabeled(c.in), c.want);
  }
}

TEST(DownloadHelpers, InflationIsBudgeted) {
  const QByteArray text(4096, 'x');
  // Twice the text, 8192 bytes, so that the output can pass a budget of 4096 although the stream
  // is cut short.
  QByteArray cut = gzip(text + text);
  cut.chop(10);
  struct Case {
    const char* name;
    QByteArray in;
    qint64 maxSize;
    bool accepted;
  };
  // The budget is inclusive: 4096 bytes pass at 4096 and fail at 4095. In the last row the budget
  // error takes precedence, whereas a cut stream within its budget is returned unchanged.
  const QList<Case> cases = {
      {"gzip at the budget", gzip(text), 4096, true},
      {"gzip over it", gzip(text), 4095, false},
      {"zlib over it", zlibStream(text), 4095, false},
      {"truncated but over it", cut, 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accepted) {
      EXPECT_EQ(decompressUnlabeled(c.in, c.maxSize), text);
    } else {
      EXPECT_THROW(decompressUnlabeled(c.in, c.maxSize), HttpError);
    }
  }
  // The default budget: 64 KiB of gzip that would become 64 MiB and one byte more.
  const QByteArray bomb = gzipZeros(64 * 1024 * 1024 + 1);
  // Caught by hand because the message is checked too; the ADD_FAILURE covers the case where
  // nothing is thrown.
  try {
    (void)decompressUnlabeled(bomb);
    ADD_FAILURE() << "inflated";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("The download inflates to more than 64 MiB"));
  }
}

}  // namespace

namespace {

// Records what a download asks for; a held request ends only when its cancel token fires.
struct RecordingClient final : HttpClient {
  QList<HttpRequest> sent;
  bool hold = false;
  // Answers at once and is not recorded, so sent holds only what came through send().
  QCoro::Task<HttpReply> get(QUrl, HttpHeaders) override { co_return HttpReply{200, "plain", {}}; }
  QCoro::Task<HttpReply> send(HttpRequest request) override {
    // Recorded before any waiting, so the test can inspect a request that is still held.
    sent << request;
    // Without a cancel token a held request could never end, so it is answered at once instead.
    if (hold && request.cancel) {
      rt::Completer<void> cancelled;
      CancelToken token = *request.cancel;
      token.onCancel([cancelled]() mutable {
        // Completing twice is avoided in case the callback runs again.
        if (!cancelled.isCompleted()) cancelled.complete();
      });
      rt::Future<void> ended = cancelled.future();
      co_await ended;
      // The client reports a plain cancellation; turning it into a time-out is left to the
      // download helper.
      throw HttpError(HttpErrorKind::cancelled, QStringLiteral("cancelled"));
    }
    co_return HttpReply{200, "text", {}};
  }
};

}  // namespace

// A subscription waits 8 s for the connection and 18 s for a silent server; a text download gets
// 20 s in all, after which it is cancelled and fails as a receive time-out.
TEST(DownloadLimits, SubscriptionTimeoutsAndTheTextsOverallLimit) {
  // Time moves only when the test advances it, so 20 seconds pass without waiting.
  rt::TestLoop loop;
  RecordingClient client;
  auto file = rt::toFuture(getFileResponseForUrl(client, QStringLiteral("https://h.example/s"), QStringLiteral("Sub/1")));
  // The client is not holding yet, so the download finishes without any time passing.
  loop.runUntilIdle();
  ASSERT_TRUE(file.isDone());
  ASSERT_EQ(client.sent.size(), 1);
  EXPECT_EQ(client.sent[0].connectTimeoutMs, 8000);
  EXPECT_EQ(client.sent[0].receiveTimeoutMs, 18000);

  client.hold = true;
  auto text = rt::toFuture(getTextResponseForUrl(client, QStringLiteral("https://h.example/script.js")));
  // One millisecond short of the limit the download must still be pending.
  loop.advance(19999);
  EXPECT_FALSE(text.isDone());
  loop.advance(1);
  // The expired limit cancels the token, the held request throws, and the helper passes its error
  // on; these steps need the loop to run until nothing is queued.
  loop.runUntilIdle();
  ASSERT_TRUE(text.isDone());
  ASSERT_TRUE(text.hasError());
  ASSERT_EQ(client.sent.size(), 2);
  // The request itself must be cancelled, not merely left behind by a future that has already
  // failed.
  EXPECT_TRUE(client.sent[1].cancel->isCancelled());
  try {
    std::rethrow_exception(text.error());
  } catch (const HttpError& e) {
    // The client threw the kind cancelled, so receiveTimeout shows that the helper translated it.
    EXPECT_EQ(e.kind(), HttpErrorKind::receiveTimeout);
  }
}
