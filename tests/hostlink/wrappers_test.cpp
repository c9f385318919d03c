#include "hostlink/bridge.h"
#include "hostlink/editor.h"
#include "hostlink/ipc.h"
#include "hostlink/platform.h"
#include "hostlink/records.h"
#include "hostlink/tray.h"
#include "hostlink/wifi.h"
#include "hostlink/window.h"
#include "platform/system/system_proxy.h"
#include "tests/support/log_capture.h"
#include "tests/verdane/core/test_support.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QGuiApplication>
#include <QWindow>
#include <QLibrary>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::hostlink;

namespace {

using kstest::app;
using kstest::pumpUntil;
using kstest::syncWait;

QByteArray written(const std::function<void(Writer&)>& write) {
  Writer w(heapAllocator());
  write(w);
  auto f = w.finish();
  QByteArray out(reinterpret_cast<const char*>(f.ptr), f.length);
  free(f.ptr);
  return out;
}

QByteArray f64(double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }

void initBridge() {
  app();
  // Once a program: the cases also run together outside the test command.
  if (!isHostLinkInitialized()) syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
}

TEST(BridgeRecords, WireBytesOfTheRecordsTheAppSends) {
  TrayItem ok;
  ok.id = 1030;
  ok.kind = TrayItemKind::checkbox;
  ok.label = "OK";
  ok.checked = true;
  TrayImage image;
  image.assetPath = "";
  struct Case {
    const char* name;
    std::function<void(Writer&)> write;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"checked checkbox", [&](Writer& w) { ok.write(w); },
       QByteArray::fromHex("06040000" "02000000" "020000004f4b" "00" "01" "01" "00000000")},
      {"tray image", [&](Writer& w) { image.write(w); },
       QByteArray::fromHex("00000000" "00000000" "00" "10000000" "00000000")},
      {"bounds with a position only", [](Writer& w) { writeSetBounds(w, 100.0, 50.0, std::nullopt, std::nullopt); },
       QByteArray("\x01", 1) + f64(100) + QByteArray("\x01", 1) + f64(50) + QByteArray(2, '\0')},
      {"effect without brightness", [](Writer& w) { writeSetEffect(w, WindowEffect::mica, 0xff102030u, std::nullopt); },
       QByteArray::fromHex("01000000" "01" "302010ff" "00")},
      {"effect with brightness", [](Writer& w) { writeSetEffect(w, WindowEffect::blur, std::nullopt, WindowBrightness::dark); },
       QByteArray::fromHex("02000000" "00" "01" "01000000")},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.write).toHex(), c.bytes.toHex()) << c.name;
  EXPECT_EQ(written([](Writer& w) { writeSetBounds(w, 100.0, 50.0, std::nullopt, std::nullopt); }).size(), 20);
}

TEST(BridgeRecords, RecordsReadBackWhatWasWrittenAndRejectBadValues) {
  TrayContent content;
  content.id = "Kestrova";
  content.image.assetPath = "/opt/kestrova/tray.png";
  content.tooltip = "Kestrova";
  TrayItem sub;
  sub.id = 1025;
  sub.kind = TrayItemKind::submenu;
  sub.label = "Mode";
  TrayItem child;
  child.id = 1026;
  child.kind = TrayItemKind::checkbox;
  child.label = "Rule";
  child.checked = true;
  sub.children = {child};
  content.items = {TrayItem{1024, TrayItemKind::action, "Show", std::nullopt, true, false, {}}, sub};
  QByteArray bytes = written([&](Writer& w) { content.write(w); });
  Reader r(bytes);
  TrayContent back = TrayContent::read(r);
  EXPECT_EQ(back, content);
  EXPECT_EQ(back.hashCode(), content.hashCode());
  EXPECT_EQ(r.remaining(), 0u);

  QByteArray display = f64(0) + f64(0) + f64(1920) + f64(1080) + f64(0) + f64(0) + f64(1920) + f64(1040) + f64(1.5) +
                       QByteArray("\x02", 1);
  Reader dr(display);
  WindowDisplay d = WindowDisplay::read(dr);
  EXPECT_EQ(d.workArea.height, 1040);
  EXPECT_EQ(d.scale, 1.5);
  EXPECT_TRUE(d.isPrimary) << "any non-zero byte is true";

  Reader badSignal(QByteArray::fromHex("0f000000"));
  EXPECT_THROW(readEnum<WindowSignal>(badSignal), AppException);
  Reader shortBounds(f64(1) + f64(2));
  EXPECT_THROW(WindowBounds::read(shortBounds), AppException);
}

