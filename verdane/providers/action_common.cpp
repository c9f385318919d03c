/*
 * Carries out app-wide actions: switching the run state, feeding the traffic counters, and taking
 * an app update from download to installation. Traffic comes from the core's pushes or from
 * polling, and a recent push suppresses the poll. For updates, downloadUpdate publishes progress
 * and the ready installer in updateDownloadStateProvider, and installUpdate reads it from there,
 * has the platform's trust check judge the file, launches it and exits the app. The cancel token
 * and download address are kept as members so that cancelling and the failure dialog can refer to
 * the current download. The trust checks return nothing for acceptance and a reason text for
 * refusal.
 */
#include "verdane/providers/action_common.h"
#include "platform/system/code_signature.h"

#include "platform/base/logger.h"
#include "verdane/common/panel/app_update.h"
#include "verdane/common/panel/download_clients.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_core.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace ks {

namespace {


// A value that is not a number counts as missing. For {"up": 5}, asking for "proxyUp" with
// fallback "up" gives 5; without the fallback it gives 0.
Json numberOr0(const Json& map, const char* key, const char* fallback = nullptr) {
  if (auto it = map.find(key); it != map.end() && it->is_number()) return *it;
  if (fallback)
    if (auto it = map.find(fallback); it != map.end() && it->is_number()) return *it;
  return 0;
}

class UpdateRefused : public AppException {
 public:
  explicit UpdateRefused(QString message) : AppException(QStringLiteral("update_refused"), std::move(message)) {}
};

QString opensslError() {
  // Takes the oldest entry off OpenSSL's per-thread error queue, so leftovers from earlier calls
  // would be reported in place of the real cause.
  const unsigned long e = ERR_get_error();
  if (e == 0) return QStringLiteral("unknown error");
  char buffer[256];
  ERR_error_string_n(e, buffer, sizeof buffer);
  return QString::fromLatin1(buffer);
}

}  // namespace

// ---- installer trust ----

std::optional<QString> SystemSignatureTrust::check(const QString& installerPath) const {
  const sys::Status verdict = sys::verifyCodeSignature(installerPath.toStdString(), publisher_.toStdString());
  // A successful verdict maps to no value, since the returned text is the reason for refusal.
  if (verdict) return std::nullopt;
  return QString::fromStdString(verdict.error().message());
}

