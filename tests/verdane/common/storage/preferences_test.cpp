#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/cached_user.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/preferences.h"
#include "platform/runtime/runtime.h"
#include "tests/support/log_capture.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace ks;
using namespace ks::storage;

namespace {

void installSecrets() {
  setCipherSecrets(CipherSecrets::fromBaseSecret(QByteArray(32, '\x5a'), QStringLiteral("disk-label1"),
                                                 QStringLiteral("xor-label1")));
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Runs the virtual loop without moving its clock until nothing is left, workers included.
void settle(rt::TestLoop& loop) {
  for (int quiet = 0; quiet < 2;) {
    loop.waitForWorkers();
    quiet = loop.runUntilIdle() == 0 ? quiet + 1 : 0;
  }
}

struct Outcome {
  bool done = false;
  std::exception_ptr error;
};
QCoro::Task<> track(QString path, QByteArray bytes, std::shared_ptr<Outcome> out) {
  try {
    auto write = writeAtomicallyAsync(std::move(path), std::move(bytes));
    co_await std::move(write);
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

struct Quiet {
  Quiet() { commonPrint().setConsoleLevel(LogLevel::silent); }
};

}  // namespace

TEST(FileHelpers, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a/b/config.yaml");
  writeAsStringAtomically(path, "first");
  writeAsStringAtomically(path, "second");
  EXPECT_EQ(readAll(path), "second");
  EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList{"config.yaml"});
  // A target that cannot be replaced (a folder) fails and keeps what was there.
  QDir().mkpath(dir.filePath("x/busy"));
  EXPECT_THROW(writeAtomically(dir.filePath("x/busy"), "data"), AppException);
  EXPECT_TRUE(QFileInfo(dir.filePath("x/busy")).isDir());
}

// The asynchronous write waits for a held target on the loop's clock: between attempts the loop
// runs on, and the write goes through once the target can be replaced.
TEST(FileHelpers, AsyncAtomicWriteRetriesOnTheLoopWithoutBlockingIt) {
  QTemporaryDir dir;
  rt::TestLoop loop;
  const QString target = dir.filePath("held");
  QDir().mkpath(target + "/inside");  // a folder where the file goes: every rename fails
  auto outcome = std::make_shared<Outcome>();
  auto run = track(target, "new", outcome);
  settle(loop);
  EXPECT_FALSE(outcome->done);
  EXPECT_EQ(loop.pendingTimers(), 1) << "the wait is a timer of the loop";
  EXPECT_EQ(readAll(atomicTempPath(target)), "new");
  loop.advance(50);
  settle(loop);
  EXPECT_FALSE(outcome->done) << "the second attempt fails as well";
  ASSERT_TRUE(QDir(target).removeRecursively());
  loop.advance(50);
  settle(loop);
  ASSERT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->error);
  EXPECT_EQ(readAll(target), "new");
  EXPECT_FALSE(QFile::exists(atomicTempPath(target)));

  // A target that stays held fails after the tenth attempt, with no temporary file left.
  const QString busy = dir.filePath("busy");
  QDir().mkpath(busy + "/inside");
  auto failed = std::make_shared<Outcome>();
  auto second = track(busy, "data", failed);
  settle(loop);
  for (int attempt = 2; attempt <= 10; ++attempt) {
    EXPECT_FALSE(failed->done) << attempt;
    loop.advance(50);
    settle(loop);
  }
  ASSERT_TRUE(failed->done);
  ASSERT_TRUE(failed->error);
  try {
    std::rethrow_exception(failed->error);
  } catch (const AppException& e) {
    EXPECT_EQ(e.code(), "file_system");
    EXPECT_TRUE(e.message().startsWith("Cannot replace")) << e.message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(atomicTempPath(busy)));
  EXPECT_TRUE(QFileInfo(busy).isDir());
}

namespace {
QString outcomeText(const std::function<QString()>& step) {
  try {
    return "ok: " + step();
  } catch (const AppException& e) {
    return "error " + e.code() + ": " + e.message();
  }
}
struct Captured {
  bool done = false;
  QString text;
};
QCoro::Task<> capture(QCoro::Task<QString> task, std::shared_ptr<Captured> out) {
  try {
    QString result = co_await std::move(task);
    out->text = "ok: " + result;
  } catch (const AppException& e) {
    out->text = "error " + e.code() + ": " + e.message();
  }
  out->done = true;
}
QString presence(const QString& path) { return QFileInfo::exists(path) ? "still there" : "gone"; }
QString tempFileShape(const QString& path) {
  return QFileInfo(path).isFile() && path.startsWith(appPath().homeDirPath()) && path.endsWith(".yaml") ? "a new file"
                                                                                                       : path;
}
// Each helper in its blocking and its asynchronous form, answering with a text to compare.
template <bool recursive>
QString deleted(const QString& at) {
  safeDelete(at, recursive);
  return presence(at);
}
template <bool recursive>
QCoro::Task<QString> deletedAsync(QString at) {
  auto deleting = safeDeleteAsync(at, recursive);
  co_await std::move(deleting);
  co_return presence(at);
}
QString bytesOf(const QString& at) { return QString::fromUtf8(readFileBytes(at)); }
QCoro::Task<QString> bytesOfAsync(QString at) {
  auto reading = readFileBytesAsync(at);
  QByteArray bytes = co_await std::move(reading);
  co_return QString::fromUtf8(bytes);
}
// A configuration sealed on disk, read back; the setup names the text to write.
QString sealedText(const QString& at) { return QString::fromUtf8(readFileBytes(at + ".text")); }
QString sealed(const QString& at) {
  writeEncryptedConfigFile(at, sealedText(at));
  return readDecryptedConfigFile(at);
}
QCoro::Task<QString> sealedAsync(QString at) {
  auto writing = writeEncryptedConfigFileAsync(at, sealedText(at));
  co_await std::move(writing);
  co_return readDecryptedConfigFile(at);
}
QString newTempFile(const QString&) { return tempFileShape(createTempFile(".yaml")); }
QCoro::Task<QString> newTempFileAsync(QString) {
  auto creating = createTempFileAsync(".yaml");
  QString path = co_await std::move(creating);
  co_return tempFileShape(path);
}
}  // namespace

// Each asynchronous helper gives what its blocking form gives, failures included, but only in a
// later turn of the caller's loop, once its worker has done the file work.
TEST(FileHelpers, AsyncHelpersAnswerAsTheBlockingOnesInALaterTurn) {
  struct Case {
    const char* name;
    std::function<void(const QString& at)> setUp;
    QString (*blocking)(const QString& at);
    QCoro::Task<QString> (*async)(QString at);
  };
  const QList<Case> cases{
      {"delete a file", [](const QString& at) { writeFile(at, "x"); }, deleted<false>, deletedAsync<false>},
      {"delete what is not there", [](const QString&) {}, deleted<false>, deletedAsync<false>},
      {"a full folder, not recursively", [](const QString& at) { QDir().mkpath(at + "/inner"); }, deleted<false>,
       deletedAsync<false>},
      {"a full folder, recursively", [](const QString& at) { QDir().mkpath(at + "/inner/deeper"); }, deleted<true>,
       deletedAsync<true>},
      {"read a file", [](const QString& at) { writeFile(at, "bytes\n"); }, bytesOf, bytesOfAsync},
      {"read what is not there", [](const QString&) {}, bytesOf, bytesOfAsync},
      {"seal a configuration", [](const QString& at) { writeFile(at + ".text", "mixed-port: 7890\n"); }, sealed,
       sealedAsync},
      {"refuse to seal what is not one", [](const QString& at) { writeFile(at + ".text", "SN2.abc"); }, sealed,
       sealedAsync},
      {"a temporary file", [](const QString& at) { appPath().setHomeDirOverride(at); }, newTempFile, newTempFileAsync},
      {"a temporary file where a file blocks its folder",
       [](const QString& at) {
         writeFile(at, "");
         appPath().setHomeDirOverride(at + "/home");
       },
       newTempFile, newTempFileAsync},
  };
  installSecrets();
  rt::TestLoop loop;
  for (const Case& k : cases) {
    QTemporaryDir dir;
    const QString at = dir.filePath("target");
    k.setUp(at);
    const QString expected = outcomeText([&] { return k.blocking(at); });
    QDir(at).removeRecursively();
    QFile::remove(at);
    k.setUp(at);
    auto out = std::make_shared<Captured>();
    auto run = capture(k.async(at), out);
    loop.checkpoint();
    EXPECT_FALSE(out->done) << k.name << ": answered inside the call";
    settle(loop);
    ASSERT_TRUE(out->done) << k.name;
    EXPECT_EQ(out->text, expected) << k.name;
    appPath().setHomeDirOverride({});
  }
}

#ifdef Q_OS_UNIX
// A pipe's reader waits until a writer comes; the read must wait in its worker, not in the caller.
TEST(FileHelpers, AsyncReadWaitsInItsWorker) {
  QTemporaryDir dir;
  rt::TestLoop loop;
  const QString fifo = dir.filePath("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  auto out = std::make_shared<Captured>();
  auto run = capture(bytesOfAsync(fifo), out);
  EXPECT_FALSE(out->done);
  const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);  // meets the worker's open
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "through the pipe", 16), 16);
  ::close(writer);
  settle(loop);
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->text, "ok: through the pipe");
}
#endif