TEST(BridgeWrappers, EveryWrapperRefusesBeforeInit) {
  app();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"window", [] { (void)windowShow(); }},
      {"bounds", [] { (void)windowSetBounds(1, 2, 3, 4); }},
      {"signals", [] { (void)windowSignals(); }},
      {"tray", [] { showTray(TrayContent{}); }},
      {"tray menu", [] { (void)openTrayMenu(); }},
      {"rope", [] { (void)RopeBridgeImpl::create("x"); }},
      {"upload", [] { (void)RopeUploadImpl::create(3); }},
      {"ssid", [] { (void)currentWifiSsid(); }},
      {"fonts", [] { (void)systemFontFamilies(); }},
      {"network", [] { (void)networkChanges(); }},
      {"icons", [] { (void)appIconFile("a", 52, "b"); }},
      // Asynchronous wrappers refuse at the call too, not only once their future is awaited.
      {"os version", [] { (void)osMajorVersion(); }},
      {"charset", [] { (void)transcodeCharset(QByteArray("x"), "gbk", false); }},
      {"charset of numbers", [] { (void)transcodeCharset(QList<int>{120}, "gbk", true); }},
      {"script", [] { (void)evaluateScript("x", "{}"); }},
      {"pipe bind", [] { (void)IpcServerImpl::bind("kestrova-test"); }},
      {"pipe close", [] { (void)IpcServerImpl(nullptr, nullptr, 0).close(); }},
  };
  for (const auto& [name, call] : calls) EXPECT_THROW(call(), StateError) << name;
  EXPECT_FALSE(editorNativeReady()());
  EXPECT_EQ(service(), nullptr);
}

TEST(HostlinkRope, QueriesAndEditsCountCharactersAndLinesHoldNoBreak) {
  initBridge();
  // "é" is one character of one unit, the emoji one character of two units.
  auto rope = RopeBridgeImpl::create(QStringLiteral("ab\ncé\n\U0001F600x"));
  EXPECT_EQ(rope->lenChars(), 8u);
  EXPECT_EQ(rope->lenLines(), 3u);
  struct LineCase {
    uint64_t index, line;
  };
  for (auto c : std::vector<LineCase>{{0, 0}, {2, 0}, {3, 1}, {6, 2}, {8, 2}, {99, 2}})
    EXPECT_EQ(rope->charToLine(c.index), c.line) << c.index;
  EXPECT_EQ(rope->lineToChar(1), 3u);
  EXPECT_EQ(rope->lineToChar(2), 6u);
  EXPECT_EQ(rope->line(1), QStringLiteral("cé"));
  EXPECT_EQ(rope->cachedLinesRange(1, 3), QList<QString>({"cé", "\U0001F600x"}));
  EXPECT_EQ(rope->slice(6, 7), QStringLiteral("\U0001F600"));
  EXPECT_EQ(rope->slice(7, 8), QStringLiteral("x"));

  auto before = rope->snapshot();
  rope->insert(3, QStringLiteral("new\n"));
  rope->remove(0, 1);
  EXPECT_EQ(rope->getText(), QStringLiteral("b\nnew\ncé\n\U0001F600x"));
  EXPECT_EQ(rope->cachedLinesRange(0, 9), QList<QString>({"b", "new", "cé", "\U0001F600x"}))
      << "the lines follow every edit";
  EXPECT_EQ(before->getText(), QStringLiteral("ab\ncé\n\U0001F600x")) << "a snapshot is independent";
  EXPECT_TRUE(before->sameText(*before, 0, 0, ""));
  EXPECT_TRUE(before->sameText(*rope, 0, 3, "b\nnew\n"));
  EXPECT_FALSE(before->sameText(*rope, 0, 0, ""));
  EXPECT_TRUE(before->sameText(*RopeBridgeImpl::create(QStringLiteral("ab\ncé\nZx")), 6, 1, "Z"))
      << "the splice counts characters";
  EXPECT_EQ(syncWait(rope->utf8Bytes()), QStringLiteral("b\nnew\ncé\n\U0001F600x").toUtf8());

  before->dispose();
  before->dispose();
  EXPECT_THROW(before->lenChars(), HostLinkDisposedError);
}