// Expects a DER-encoded CMS signature beside the installer, named like it with ".sig" added. The
// signature must match the file's bytes and chain to a certificate in trusted_; then its one
// signer must be allowed to sign code and carry publisher_ as organisation. The first step that
// fails supplies the reason.
std::optional<QString> DetachedSignatureTrust::check(const QString& installerPath) const {
  QFile file(installerPath);
  QFile signature(installerPath + QStringLiteral(".sig"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("installer unreadable");
  if (!signature.open(QIODevice::ReadOnly)) return QStringLiteral("installer is not signed");
  // The memory BIOs made below read these buffers without copying them. The byte arrays are
  // declared before the Freer object, so they are destroyed after the BIOs.
  const QByteArray data = file.readAll();
  const QByteArray sig = signature.readAll();
  QFile trustedFile(trusted_);
  if (!trustedFile.open(QIODevice::ReadOnly)) return QStringLiteral("no trusted certificates");
  const QByteArray trustedPem = trustedFile.readAll();

  // Releases everything on each of the early returns; the OpenSSL free functions accept the null
  // members of steps not yet reached.
  struct Freer {
    BIO* sigBio = nullptr;
    BIO* dataBio = nullptr;
    BIO* trustBio = nullptr;
    CMS_ContentInfo* cms = nullptr;
    X509_STORE* store = nullptr;
    STACK_OF(X509)* signers = nullptr;
    ~Freer() {
      BIO_free(sigBio);
      BIO_free(dataBio);
      BIO_free(trustBio);
      CMS_ContentInfo_free(cms);
      X509_STORE_free(store);
      // Frees only the stack itself: the certificates in it belong to the CMS structure.
      sk_X509_free(signers);
    }
  } f;
  f.sigBio = BIO_new_mem_buf(sig.constData(), int(sig.size()));
  f.dataBio = BIO_new_mem_buf(data.constData(), int(data.size()));
  f.trustBio = BIO_new_mem_buf(trustedPem.constData(), int(trustedPem.size()));
  f.cms = d2i_CMS_bio(f.sigBio, nullptr);
  if (!f.cms) return QStringLiteral("signature unreadable: ") + opensslError();
  f.store = X509_STORE_new();
  int loaded = 0;
  while (X509* cert = PEM_read_bio_X509(f.trustBio, nullptr, nullptr, nullptr)) {
    // The store takes its own reference, so ours is released right after.
    X509_STORE_add_cert(f.store, cert);
    X509_free(cert);
    ++loaded;
  }
  // The loop ends by failing to find another certificate, which leaves an error in the queue.
  // Without clearing it, a later opensslError() would report that instead of the verification
  // failure.
  ERR_clear_error();
  if (loaded == 0) return QStringLiteral("no trusted certificates");
  // The chain is checked here; the code-signing use is checked on the signer below.
  X509_STORE_set_purpose(f.store, X509_PURPOSE_ANY);
  // The content comes from dataBio because the signature file does not contain it, and CMS_BINARY
  // keeps the bytes free of text line-ending conversion.
  if (CMS_verify(f.cms, nullptr, f.store, f.dataBio, nullptr, CMS_DETACHED | CMS_BINARY) != 1)
    return QStringLiteral("signature invalid: ") + opensslError();
  // The signer list is available only after a successful CMS_verify, so this cannot move up.
  f.signers = CMS_get0_signers(f.cms);
  // The checks below look at signer 0 alone; with two signers the second would go unexamined.
  if (!f.signers || sk_X509_num(f.signers) != 1) return QStringLiteral("signature has no single signer");
  X509* signer = sk_X509_value(f.signers, 0);
  // The flag test is needed first: without an extended key usage extension OpenSSL returns a value
  // with all bits set, which would look like permission to sign code.
  if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN))
    return QStringLiteral("signer may not sign code");
  X509_NAME* subject = X509_get_subject_name(signer);
  char organisation[256] = {};
  // A missing organisation returns a negative length. The comparison is exact, including case, so
  // "Example Ltd" does not pass for "Example".
  if (X509_NAME_get_text_by_NID(subject, NID_organizationName, organisation, sizeof organisation) < 0 ||
      QString::fromUtf8(organisation) != publisher_)
    return QStringLiteral("installer not signed by ") + publisher_;
  return std::nullopt;
}

AppUpdatePlatform* noAppUpdatePlatform(sc::Ref) {
  // One static instance without state serves every caller, so the returned pointer stays valid for
  // the whole run.
  static struct None : AppUpdatePlatform {
    struct Never : InstallerTrust {
      std::optional<QString> check(const QString&) const override { return QStringLiteral("no trust check"); }
    } never;
    const InstallerTrust& trust() const override { return never; }
    QCoro::Task<QString> download(files::CancelToken, std::function<void(qint64, qint64)>, QString, QString) override {
      throw StateError(QStringLiteral("app updates are not available in this build"));
      // Unreachable, but it makes the function a coroutine, so the failure travels through the
      // task like that of a real download.
      co_return QString();
    }
    QString updateDir() const override { return {}; }
    bool isInstalledBuild() const override { return false; }
    bool runElevated(const QString&, const QString&) override { return false; }
    void launchDetached(const QString&) override { throw StateError(QStringLiteral("no installer launcher")); }
    bool openUrl(const QString&) override { return false; }
    QCoro::Task<void> exitApp() override { co_return; }
  } none;
  return &none;
}

bool shouldReportProgress(int64_t lastReported, int64_t received, int64_t total) {
  // One percent of a known size, at least one byte: 50000000 gives steps of 500000, and 40 gives
  // 1. With an unknown size the step is 1 MiB.
  const int64_t step = total >= 1 ? std::max<int64_t>(total / 100, 1) : 1048576;
  // The last bytes are reported even when they fall short of a step, so the progress reaches the
  // full size.
  return received - lastReported >= step || (total >= 1 && received == total);
}

// ---- run switch and traffic ----