TEST(FileHelpers, PlainIdsAndExclusiveTemporaryFiles) {
  struct Case { const char* id; bool plain; };
  const QList<Case> cases{{"123456", true}, {"abc_DEF-9", true}, {"", false}, {"..", false}, {"a/b", false},
                          {"a\\b", false}, {"../x", false}, {"a.txt", false}, {"a b", false}};
  for (const auto& k : cases) {
    EXPECT_EQ(isPlainId(k.id), k.plain) << k.id;
    if (!k.plain) { EXPECT_THROW(checkPlainId(k.id), ArgumentError) << k.id; }
  }
  QTemporaryDir dir;
  appPath().setHomeDirOverride(dir.path());
  const QString a = createTempFile(".zip");
  const QString b = createTempFile(".zip");
  EXPECT_NE(a, b);
  EXPECT_TRUE(QFileInfo(a).isFile());
  EXPECT_TRUE(a.startsWith(dir.path()));
  EXPECT_TRUE(a.endsWith(".zip"));
  appPath().setHomeDirOverride({});
  EXPECT_FALSE(safeLogFileName().contains(':'));
  EXPECT_TRUE(safeLogFileName().endsWith(".log"));
}

TEST(Preferences, FileShapesAtOpen) {
  kstest::LogCapture q;
  // A file that cannot be read is deleted and the store opens empty.
  struct Case { const char* name; QByteArray content; bool keepsFile; };
  const QList<Case> cases{{"missing", {}, false},
                          {"empty", "", true},
                          {"list", "[1,2]", true},
                          {"invalid", "{not json", false},
                          {"white space only", " \n\t ", false}};
  for (const auto& k : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shared_preferences.json");
    if (QByteArray(k.name) != "missing") writeFile(path, k.content);
    Preferences p(path);
    EXPECT_TRUE(p.isInit()) << k.name;
    EXPECT_EQ(p.getVersion(), 0) << k.name;
    EXPECT_EQ(QFileInfo::exists(path), k.keepsFile) << k.name;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), k.keepsFile ? 1 : 0) << k.name;
  }
  // A store that cannot be opened even empty (a folder in the file's place cannot be deleted as
  // one) is not open.
  QTemporaryDir dir;
  const QString path = dir.filePath("shared_preferences.json");
  ASSERT_TRUE(QDir().mkpath(path + "/inside"));
  Preferences blocked(path);
  EXPECT_FALSE(blocked.isInit());
  EXPECT_FALSE(blocked.clearCorruptedStoreFiles());
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_TRUE(q.has("clearCorruptedStoreFiles error: "));
}