TEST(HostlinkRope, AsynchronousCallsReadTheTextOfTheirCall) {
  initBridge();
  QString text;
  for (int i = 0; i < 20'000; ++i) text += QStringLiteral("key%1: [a, b]\n  sub:\n    v\n").arg(i % 7);
  auto rope = RopeBridgeImpl::create(text);
  // Started, then the text changes on this thread before the workers read it.
  auto bytes = rope->utf8Bytes();
  auto whole = rope->readText();
  auto folds = foldsComputeAll(*rope, 2);
  auto words = wordsExtract(*rope);
  for (int i = 0; i < 200; ++i) rope->insert(0, QStringLiteral("zz_%1 (\n").arg(i));
  rope->remove(0, rope->lenChars() / 2);
  EXPECT_EQ(syncWait(std::move(bytes)), text.toUtf8());
  EXPECT_EQ(syncWait(std::move(whole)), text);
  EXPECT_EQ(syncWait(std::move(folds)).size(), 20'000);
  EXPECT_EQ(syncWait(std::move(words)), QList<QString>({"key0", "sub", "key1", "key2", "key3", "key4", "key5", "key6"}));
}

// Lines, slices and whole texts come across as UTF-16 and are split on this side: every range
// must match the plain text, whatever the leaves (Latin-1 or UTF-16) and wherever they end.
TEST(HostlinkRope, LinesSlicesAndTextsMatchAPlainText) {
  initBridge();
  QString mixed;
  for (int i = 0; i < 1200; ++i) {
    // Runs of Latin-1 and of wide text alternate, so leaves of both kinds meet; pairs sit at
    // many distances from the leaf edges.
    if (i % 5 == 0) mixed += QString(i % 37, QChar(u'\u00e9'));
    else if (i % 5 == 1) mixed += QStringLiteral("\U0001F600").repeated(i % 29) + QStringLiteral("\u4e2d");
    else if (i % 5 == 2) mixed += QStringLiteral("k%1:\r v").arg(i);
    mixed += u'\n';
  }
  struct TextCase {
    const char* name;
    QString text;
  };
  const std::vector<TextCase> texts = {
      {"empty", QString()},
      {"only a break", QStringLiteral("\n")},
      {"lone CRs", QStringLiteral("a\rb\n\rc\r")},
      {"pair at both ends", QStringLiteral("\U0001F600\nx\n\U0001F601")},
      {"leading byte-order mark", QStringLiteral("\uFEFFa: 1\nb")},
      {"mixed leaves, empty last line", mixed},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    auto rope = RopeBridgeImpl::create(t.text);
    const QList<QString> lines = t.text.split(u'\n');
    const auto n = uint64_t(lines.size());
    ASSERT_EQ(rope->lenLines(), n);
    EXPECT_EQ(rope->getText(), t.text);
    EXPECT_EQ(syncWait(rope->readText()), t.text);
    struct Range {
      uint64_t first, end;
    };
    std::vector<Range> ranges = {{0, n}, {0, 1}, {n - 1, n}, {n, n + 3}, {2, 1}, {n > 2 ? n - 2 : 0, n + 10}};
    for (uint64_t page = 0; page < n; page += 256) ranges.push_back({page, page + 256});
    for (auto r : ranges) {
      const uint64_t end = std::min(r.end, n);
      const QList<QString> want =
          r.first < end ? lines.mid(qsizetype(r.first), qsizetype(end - r.first)) : QList<QString>();
      EXPECT_EQ(rope->cachedLinesRange(r.first, r.end), want) << r.first << ".." << r.end;
    }
    for (uint64_t i = 0; i < n; i += std::max<uint64_t>(1, n / 7)) EXPECT_EQ(rope->line(i), lines[qsizetype(i)]) << i;
    EXPECT_EQ(rope->line(n), QString());
    // Character offsets to unit indexes, for the slices.
    std::vector<qsizetype> unitAt;
    for (qsizetype u = 0; u < t.text.size(); ++u)
      if (!t.text[u].isLowSurrogate()) unitAt.push_back(u);
    unitAt.push_back(t.text.size());
    const auto chars = uint64_t(unitAt.size() - 1);
    ASSERT_EQ(rope->lenChars(), chars);
    for (uint64_t s = 0; s <= chars; s += std::max<uint64_t>(1, chars / 11)) {
      for (uint64_t len : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(4097), chars}) {
        const uint64_t e = std::min(s + len, chars);
        EXPECT_EQ(rope->slice(s, e), t.text.mid(unitAt[s], unitAt[e] - unitAt[s])) << s << ".." << e;
      }
    }
    EXPECT_EQ(rope->slice(3, 1), QString());
    EXPECT_EQ(rope->slice(chars, chars + 9), QString());
  }
}

TEST(HostlinkRope, BuildsTurnCrLfIntoLf) {
  initBridge();
  QByteArray bytes = "a\r\nb\rc\r\n";
  EXPECT_EQ(syncWait(RopeBridgeImpl::fromUtf8(bytes))->getText(), QStringLiteral("a\nb\rc\n"));
  // An upload cut between CR and LF.
  EXPECT_EQ(syncWait(ropeFromUtf8Chunked(bytes, 2))->getText(), QStringLiteral("a\nb\rc\n"));
  QTemporaryDir dir;
  QFile f(dir.filePath("crlf.yaml"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  auto opened = syncWait(RopeBridgeImpl::openFile(f.fileName()));
  EXPECT_EQ(opened->lenLines(), 3u);
  EXPECT_EQ(opened->line(1), QStringLiteral("b\rc"));
}

TEST(HostlinkRope, EditsAcrossChunksMatchAPlainText) {
  initBridge();
  QString model;
  for (int i = 0; i < 900; ++i) model += QStringLiteral("line %1 é\n").arg(i);  // ~9,000 units, several chunks
  auto rope = RopeBridgeImpl::create(model);
  struct Edit {
    qsizetype at, removed;
    QString inserted;
  };
  const std::vector<Edit> edits = {
      {100, 0, "abc\n"}, {2040, 20, ""}, {0, 4100, "x"}, {1500, 0, QString(3000, 'y') + "\n"},
      {model.size() - 5000, 4000, "tail\n"}, {10, 1, ""},
  };
  for (const auto& e : edits) {
    qsizetype at = std::min(e.at, model.size());
    qsizetype n = std::min(e.removed, model.size() - at);
    rope->remove(uint64_t(at), uint64_t(at + n));
    rope->insert(uint64_t(at), e.inserted);
    model.replace(at, n, e.inserted);
    ASSERT_EQ(rope->getText(), model);
    ASSERT_EQ(rope->lenLines(), uint64_t(model.count('\n') + 1));
    qsizetype probe = model.size() / 3;
    EXPECT_EQ(rope->charToLine(uint64_t(probe)), uint64_t(model.left(probe).count('\n')));
    qsizetype lineStart = model.lastIndexOf('\n', probe - 1) + 1;
    EXPECT_EQ(rope->lineToChar(rope->charToLine(uint64_t(probe))), uint64_t(lineStart));
  }
}

TEST(HostlinkRope, FoldsBracketsGuidesAndWords) {
  initBridge();
  auto rope = RopeBridgeImpl::create(QStringLiteral("a:\n  b: [1, (2)]\n  c:\n    d\n\ne: x_y x_y\n"));
  EXPECT_EQ(syncWait(foldsComputeAll(*rope, 2)), QList<NativeFoldRange>({{0, 3}, {2, 3}}));
  struct BracketCase {
    uint64_t index;
    std::optional<uint64_t> match;
  };
  // Line 1 starts at 3: "  b: [1, (2)]" — "[" at 8, "(" at 12, ")" at 14, "]" at 15.
  for (auto c : std::vector<BracketCase>{{8, 15}, {15, 8}, {12, 14}, {14, 12}, {9, std::nullopt}, {999, std::nullopt}})
    EXPECT_EQ(foldsFindMatchingBracket(*rope, c.index), c.match) << c.index;
  // Header line, the first line after the block, the header's level and columns.
  EXPECT_EQ(guidesComputeViewport(*rope, 0, 6, 2),
            QList<GuideBlock>({{0, 4, 0, 0}, {2, 4, 1, 2}}));
  EXPECT_EQ(guidesComputeViewport(*rope, 5, 6, 2), QList<GuideBlock>());
  EXPECT_EQ(syncWait(wordsExtract(*rope)), QList<QString>({"x_y"}));
}

TEST(HostlinkRope, LargeTextsGoInChunksAndBadBytesFailWithTheirKind) {
  initBridge();
  QByteArray text = QStringLiteral("één\ntwee ✓\n").repeated(5).toUtf8();
  // Chunks of 3 bytes cut through multi-byte characters; the rope is still whole.
  auto rope = syncWait(ropeFromUtf8Chunked(text, 3));
  EXPECT_EQ(rope->getText().toUtf8(), text);
  EXPECT_EQ(syncWait(ropeFromUtf8Chunked(text, text.size()))->getText().toUtf8(), text);

  struct Case {
    const char* name;
    QByteArray bytes;
    qsizetype chunk;
  };
  for (const auto& c : std::vector<Case>{{"one call", QByteArray("ok\xff", 3), 1024}, {"upload", QByteArray("ok\xc3", 3), 2}}) {
    try {
      syncWait(ropeFromUtf8Chunked(c.bytes, c.chunk));
      ADD_FAILURE() << c.name;
    } catch (const EditorOpenError& e) {
      EXPECT_EQ(e.kind(), EditorOpenErrorKind::notUtf8) << c.name;
    }
  }
  QTemporaryDir dir;
  try {
    syncWait(RopeBridgeImpl::openFile(dir.filePath("missing.yaml")));
    ADD_FAILURE();
  } catch (const EditorOpenError& e) {
    EXPECT_EQ(e.kind(), EditorOpenErrorKind::notFound);
  }
  QFile f(dir.filePath("p.yaml"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  f.close();
  EXPECT_EQ(syncWait(RopeBridgeImpl::openFile(f.fileName()))->lenLines(), 11u);
}

TEST(HostlinkSystemProxy, StopPutsBackTheUsersSettingAndLeavesForeignSettingsAlone) {
  QTemporaryDir dir;
  QString file = dir.filePath("proxy.state");
  qputenv("KESTROVA_SYSTEM_PROXY_FILE", file.toLocal8Bit());
  qputenv("KESTROVA_HOME", dir.path().toLocal8Bit());  // the data folder: the PAC file goes there
  sys::ProxySetting user{true, "proxy.corp.example:3128", "intranet", false, "", false};
  ASSERT_TRUE(sys::writeSystemProxySetting(user).ok());
  initBridge();

  // Nothing started yet: a stop keeps the user's own setting.
  EXPECT_TRUE(syncWait(stopSystemProxy()));
  EXPECT_EQ(sys::readSystemProxySetting().value(), user);

  // While ours is on, the user's setting is also kept in the data folder, for the stop of a later
  // process; the stop that puts it back drops it.
  const QString saved = dir.filePath("system_proxy_saved");
  auto savedSetting = [&]() -> std::optional<sys::ProxySetting> {
    QFile f(saved);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return sys::decodeProxySetting(f.readAll().toStdString());
  };
  EXPECT_TRUE(syncWait(startSystemProxy(7890, {"localhost", "*.lan"}, std::nullopt)));
  auto on = sys::readSystemProxySetting().value();
  EXPECT_TRUE(on.manual);
  EXPECT_EQ(on.server, "127.0.0.1:7890");
  EXPECT_EQ(on.bypass, "localhost;*.lan");
  EXPECT_EQ(savedSetting(), std::optional<sys::ProxySetting>(user));
  EXPECT_TRUE(syncWait(startSystemProxy(7891, {}, QStringLiteral("function FindProxyForURL(u, h) { return 'DIRECT'; }"))));
  EXPECT_TRUE(sys::readSystemProxySetting().value().autoConfig);
  EXPECT_EQ(savedSetting(), std::optional<sys::ProxySetting>(user));
  EXPECT_TRUE(syncWait(stopSystemProxy()));
  EXPECT_EQ(sys::readSystemProxySetting().value(), user);
  EXPECT_FALSE(QFile::exists(saved));

  // A damaged setting is never overwritten: the start refuses and the bytes stay.
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a proxy setting");
  }
  EXPECT_FALSE(syncWait(startSystemProxy(7890, {}, std::nullopt)));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a proxy setting"));
  }

  // A setting of ours left by a process that ended abruptly is switched off by a stop; the user's
  // own setting survives it.
  const sys::ProxySetting loopback{true, "127.0.0.1:7890", "", false, "", false};
  ASSERT_TRUE(sys::writeSystemProxySetting(loopback).ok());
  EXPECT_TRUE(syncWait(stopSystemProxy()));
  EXPECT_EQ(sys::readSystemProxySetting().value(), sys::ProxySetting{});
  ASSERT_TRUE(sys::writeSystemProxySetting(user).ok());
  EXPECT_TRUE(syncWait(stopSystemProxy()));
  EXPECT_EQ(sys::readSystemProxySetting().value(), user);

  // The runner's clean-up acts only on what the data folder's stale-proxy marker shows is ours:
  // another tool's loopback proxy stays; a marked one gives way to the user's earlier setting.
  QLibrary lib(QStringLiteral(KS_HOSTLINK_PATH));
  auto clearStale = reinterpret_cast<bool (*)()>(lib.resolve("verdane_clear_stale_proxy"));
  ASSERT_TRUE(clearStale);
  const QString marker = dir.filePath("system_proxy_active.marker");
  ASSERT_TRUE(sys::writeSystemProxySetting(loopback).ok());
  EXPECT_TRUE(clearStale());
  EXPECT_EQ(sys::readSystemProxySetting().value(), loopback);
  auto writeFile = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  writeFile(marker, "1");
  writeFile(saved, QByteArray::fromStdString(sys::encodeProxySetting(user)));
  EXPECT_TRUE(clearStale());
  EXPECT_EQ(sys::readSystemProxySetting().value(), user);
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_FALSE(QFile::exists(saved));
  qunsetenv("KESTROVA_HOME");
}

// The PAC file lives in the app's own data folder, not in the shared temporary folder: it is
// written through a new file of its own, so a link placed under its name or its old temporary
// name is replaced, never written through, and the setting points at the file in the folder.
TEST(HostlinkSystemProxy, ThePacFileIsTheDataFoldersOwnAndNeverWrittenThroughAPlacedLink) {
  QTemporaryDir home, elsewhere;
  qputenv("KESTROVA_SYSTEM_PROXY_FILE", home.filePath("proxy.state").toLocal8Bit());
  qputenv("KESTROVA_HOME", home.path().toLocal8Bit());
  const QString victim = elsewhere.filePath("victim");
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  const QString pac = home.filePath("kestrova-proxy.pac");
  ASSERT_TRUE(QFile::link(victim, pac));
  ASSERT_TRUE(QFile::link(victim, pac + ".tmp"));
  initBridge();

  for (const QString& script : {QStringLiteral("function FindProxyForURL(u, h) { return 'DIRECT'; }\n"),
                               QStringLiteral("function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:7890'; }\n")}) {
    ASSERT_TRUE(syncWait(startSystemProxy(7890, {}, script)));
    const sys::ProxySetting on = sys::readSystemProxySetting().value();
    EXPECT_TRUE(on.autoConfig);
    EXPECT_EQ(QString::fromStdString(on.autoConfigUrl), QUrl::fromLocalFile(pac).toString());
    const QFileInfo written(pac);
    EXPECT_FALSE(written.isSymLink());
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    QFile f(pac);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), script);
  }
  QFile kept(victim);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("keep"));
  // Nothing of the writes is left beside the file but the link placed there before.
  EXPECT_EQ(QDir(home.path()).entryList({"kestrova-proxy.pac*"}, QDir::Files | QDir::System),
            (QStringList{"kestrova-proxy.pac", "kestrova-proxy.pac.tmp"}));
  EXPECT_TRUE(syncWait(stopSystemProxy()));
  qunsetenv("KESTROVA_HOME");
}