QCoro::Task<void> CommonAction::toggleRunning() {
  GlobalState* global = ref().read(globalStateProvider);
  // The wanted state is the opposite of the current one; true means this call starts.
  const bool start = !ref().read(isStartProvider);
  // A disconnected core is brought up through restartCore instead of setRunning, with the resume
  // request made before the restart begins.
  if (start && ref().read(coreStatusProvider) == CoreStatus::disconnected) {
    ref().notifier(setupActionProvider)->resumeOnRestart();
    auto core = ref().notifier(coreActionProvider);
    // A coroutine lambda reads its captures from the closure, so the closure has to outlive the
    // run; it is moved into safeRun rather than kept here.
    std::function<QCoro::Task<bool>()> restart = [core]() -> QCoro::Task<bool> { co_return co_await core->restartCore(); };
    auto t = global->safeRun<bool>(std::move(restart));
    co_await std::move(t);
    co_return;
  }
  auto setup = ref().notifier(setupActionProvider);
  // Initialisation is requested only for a start while initProvider is still false; a stop passes
  // false.
  const bool initialize = start && !ref().read(initProvider);
  std::function<QCoro::Task<bool>()> run = [setup, start, initialize]() -> QCoro::Task<bool> {
    co_return co_await setup->setRunning(start, initialize);
  };
  auto t = global->safeRun<bool>(std::move(run));
  co_await std::move(t);
}

QCoro::Task<void> CommonAction::updateTraffic() {
  // While pushes keep arriving within kPushFreshFor the poll does nothing, so the same traffic is
  // not added from both sources.
  if (lastTrafficPushAt_ && rt::Clock::now() - *lastTrafficPushAt_ < kPushFreshFor) co_return;
  if (updatingTraffic_) co_return;
  auto self = guard();
  updatingTraffic_ = true;
  // Resets the flag on every way out, including the early co_returns; otherwise one failed poll
  // would block all later ones. The guard keeps it from writing to an action that has gone.
  struct Done {
    CommonAction* me;
    sc::Guard self;
    ~Done() {
      if (self) me->updatingTraffic_ = false;
    }
  } done{this, self};
  const bool onlyProxy = ref().read(appSettingProvider).onlyStatisticsProxy;
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  std::exception_ptr snapshotFailure;
  try {
    auto snapshot = core->getTrafficSnapshot(onlyProxy);
    const core::CoreController::TrafficSnapshot s = co_await std::move(snapshot);
    if (!self) co_return;
    ref().notifier(trafficsProvider)->addTraffic(s.now);
    ref().notifier(totalTrafficProvider)->setValue(s.total);
    co_return;
  } catch (...) {
    // Kept for later because co_await is not allowed inside a catch handler, and the fallback
    // below has to wait for two calls.
    snapshotFailure = std::current_exception();
  }
  commonPrint().log(QStringLiteral("getTrafficSnapshot fallback: ") + core::compactError(snapshotFailure),
      core::coreFailureLogLevel(snapshotFailure));
  std::optional<Traffic> now;
  std::optional<Traffic> total;
  // Both are asked at once; each failure is its own.
  rt::Future<Traffic> current = rt::toFuture(core->handler().getTraffic(onlyProxy));
  rt::Future<Traffic> totals = rt::toFuture(core->handler().getTotalTraffic(onlyProxy));
  try {
    now = co_await current;
  } catch (...) {
    commonPrint().log(QStringLiteral("updateTraffic error: ") + core::compactError(std::current_exception()), LogLevel::warning);
  }
  try {
    total = co_await totals;
  } catch (...) {
    commonPrint().log(QStringLiteral("updateTraffic error: ") + core::compactError(std::current_exception()), LogLevel::warning);
  }
  // Checked once after both waits, before any notifier is reached through ref().
  if (!self) co_return;
  // Each value is applied on its own, so a failed total does not cost the current rate. The rate
  // is added to the series, while the total replaces the old one.
  if (now) ref().notifier(trafficsProvider)->addTraffic(*now);
  if (total) ref().notifier(totalTrafficProvider)->setValue(*total);
}

void CommonAction::applyTrafficPush(const Json& push) {
  // This stamp is what makes updateTraffic hold back its own query.
  lastTrafficPushAt_ = rt::Clock::now();
  Traffic now;
  Traffic total;
  // In proxy-only mode a push without the proxy fields falls back to the overall counts: {"up":
  // 10, "down": 3} then gives 10 and 3 instead of zeros.
  if (ref().read(appSettingProvider).onlyStatisticsProxy) {
    now = Traffic{numberOr0(push, "proxyUp", "up"), numberOr0(push, "proxyDown", "down")};
    total = Traffic{numberOr0(push, "proxyTotalUp", "totalUp"), numberOr0(push, "proxyTotalDown", "totalDown")};
  } else {
    now = Traffic{numberOr0(push, "up"), numberOr0(push, "down")};
    total = Traffic{numberOr0(push, "totalUp"), numberOr0(push, "totalDown")};
  }
  ref().notifier(trafficsProvider)->addTraffic(now);
  ref().notifier(totalTrafficProvider)->setValue(total);
}

