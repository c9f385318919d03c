// From "apply profile" to the core's setup reply for a profile of 10,000 proxies and 50,000
// rules, against the stand-in core over the real pipe: the build, the file write and the
// "config.setup" call apart, then the whole apply with the longest UI-thread gap measured by a
// 1 ms timer. Three forms: the core reads the stored profile itself (a base with an overlay) and
// still holds it from the last apply; the same after the profile file changed, so that the core
// parses it again; and a landing proxy forcing the full text to be built and written.
#include "hostlink/bridge.h"
#include "platform/base/logger.h"
#include "tests/support/core_home.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/core_service.h"
#include "verdane/database/app_database.h"
#include "verdane/database/build/group_build.h"
#include "verdane/database/daos.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace ks;

namespace {

// Measures applying a large profile to a running core, piece by piece and as a whole. One Rig
// serves all forms: it prepares a home folder, wires transport, service, database and provider
// container together, and starts the core last. Each iteration first times build, write and core
// call with its own stopwatch while the benchmark clock is paused, then lets that clock run for
// applyProfile() alone. Dialog texts are collected rather than shown, and become the error message
// when an apply fails.
struct QuietDialogs : AppDialogs {
  QStringList shown;
  void showBanner(const QString& m, BannerLevel) override { shown << m; }
  void showAlert(const QString&, const QString& t) override { shown << t; }
};

// Returns whatever the rig has set and drops writes, so the code under test cannot switch the form
// being measured.
struct FixedLanding : LandingProxySource {
  std::optional<QString> value;
  std::optional<QString> read() const override { return value; }
  void write(const QString&) const override {}
};

// Builds the profile as text, with the port as the only variable part, so two calls with one port
// give identical bytes. Server addresses do not repeat: proxy 9999 gets 10.39.15.1.
QString bigProfile(quint16 mixedPort) {
  QString y = QStringLiteral("mixed-port: %1\nmode: rule\nproxies:\n").arg(mixedPort);
  for (int i = 0; i < 10000; ++i)
    y += QStringLiteral("  - {name: p%1, type: ss, server: 10.%2.%3.1, port: %4, cipher: aes-128-gcm, password: pw}\n")
             .arg(i)
             .arg(i / 256 % 256)
             .arg(i % 256)
             .arg(1000 + i % 50000);
  y += QStringLiteral("proxy-groups:\n");
  // 300 groups of 30 take the proxies in order, so g299 ends at p8999 and the last 1,000 proxies
  // belong to no group.
  for (int g = 0; g < 300; ++g) {
    y += QStringLiteral("  - {name: g%1, type: select, proxies: [").arg(g);
    for (int m = 0; m < 30; ++m) y += QStringLiteral("p%1%2").arg((g * 30 + m) % 10000).arg(m < 29 ? ", " : "");
    y += QStringLiteral("]}\n");
  }
  y += QStringLiteral("rules:\n");
  for (int r = 0; r < 49999; ++r) y += QStringLiteral("  - DOMAIN-SUFFIX,site%1.example,g%2\n").arg(r).arg(r % 300);
  // The catch-all comes last because rules are tried in order and the first match wins; it brings
  // the count to 50,000.
  y += QStringLiteral("  - MATCH,g0\n");
  return y;
}

struct Rig {
  QTemporaryDir home;
  std::unique_ptr<core::CoreService> service;
  std::unique_ptr<core::CoreController> controller;
  std::unique_ptr<db::AppDatabase> database;
  QuietDialogs dialogs;
  FixedLanding landing;
  GlobalState global;
  // Declared after the objects its overrides point to, and before the subscriptions taken from it,
  // so that destruction would run subscriptions, container, then those objects.
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> keep;
  quint16 mixedPort = 0;
  int edits = 0;