TEST(DesktopProxySetting, GVariantTextsReadBackWhatIsWritten) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> strings = {
      {"'manual'", "manual"}, {"''", ""}, {"'it\\'s'", "it's"}, {"manual", std::nullopt}, {"'a'b'", std::nullopt}};
  for (const auto& [text, value] : strings) EXPECT_EQ(sys::parseGVariantString(text), value) << text;
  using List = std::vector<std::string>;
  const std::vector<std::pair<std::string, std::optional<List>>> lists = {
      {"@as []", List{}}, {"['localhost', '127.0.0.0/8', '::1']", List{"localhost", "127.0.0.0/8", "::1"}},
      {"['a,b', 'c\\'d']", List{"a,b", "c'd"}}, {"[localhost]", std::nullopt}, {"'x'", std::nullopt}};
  for (const auto& [text, value] : lists) EXPECT_EQ(sys::parseGVariantStringList(text), value) << text;
  for (const List& l : {List{}, List{"*.lan", "it's", "back\\slash"}})
    EXPECT_EQ(sys::parseGVariantStringList(sys::gvariantStringList(l)), l);
}

TEST(HostlinkAutostart, TheEntryFollowsTheSettingForTheExecutable) {
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  initBridge();
  const QString exe = "/opt/Kestrova App/bin/Kestrova \"beta\"";
  EXPECT_FALSE(syncWait(isAutostartEnabled(exe)));
  EXPECT_TRUE(syncWait(setAutostart(true, exe)));
  EXPECT_TRUE(syncWait(isAutostartEnabled(exe)));
  EXPECT_FALSE(syncWait(isAutostartEnabled("/other/Kestrova")));
  QFile entry(dir.filePath("autostart/Kestrova.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().contains("Exec=\"/opt/Kestrova App/bin/Kestrova \\\"beta\\\"\""));
  EXPECT_TRUE(syncWait(setAutostart(false, exe)));
  EXPECT_FALSE(syncWait(isAutostartEnabled(exe)));
  EXPECT_TRUE(syncWait(setAutostart(false, exe))) << "removing an absent entry succeeds";
}