TEST(Preferences, WritesInOrderKeepForeignMembersAndSkipEqualConfig) {
  QTemporaryDir dir;
  const QString path = dir.filePath("shared_preferences.json");
  writeFile(path, R"({"other.key":1,"kestrov.old":"x"})");
  Preferences p(path);
  p.setString("a", "1");
  p.setString("b", "2");
  EXPECT_TRUE(p.flush().result());
  Json j = parseJson(readAll(path));
  EXPECT_EQ(j["kestrov.a"], "1");
  EXPECT_EQ(j["kestrov.b"], "2");
  EXPECT_EQ(p.getKeys(), (QSet<QString>{"a", "b", "old"}));
  EXPECT_TRUE(p.saveConfig(Json{{"x", 1}}).result());
  // An equal settings document writes nothing: remove the file and check it stays away.
  QFile::remove(path);
  EXPECT_TRUE(p.saveConfig(Json{{"x", 1}}).result());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(p.getConfigMap(), (Json{{"x", 1}}));
  EXPECT_TRUE(p.clearPreferences().result());
  j = parseJson(readAll(path));
  EXPECT_EQ(j, (Json{{"other.key", 1}}));
  p.setInt("version", 1);
  p.setBool("api_uses_ppanel_routes", true);
  EXPECT_EQ(p.getVersion(), 1);
  EXPECT_EQ(p.getBool("api_uses_ppanel_routes"), true);
  EXPECT_FALSE(p.getInt("api_uses_ppanel_routes"));
}

