// The external providers' files: what kind a file is, that only files inside the data directory
// are touched (links followed), that non-text uploads are refused before the core or the file is,
// and that a refused load leaves the file as it was.
#include "tests/verdane/core/test_support.h"
#include "tests/verdane/providers/action_test_support.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/views/proxies/providers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

// Runs the probe, the decoder and the side-load on real files and links in temporary folders, then
// judges them by their results, the bytes left on disk and the calls a scripted core recorded. The
// helpers here write and read those files; writing makes the parent folders first, so a case can
// name a nested path at once. The upload fixture puts the core behind its controller in a
// container whose provider root is the temporary data folder. The last test swaps in a fake file
// dialog and needs no folders.
void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that can't be opened reads as a marker, so a comparison tells a missing file from an
// empty one.
QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The data folder and a second one outside it, both deleted with the struct. The helpers just join
// paths, so a name need not exist yet.
struct Folders {
  QTemporaryDir data, elsewhere;
  QString in(const QString& name) const { return data.filePath(name); }
  QString out(const QString& name) const { return elsewhere.filePath(name); }
};

TEST(ProviderFiles, KindsAndTheDataDirectoryBoundary) {
  Folders f;
  write(f.in("p/text.yaml"), "proxies:\n  - name: a\n");
  write(f.in("p/rules.mrs"), QByteArray::fromHex("28b52ffd00112233"));
  // The explicit length 7 counts the zero byte (3 + 1 + 3); built from the bare literal, the array
  // would stop at "abc" and hold plain text.
  write(f.in("p/zero.bin"), QByteArray("abc\0def", 7));
  write(f.out("secret.yaml"), "proxies: []\n");
  ASSERT_TRUE(QFile::link(f.out("secret.yaml"), f.in("p/link.yaml")));
  ASSERT_TRUE(QFile::link(f.in("p/text.yaml"), f.in("p/inner-link.yaml")));
  // The target is never written, so the link exists while the file behind it does not.
  ASSERT_TRUE(QFile::link(f.out("gone.yaml"), f.in("p/dangling.yaml")));
  ASSERT_TRUE(QFile::link(f.elsewhere.path(), f.in("outdir")));
  // A path that leads outside gets binary whatever its content: secret.yaml is plain text. Missing
  // files split by where they would land: p/new/later.yaml is text though neither folder nor file
  // exists, while outdir/new.yaml resolves into the other folder and is binary. The dot-dot row
  // climbs from p to the data folder's parent, where no secret.yaml was written, so the path alone
  // decides it.
  struct Case {
    const char* name;
    std::optional<QString> path;
    ProviderFile kind;
  } cases[] = {
      {"no path", std::nullopt, ProviderFile::binary},
      {"empty path", QString(), ProviderFile::binary},
      {"text", f.in("p/text.yaml"), ProviderFile::text},
      {"relative text", QStringLiteral("p/text.yaml"), ProviderFile::text},
      {"not written yet", f.in("p/new/later.yaml"), ProviderFile::text},
      {"compiled rule set", f.in("p/rules.mrs"), ProviderFile::ruleSet},
      {"zero byte", f.in("p/zero.bin"), ProviderFile::binary},
      {"outside", f.out("secret.yaml"), ProviderFile::binary},
      {"dot-dot out", f.in("p/../../") + QFileInfo(f.out("secret.yaml")).fileName(), ProviderFile::binary},
      {"link to outside", f.in("p/link.yaml"), ProviderFile::binary},
      {"link inside", f.in("p/inner-link.yaml"), ProviderFile::text},
      {"dangling link", f.in("p/dangling.yaml"), ProviderFile::binary},
      {"new file through a linked folder", f.in("outdir/new.yaml"), ProviderFile::binary},
  };
  for (const Case& c : cases) EXPECT_EQ(probeProviderFile(c.path, f.data.path()), c.kind) << c.name;
}

TEST(ProviderFiles, OnlyStrictUtf8IsText) {
  EXPECT_EQ(decodeProviderFile("payload:\n  - 'é'\n"), QStringLiteral("payload:\n  - 'é'\n"));
  // The last input is valid up to its final byte, a lead byte with no continuation; a lenient
  // decoder would put a replacement character there instead of failing.
  for (const QByteArray& bad : {QByteArray("\xff\xfe"), QByteArray::fromHex("28b52ffd"), QByteArray("ok \xc3")}) {
    try {
      decodeProviderFile(bad);
      ADD_FAILURE() << "accepted " << bad.toHex().toStdString();
    } catch (const AppException& e) {
      EXPECT_EQ(e.message(), currentAppLocalizations().nonTextProviderFile());
    }
  }
}