TEST(HostlinkCharset, ConvertsNamedCharsetsAndGivesNothingWhenItCannot) {
  initBridge();
  const QByteArray gbk = QByteArray::fromHex("d6d0cec4");  // 中文
  struct Case {
    const char* name;
    QByteArray bytes;
    QString label;
    bool lossy;
    std::optional<QByteArray> utf8;
  };
  const std::vector<Case> cases = {
      {"gbk", gbk, "GBK", false, QStringLiteral("中文").toUtf8()},
      {"latin-1", QByteArray("caf\xe9", 4), "ISO-8859-1", false, QStringLiteral("café").toUtf8()},
      {"unknown label", gbk, "no-such-charset", false, std::nullopt},
      {"cut off, strict", gbk.left(3), "GBK", false, std::nullopt},
      {"cut off, lossy", gbk.left(3), "GBK", true, QStringLiteral("中\uFFFD").toUtf8()},
  };
  for (const auto& c : cases) EXPECT_EQ(syncWait(transcodeCharset(c.bytes, c.label, c.lossy)), c.utf8) << c.name;
  EXPECT_EQ(syncWait(transcodeCharset(QList<int>{0xd6, 0xd0, 0xce, 0xc4}, "GBK", false)),
            syncWait(transcodeCharset(gbk, "GBK", false)));
  EXPECT_EQ(syncWait(mitmCharsetTranscoder()(gbk, "GBK", false)), QStringLiteral("中文").toUtf8());
}