// ---- app update ----

void CommonAction::showUpdateFailure(const QString& message) {
  const AppLocalizations& texts = currentAppLocalizations();
  AppDialogs* dialogs = ref().read(appDialogsProvider);
  // No address is known until downloadUpdate has accepted a download, so the alert then comes
  // without the download button.
  if (!updateDownloadUrl_) {
    dialogs->showAlert(texts.updateFailed(), message);
    return;
  }
  // The user can still fetch the release by hand from where the download came from.
  AppUpdatePlatform* platform = ref().read(appUpdatePlatformProvider);
  // The address is copied into the callback because a later download may change the member while
  // the dialog is open.
  dialogs->showAlert(texts.updateFailed(), message, texts.goDownload(), [platform, dialogs, url = *updateDownloadUrl_] {
    if (!platform->openUrl(url)) dialogs->showBanner(currentAppLocalizations().unableToOpenLink(), BannerLevel::error);
  });
}

void CommonAction::dropReadyUpdate() {
  // The state is cleared before the files, so nothing offers a ready installer whose file is
  // already deleted.
  ref().notifier(updateDownloadStateProvider)->setValue(std::nullopt);
  const QString dir = ref().read(appUpdatePlatformProvider)->updateDir();
  // An empty directory name means the platform has no download folder, so there is nothing to
  // delete.
  if (!dir.isEmpty()) panel::clearUpdateDownloads(dir);
}

QCoro::Task<std::optional<QString>> CommonAction::downloadUpdate(QString url, QString version) {
  auto self = guard();
  auto state = ref().notifier(updateDownloadStateProvider);
  const std::optional<panel::UpdateDownload> current = state->state();
  // Asking again for the version that is already downloaded returns its path without any network
  // traffic.
  if (current && current->ready() && current->version == version) co_return current->installerPath;
  // A download runs, or another version is ready: the dashboard's card discards that one first.
  if (current) co_return std::nullopt;
  AppUpdatePlatform* platform = ref().read(appUpdatePlatformProvider);
  files::CancelToken token;
  // The member copy lets cancelUpdateDownload reach this download; the local one tells after the
  // wait whether it was cancelled.
  updateCancelToken_ = token;
  updateDownloadUrl_ = url;
  // Published before the first wait, so a second call meanwhile finds a download in progress and
  // returns nothing.
  state->setValue(panel::UpdateDownload::downloading(version, 0, 0));
  AppDialogs* dialogs = ref().read(appDialogsProvider);
  dialogs->showBanner(currentAppLocalizations().updateDownloadStarted(), BannerLevel::info);
  const QString dir = platform->updateDir();
  std::optional<QString> out;
  std::exception_ptr failure;
  // A refused address, a failing download and an exception from the preparation all end in the
  // same catch and share the cleanup below.
  try {
    // An installer travels only over an authenticated connection.
    if (QUrl(url).scheme().toLower() != QStringLiteral("https"))
      throw UpdateRefused(QStringLiteral("update downloads must use https: ") + url);
    // Old downloads go first and the folder is created afterwards, so it exists whatever the
    // clearing removed.
    panel::clearUpdateDownloads(dir);
    QDir().mkpath(dir);
    static const QRegularExpression unsafe(QStringLiteral("[^0-9A-Za-z._-]"));
    // The version becomes part of a file name, so other characters turn into underscores: "2.1
    // beta/3" becomes "2.1_beta_3". The copy is needed because replace changes the string in
    // place.
    QString fallback = QStringLiteral("Kestrova-") + QString(version).replace(unsafe, QStringLiteral("_"));
    const QString path = QDir(dir).filePath(panel::installerFileNameFromUrl(url, fallback));
    // Shared, because the progress callback may be copied and each copy must continue from the
    // same last reported count.
    auto lastReported = std::make_shared<int64_t>(0);
    std::function<void(qint64, qint64)> progress = [self, state, version, lastReported](qint64 received, qint64 total) {
      if (!self || !shouldReportProgress(*lastReported, received, total)) return;
      *lastReported = received;
      // A negative total, meaning an unknown size, is published as 0.
      state->setValue(panel::UpdateDownload::downloading(version, received, std::max<qint64>(total, 0)));
    };
    auto fetch = platform->download(token, std::move(progress), path, url);
    const QString written = co_await std::move(fetch);
    out = written;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && updateCancelToken_ && !updateCancelToken_->isCancelled() && !failure) updateCancelToken_.reset();
  // When the action has gone, the state and dialogs are left alone and the caller just gets the
  // path, if one was written.
  if (!self) co_return out;
  if (!failure) {
    state->setValue(panel::UpdateDownload::readyAt(version, *out));
    // The banner's button can be pressed after this action is gone; the weak pointer is tested
    // before this is used, and the press then does nothing.
    std::weak_ptr<void> alive = shared_from_this();
    auto install = [this, alive] {
      if (alive.lock() && mounted()) rt::spawn(installUpdate(), QStringLiteral("app update install"));
    };
    dialogs->showBanner(currentAppLocalizations().updateReadyTip(), BannerLevel::success, install);
    co_return out;
  }
  // State and partial files are cleared before the cancel test, so a cancelled and a failed
  // download both leave room for a new attempt.
  state->setValue(std::nullopt);
  panel::clearUpdateDownloads(dir);
  const bool cancelled = token.isCancelled();
  updateCancelToken_.reset();
  // A cancelled download was the user's wish, so it ends without a log entry or an alert.
  if (cancelled) co_return std::nullopt;
  commonPrint().log(QStringLiteral("Update download failed: ") + core::compactError(failure), LogLevel::warning);
  showUpdateFailure(userFacingErrorMessage(failure, currentAppLocalizations()));
  co_return std::nullopt;
}