  Rig() {
    kstest::app();
    commonPrint().setConsoleLevel(LogLevel::error);
    qputenv("KESTROVA_STANDIN_SILENT_METHODS", "geo.update");
    kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH);
    auto transport =
        std::make_unique<core::IpcCoreTransport>(QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + core::createCoreSessionId());
    auto resolver = std::make_shared<core::FixedLauncherResolver>(
        std::make_shared<core::DirectCoreLauncher>(QStringLiteral(KS_CORE_PATH)));
    // Lifecycle and client keep working with this transport after the unique_ptr is moved into
    // Parts below, since the move hands over ownership and leaves the object where it is. Both
    // must be created before that move.
    auto lifecycle = std::make_unique<core::DesktopCoreLifecycle>(resolver, *transport);
    auto client = std::make_unique<core::CoreRpcClient>(*transport);
    service = std::make_unique<core::CoreService>(
        core::CoreService::Parts{std::move(transport), std::move(lifecycle), std::move(client)});
    controller = std::make_unique<core::CoreController>(*service, &build::toGroupsTask, kstest::coreAssetRoot(home.path()));
    const QString file = QDir(home.path()).filePath("database.sqlite");
    database = std::make_unique<db::AppDatabase>([file] { return file; });
    // Listening on port 0 lets the system pick a free port. The number is read before close(),
    // which then releases the port for the core.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    mixedPort = port;
    // The file, the database row and the current profile override all use id 1; they have to agree
    // for the apply to find this profile.
    storage::writeEncryptedConfigFile(storage::appPath().getProfilePathForId(1), bigProfile(port));
    const Profile profile = Profile::normal(1, QStringLiteral("big"));
    // Waits for the row to be stored, because the container created below reads its profiles from
    // this database.
    database->run([profile](db::Database& d) { d.profilesDao().put(profile); }).waitForFinished();
    PatchClashConfig patch;
    patch.mixedPort = port;
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDatabaseProvider, database.get()),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(core::coreHandlerProvider, controller.get()),
        sc::overrideWithValue(coreServiceProvider, service.get()),
        sc::overrideWithValue(initProvider, true),
        sc::overrideWithValue(landingProxySourceProvider, static_cast<const LandingProxySource*>(&landing)),
        sc::overrideWithValue(currentProfileIdProvider, std::optional<int64_t>(1)),
        sc::overrideWithValue(patchClashConfigProvider, patch),
    });
    // The container already holds a pointer to global, so the link back can only be set once the
    // container exists.
    global.setContainer(container.get());
    global.setPackageInfo({QStringLiteral("Kestrova"), QStringLiteral("kestrova"), QStringLiteral("1.0.0"), QStringLiteral("1")});
    keep.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
    keep.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    // The profile list is empty until it has been loaded from the database, so the event loop is
    // pumped until the stored row appears.
    kstest::pumpUntil([&] { return !container->read(profilesProvider).isEmpty(); }, 15000);
    kstest::syncWait(container->notifier(coreActionProvider)->startCore());
  }
  // A new version of the profile file: the same profile with one more comment line.
  void editProfile() {
    // The counter makes each version differ from the last, while a trailing comment leaves the
    // parsed configuration the same.
    storage::writeEncryptedConfigFile(storage::appPath().getProfilePathForId(1),
                                      bigProfile(mixedPort) + QStringLiteral("# edit %1\n").arg(++edits));
  }
  // The active id names the single item in the list. Switching off matters as well, because the
  // rig is shared and would otherwise keep the landing proxy from an earlier form.
  void useLanding(bool on) {
    landing.value = on ? std::optional<QString>(R"({"activeId":"1","items":[{"id":"1","label":"L","ip":"10.9.9.9"}]})")
                       : std::nullopt;
  }
};

// Created on first use and never deleted, so the three forms share one running core and whatever
// it still holds.
Rig& rig() {
  static Rig* r = new Rig();
  return *r;
}

void BM_ApplyProfile(benchmark::State& state) {
  Rig& r = rig();
  // The order has to match the Arg values at the registration: 0 is heldBase, 1 is fullText, 2 is
  // changedBase.
  enum Form { heldBase, fullText, changedBase };
  const auto form = Form(state.range(0));
  r.useLanding(form == fullText);
  auto setup = r.container->notifier(setupActionProvider);
  double buildMs = 0, writeMs = 0, callMs = 0, worstGapMs = 0, textKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The pieces one by one.
    if (form == changedBase) r.editProfile();
    QElapsedTimer t;
    t.start();
    SetupState s = kstest::syncWait(r.container->future(setupStateProvider(std::optional<int64_t>(1))));
    ProfileBuild built = kstest::syncWait(setup->getProfile(setup->effectivePatchConfig(r.container->read(patchClashConfigProvider)), s));
    buildMs += t.nsecsElapsed() / 1e6;
    textKb = double(built.yaml.size()) / 1024;  // the overlay, or the full text
    t.restart();
    // Only a build without a base has a full text to write. With a base this step is skipped and
    // its time stays near zero.
    if (!built.base) storage::writeEncryptedConfigFile(storage::appPath().configFilePath(), built.yaml);
    writeMs += t.nsecsElapsed() / 1e6;
    core::SetupParams params;
    params.base = built.base;
    t.restart();
    // Also prepares the timed apply: with heldBase the core has just been given the same base when
    // applyProfile() starts.
    kstest::syncWait(r.controller->setupConfig(params));
    callMs += t.nsecsElapsed() / 1e6;

    // The whole apply, with the UI thread watched.
    if (form == changedBase) r.editProfile();
    QElapsedTimer gap;
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    // Ticks arrive only while the event loop of this thread runs, so a blocked thread shows up as
    // a late tick: 25 ms of blocking records a gap of about 25 ms, against about 1 ms when idle.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      worst = std::max(worst, gap.nsecsElapsed() / 1e6);
      gap.restart();
    });
    tick.start(1);
    gap.start();
    ApplyOptions o;
    o.force = true;
    o.silence = true;
    state.ResumeTiming();
    // The only step on the benchmark clock; syncWait() brings the asynchronous apply to its end
    // before the clock is paused again.
    const bool ok = kstest::syncWait(setup->applyProfile(o));
    state.PauseTiming();
    tick.stop();
    // Keeps the worst gap of all iterations, whereas the build, write and call times are averaged
    // at the end.
    worstGapMs = std::max(worstGapMs, worst);
    if (!ok) state.SkipWithError(r.dialogs.shown.join("; ").toStdString().c_str());
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["build_ms"] = buildMs / n;
  state.counters["write_ms"] = writeMs / n;
  state.counters["call_ms"] = callMs / n;
  state.counters["worst_ui_gap_ms"] = worstGapMs;
  // Size from the last iteration, not an average.
  state.counters["text_kb"] = textKb;
}
// Real time is used because part of the work happens in the core's own process, which the CPU time
// of this one would leave out.
BENCHMARK(BM_ApplyProfile)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"form"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