TEST(HostlinkTray, ShownContentIsRecordedAndSignalsArriveOnTheStream) {
  QTemporaryDir dir;
  QString record = dir.filePath("tray.bin");
  qputenv("KESTROVA_TRAY_RECORD", record.toLocal8Bit());
  initBridge();
  EXPECT_FALSE(openTrayMenu()) << "no icon yet";
  TrayContent content;
  content.id = "Kestrova";
  content.tooltip = "Kestrova";
  content.items = {TrayItem{1024, TrayItemKind::action, "Show", std::nullopt, true, false, {}}};
  showTray(content);
  QFile f(record);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  Reader r(bytes);
  EXPECT_EQ(TrayContent::read(r), content);
  EXPECT_TRUE(openTrayMenu());
  EXPECT_THROW(showTray(TrayContent{}), HostLinkTextError) << "content without an id";

  QList<TraySignal> seen;
  auto sub = traySignals().listen([&](const TraySignal& s) { seen << s; });
  QLibrary lib(QStringLiteral(KS_HOSTLINK_PATH));
  auto emitSignal = reinterpret_cast<void (*)(int32_t, uint32_t)>(lib.resolve("hostlink_tray_emit"));
  ASSERT_TRUE(emitSignal);
  ASSERT_TRUE(pumpUntil([] { return true; }, 50));
  // The stream's call must reach the library before a signal can be routed to it.
  pumpUntil([&] {
    emitSignal(2, 1024);
    return !seen.isEmpty();
  });
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.first(), (TraySignal{TraySignalKind::itemSelected, 1024}));
  hideTray();
  EXPECT_FALSE(openTrayMenu());
  sub.cancel();
}