QCoro::Task<void> CommonAction::installUpdate() {
  const std::optional<panel::UpdateDownload> current = ref().read(updateDownloadStateProvider);
  if (!current || !current->ready()) co_return;
  AppUpdatePlatform* platform = ref().read(appUpdatePlatformProvider);
  const QString path = *current->installerPath;
  // Nothing starts an installer the operating system does not trust.
  if (const std::optional<QString> refused = platform->trust().check(path)) {
    commonPrint().log(QStringLiteral("Opening the installer failed: ") + *refused, LogLevel::warning);
    // A refused file is discarded so that it is not offered again. The download address survives,
    // so the alert below can still open it for a manual download.
    dropReadyUpdate();
    showUpdateFailure(currentAppLocalizations().updateInstallFailed());
    co_return;
  }
  // An installed build with an .exe installer starts it elevated, passing arguments built from our
  // process id; other cases go through launchDetached.
  if (platform->isInstalledBuild() && path.toLower().endsWith(QStringLiteral(".exe"))) {
    if (!platform->runElevated(path, panel::windowsUpdateArguments(QCoreApplication::applicationPid()))) {
      // The ready state is kept here, so the installation can be tried again without another
      // download.
      showUpdateFailure(currentAppLocalizations().updateInstallFailed());
      co_return;
    }
    co_await platform->exitApp();
    co_return;
  }
  try {
    platform->launchDetached(path);
  } catch (...) {
    commonPrint().log(QStringLiteral("Opening the installer failed: ") + core::compactError(std::current_exception()),
        LogLevel::warning);
    showUpdateFailure(currentAppLocalizations().updateInstallFailed());
    co_return;
  }
  // Leaves the detached installer 400 ms to start before the app goes away.
  co_await rt::sleep(400);
  co_await platform->exitApp();
}

void CommonAction::cancelUpdateDownload() {
  // Just signals the token; downloadUpdate clears the state and the files once its wait ends with
  // a failure.
  if (updateCancelToken_) updateCancelToken_->cancel();
}

void CommonAction::discardUpdate() {
  const std::optional<panel::UpdateDownload> current = ref().read(updateDownloadStateProvider);
  // A download still in progress is left alone here; that one is ended through
  // cancelUpdateDownload.
  if (current && current->ready()) dropReadyUpdate();
}

}  // namespace ks