// A settings text counts as saved once its write went through: a save of the same text issued
// while that write is still on its way (the exit's, after a quiet-period save) is written too,
// and reports the outcome of its own write.
TEST(Preferences, ASaveWhileTheSameTextIsOnItsWayIsWrittenNotTrusted) {
  Quiet quiet;
  QTemporaryDir dir;
  const QString path = dir.filePath("shared_preferences.json");
  Preferences p(path);
  ASSERT_TRUE(p.open());
  // A folder where the file goes: every write ends in a failed rename. A large value keeps the
  // writer busy, so that the first save is still queued when the second is asked for.
  ASSERT_TRUE(QDir().mkpath(path));
  p.setString("bulk", QString(8 * 1024 * 1024, QLatin1Char('x')));
  QFuture<bool> first = p.saveConfig(Json{{"x", 1}});
  QFuture<bool> second = p.saveConfig(Json{{"x", 1}});
  EXPECT_FALSE(first.result());
  EXPECT_FALSE(second.result()) << "the second save trusted a write that failed";
  // Once the file can be written, the same text is written again.
  ASSERT_TRUE(QDir(path).removeRecursively());
  EXPECT_TRUE(p.saveConfig(Json{{"x", 1}}).result());
  EXPECT_EQ(parseJson(readAll(path))["kestrov.config"], R"({"x":1})");
}

// A save of the text written before, asked while another text is still on its way (a change
// undone while the quiet period's write runs), is written: the file ends with the last one asked.
TEST(Preferences, TheTextBeforeAWriteOnItsWayIsWrittenAgain) {
  Quiet quiet;
  QTemporaryDir dir;
  const QString path = dir.filePath("shared_preferences.json");
  Preferences p(path);
  ASSERT_TRUE(p.open());
  ASSERT_TRUE(p.saveConfig(Json{{"x", 0}}).result());
  // A large value keeps the writer busy, so that the second text is still queued.
  p.setString("bulk", QString(8 * 1024 * 1024, QLatin1Char('x')));
  QFuture<bool> changed = p.saveConfig(Json{{"x", 1}});
  QFuture<bool> undone = p.saveConfig(Json{{"x", 0}});
  EXPECT_TRUE(changed.result());
  EXPECT_TRUE(undone.result());
  EXPECT_EQ(parseJson(readAll(path))["kestrov.config"], R"({"x":0})");
  // Now the file holds it: the same text again writes nothing.
  QFile::remove(path);
  EXPECT_TRUE(p.saveConfig(Json{{"x", 0}}).result());
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SecurePreferences, SensitiveValuesAreSealed) {
  Quiet q;
  installSecrets();
  QTemporaryDir dir;
  Preferences p(dir.filePath("shared_preferences.json"));
  SecurePreferences s(p);
  struct Case { const char* key; bool sensitive; };
  const QList<Case> cases{{"auth_token", true}, {"password", true}, {"chatwoot_conversation_abc", true},
                          {"crisp_chat_state_x", true}, {"landing_proxy", true}, {"cached_currency_symbol", false},
                          {"email2", false}};
  for (const auto& k : cases) {
    EXPECT_EQ(SecurePreferences::isSensitiveKey(k.key), k.sensitive) << k.key;
    s.setString(k.key, "value");
    EXPECT_EQ(p.getString(k.key)->startsWith("enc1:"), k.sensitive) << k.key;
    EXPECT_EQ(s.getString(k.key), "value") << k.key;
  }
  // A fresh nonce each time.
  s.setString("auth_token", "same");
  const QString first = *p.getString("auth_token");
  s.setString("auth_token", "same");
  EXPECT_NE(first, *p.getString("auth_token"));
  // Empty removes; damaged reads as absent and stays stored.
  s.setString("password", "");
  EXPECT_FALSE(p.getString("password"));
  p.setString("email", "enc1:AAAA");
  EXPECT_FALSE(s.getString("email"));
  EXPECT_EQ(p.getString("email"), "enc1:AAAA");
  // A plain value of an older version is sealed when read.
  p.setString("api_base_url", "https://panel");
  EXPECT_EQ(s.getString("api_base_url"), "https://panel");
  EXPECT_TRUE(p.getString("api_base_url")->startsWith("enc1:"));
  p.setString("cached_user_info", "{}");
  s.migrateLegacyPlaintext();
  EXPECT_TRUE(p.getString("cached_user_info")->startsWith("enc1:"));
  EXPECT_TRUE(p.flush().result());
}