class ProviderUpload : public kstest::StateDbTest {
 protected:
  void SetUp() override {
    kstest::StateDbTest::SetUp();
    core.answer(QStringLiteral("provider.get"), Json::parse(R"({"name":"sub","type":"Proxy","vehicle-type":"HTTP","count":1,"update-at":"2026-01-01T00:00:00Z"})"));
    start({sc::overrideWithValue(core::coreHandlerProvider, &controller), sc::overrideWithValue(initProvider, true),
           sc::overrideWithValue(providerFilesRootProvider, folders.data.path())});
  }
  core::ExternalProvider provider(const QString& path) {
    core::ExternalProvider p;
    p.name = QStringLiteral("sub");
    p.type = QStringLiteral("Proxy");
    p.path = path;
    p.vehicleType = QStringLiteral("HTTP");
    return p;
  }
  // Waits for the side-load to finish and reduces a refusal to its message, whether it came from
  // the app or the core; an empty string stands for success.
  QString failureOf(const core::ExternalProvider& p, const QByteArray& bytes) {
    try {
      kstest::syncWait(sideLoadProvider(container.get(), p, bytes));
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
  Folders folders;
  kstest::ScriptedCore core;
  core::CoreController controller{
      core, [](ComputeGroupsState s) { return QtFuture::makeReadyFuture(build::buildGroups(s)); }};
};

TEST_F(ProviderUpload, RefusalsComeBeforeAnythingChanges) {
  const QString inside = folders.in("p/sub.yaml"), outside = folders.out("sub.yaml");
  write(inside, "old");
  write(outside, "old");
  ASSERT_TRUE(QFile::link(outside, folders.in("p/link.yaml")));
  const auto& l = currentAppLocalizations();
  // The rows share the file inside, and the last one overwrites it, so it has to stay last: the
  // rows before it expect "old". For the link, the checked file is its target, which a write
  // through the link would change.
  struct Case {
    const char* name;
    QString path;
    QByteArray bytes;
    bool coreRefuses;
    QString failure;    // part of the message; empty: success
    QString checked;    // the file that must hold `expected`
    QByteArray expected;
  } cases[] = {
      {"outside", outside, "proxies: []\n", false, l.providerFileOutsideData(), outside, "old"},
      {"link to outside", folders.in("p/link.yaml"), "proxies: []\n", false, l.providerFileOutsideData(), outside, "old"},
      {"not text", inside, QByteArray::fromHex("28b52ffd00"), false, l.nonTextProviderFile(), inside, "old"},
      {"core refuses", inside, "proxies: 3\n", true, "not a provider", inside, "old"},
      {"loaded and written", inside, "proxies: []\n", false, QString(), inside, "proxies: []\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a call from an earlier row would count for the current one.
    core.calls.clear();
    // The reply is set again for every row, so the refusal scripted for one row does not carry
    // over to the next.
    if (c.coreRefuses) core.fail(QStringLiteral("provider.sideLoad"), QStringLiteral("provider_rejected"), QStringLiteral("not a provider"));
    else core.answer(QStringLiteral("provider.sideLoad"), nullptr);
    const QString failure = failureOf(provider(c.path), c.bytes);
    // Every string contains the empty string, so success needs a check of its own.
    if (c.failure.isEmpty()) EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    else EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
    EXPECT_EQ(read(c.checked), c.expected);
    const bool reachedCore = core.count(QStringLiteral("provider.sideLoad")) > 0;
    // The core must be asked in the last two rows, where it refuses or accepts, and not in the
    // first three, which fail before the call.
    EXPECT_EQ(reachedCore, c.coreRefuses || c.failure.isEmpty());
  }
}

}  // namespace
}  // namespace ks::views

namespace {
// The side-load's file comes from the app's one open-file dialog (the one start-up gives every
// import, started in the download folder), not from a dialog of its own.
TEST(ProviderSideLoad, PicksThroughTheAppsFileDialog) {
  struct Dialog final : ks::ProfileFilePicker {
    int asked = 0;
    std::optional<Picked> answer;
    QCoro::Task<std::optional<Picked>> pickFile() override {
      ++asked;
      co_return answer;
    }
  } dialog;
  // The cast gives the override the interface pointer type instead of the local struct's. The
  // dialog is declared before the container and so outlives it.
  sc::Container c({sc::overrideWithValue(ks::profileFilePickerProvider, static_cast<ks::ProfileFilePicker*>(&dialog))});
  const ks::views::ProviderFilePicker pick = c.read(ks::views::providerFilePickerProvider);
  dialog.answer = ks::ProfileFilePicker::Picked{QStringLiteral("sub.yaml"), QStringLiteral("/tmp/in/sub.yaml")};
  EXPECT_EQ(kstest::syncWait(pick()), std::optional<QString>(QStringLiteral("/tmp/in/sub.yaml")));
  // An empty answer stands for a cancelled dialog and must come through as no path, not as an
  // empty one.
  dialog.answer.reset();
  EXPECT_EQ(kstest::syncWait(pick()), std::nullopt);
  EXPECT_EQ(dialog.asked, 2);
}
}  // namespace