TEST(HostlinkTray, WithoutANotificationAreaShowingFailsAndNothingIsShown) {
  // Not recorded, and a plain GUI application: the desktop's tray is Qt's widgets one, so there
  // is none here.
  qunsetenv("KESTROVA_TRAY_RECORD");
  initBridge();
  TrayContent content;
  content.id = "Kestrova";
  content.items = {TrayItem{1024, TrayItemKind::action, "Show", std::nullopt, true, false, {}}};
  try {
    showTray(content);
    ADD_FAILURE() << "shown without a tray";
  } catch (const HostLinkTextError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("no system tray is available"));
  }
  EXPECT_FALSE(openTrayMenu());
  hideTray();  // hiding what is not shown is harmless
}

TEST(HostlinkDesktop, FontsNetworkAndWifiName) {
  qputenv("KESTROVA_WIFI_SSID", "Home Net");
  initBridge();
  auto fonts = syncWait(systemFontFamilies());
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
  EXPECT_EQ(std::adjacent_find(fonts.begin(), fonts.end()), fonts.end());
  std::optional<NetworkState> first;
  auto sub = networkChanges().listen([&](const NetworkState& s) { first = s; });
  EXPECT_TRUE(pumpUntil([&] { return first.has_value(); }));
  sub.cancel();
  EXPECT_EQ(syncWait(currentWifiSsid()), QStringLiteral("Home Net"));
  EXPECT_EQ(syncWait(checkWifiSsidPermission()), WifiSsidPermission::granted);
  EXPECT_EQ(syncWait(wifiSsidManager().getSsid()), QStringLiteral("Home Net"));
  EXPECT_EQ(syncWait(appIconFile("/usr/bin/true", 52, QDir::tempPath())), std::nullopt);
  // A process without a GUI application has no window: the library's text, not a crash.
  EXPECT_THROW(syncWait(windowIsVisible()), HostLinkTextError);
}