TEST(SecurePreferences, CachedUserUuidIsTrimmedOrAbsent) {
  Quiet q;
  installSecrets();
  QTemporaryDir dir;
  Preferences p(dir.filePath("shared_preferences.json"));
  SecurePreferences s(p);
  EXPECT_FALSE(resolveCachedUserUuid(s));  // nothing cached
  struct Case { const char* stored; std::optional<QString> uuid; };
  const QList<Case> cases{{R"({"uuid": " ab-12 \n", "email": "x"})", "ab-12"},
                          {R"({"uuid": 42})", "42"},
                          {R"({"uuid": "   "})", std::nullopt},
                          {R"({"uuid": null})", std::nullopt},
                          {R"({"id": 7})", std::nullopt},
                          {R"(["uuid"])", std::nullopt},
                          {"not json", std::nullopt}};
  for (const auto& c : cases) {
    s.setString("cached_user_info", c.stored);
    EXPECT_EQ(resolveCachedUserUuid(s), c.uuid) << c.stored;
  }
  p.setString("cached_user_info", "enc1:AAAA");  // damaged seal
  EXPECT_FALSE(resolveCachedUserUuid(s));
  EXPECT_TRUE(p.flush().result());
}

TEST(PreferenceJson, NormalizeStringKeyMap) {
  EXPECT_EQ(ks::storage::normalizeStringKeyMap(ks::Json(5)), ks::Json::object());
  EXPECT_EQ(ks::storage::normalizeStringKeyMap(ks::Json::array()), ks::Json::object());
  QVariantMap m{{"a", 1}, {"b", QVariantList{true, "x"}}};
  EXPECT_EQ(ks::storage::normalizeStringKeyMap(QVariant(m)).dump(), R"({"a":1,"b":[true,"x"]})");
  EXPECT_EQ(ks::storage::normalizeStringKeyMap(QVariant(3)), ks::Json::object());
  const ks::Json map = ks::Json::parse(R"({"a":{"b":[1]}})");
  EXPECT_EQ(ks::storage::optionalStringKeyMap(map), std::optional<ks::Json>(map));
  for (const std::optional<ks::Json>& none : {std::optional<ks::Json>(), std::optional<ks::Json>(ks::Json()),
                                              std::optional<ks::Json>(ks::Json::array()), std::optional<ks::Json>(ks::Json("x"))})
    EXPECT_FALSE(ks::storage::optionalStringKeyMap(none)) << (none ? none->dump() : "absent");
}

TEST(PreferenceJson, JsonMapConverterKeepsObjectsAndRefusesTheRest) {
  using ks::storage::JsonMapConverter;
  const ks::Json map = ks::Json::parse(R"({"name":"a","port":443,"opts":{"tls":true},"list":[1,"x"]})");
  EXPECT_EQ(JsonMapConverter::fromSql(JsonMapConverter::toSql(map)), map);
  EXPECT_EQ(JsonMapConverter::fromSql("{}"), ks::Json::object());
  for (const char* text : {"[]", "3", "\"text\"", "null", "{broken", ""})
    EXPECT_THROW(JsonMapConverter::fromSql(text), ks::FormatError) << text;
}