struct FailingHost : WifiSsidHost {
  QCoro::Task<WifiSsidPermission> checkPermission() override { co_return WifiSsidPermission::denied; }
  QCoro::Task<WifiSsidPermission> requestPermission() override { co_return WifiSsidPermission::denied; }
  QCoro::Task<std::optional<QString>> currentSsid() override {
    throw HostLinkTextError("cannot read the name of Secret Home Net");
    co_return std::nullopt;
  }
};

TEST(WifiSsidManager, AFailureReachesTheCaller) {
  app();
  WifiSsidManager manager(std::make_shared<FailingHost>());
  EXPECT_THROW(syncWait(manager.getSsid()), HostLinkTextError);
}

}  // namespace

namespace {

TEST(HostlinkWindow, TheLibraryDrivesTheAppsHostWindowAndReportsItsSignals) {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* gui = new QGuiApplication(argc, argv);
  (void)gui;
  syncWait(HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  // No window yet: the library's text.
  EXPECT_THROW(syncWait(windowIsVisible()), HostLinkTextError);

  QWindow window;
  window.setTitle(QStringLiteral("Kestrova"));
  window.setGeometry(10, 10, 640, 480);
  QList<WindowSignal> seen;
  auto sub = windowSignals().listen([&](const WindowSignal& s) { seen << s; });
  syncWait(windowEnsureInitialized());
  EXPECT_FALSE(syncWait(windowIsVisible()));
  syncWait(windowShow());
  EXPECT_TRUE(syncWait(windowIsVisible()));
  syncWait(windowSetBounds(std::nullopt, std::nullopt, 800.0, 600.0));
  WindowBounds b = syncWait(windowGetBounds());
  EXPECT_EQ(b.width, 800 * window.devicePixelRatio());
  EXPECT_EQ(b.x, 10 * window.devicePixelRatio()) << "absent parts stay";
  syncWait(windowSetMinimumSize(380, 400));
  EXPECT_EQ(window.minimumSize(), QSize(380, 400));
  EXPECT_FALSE(syncWait(windowIsMaximized()));
  EXPECT_TRUE(syncWait(windowIsEffectSupported(WindowEffect::none)));
  EXPECT_FALSE(syncWait(windowIsEffectSupported(WindowEffect::mica)));
  EXPECT_FALSE(syncWait(windowGetDisplays()).isEmpty());

  syncWait(windowSetPreventClose(true));
  window.close();
  pumpUntil([&] { return seen.contains(WindowSignal::close); });
  EXPECT_TRUE(seen.contains(WindowSignal::close));
  EXPECT_TRUE(window.isVisible()) << "closing is refused while prevented";
  EXPECT_TRUE(seen.contains(WindowSignal::geometryChanged));
  // Hidden (in the tray) and shown again, as life-cycle signals: the app pauses what only a shown
  // window needs.
  seen.clear();
  syncWait(windowHide());
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(pumpUntil([&] { return seen.contains(WindowSignal::lifecycleHidden); })) << seen.size();
  seen.clear();
  syncWait(windowShow());
  EXPECT_TRUE(pumpUntil([&] {
    return seen.contains(WindowSignal::lifecycleResumed) || seen.contains(WindowSignal::lifecycleInactive);
  }));
  EXPECT_FALSE(seen.contains(WindowSignal::lifecycleHidden));
  // Showing and focusing the shown window again (every activation does) leaves it as it is: it is
  // neither hidden nor shown anew before the next hide.
  seen.clear();
  syncWait(windowShow());
  syncWait(windowFocus());
  syncWait(windowShow());
  EXPECT_TRUE(window.isVisible());
  syncWait(windowHide());
  EXPECT_TRUE(pumpUntil([&] { return seen.contains(WindowSignal::lifecycleHidden); }));
  EXPECT_EQ(seen.indexOf(WindowSignal::lifecycleHidden), seen.lastIndexOf(WindowSignal::lifecycleHidden));
  EXPECT_FALSE(seen.contains(WindowSignal::lifecycleResumed));
  EXPECT_FALSE(seen.contains(WindowSignal::lifecycleInactive));
  sub.cancel();
}

}  // namespace
