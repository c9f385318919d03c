#include "verdane/providers/runtime_feeds.h"
#include "platform/base/redact.h"
#include "verdane/common/desktop/picker.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/database/build/log_export.h"
#include "verdane/models/app/core_derived.h"

namespace ks {

namespace {
// The desktop save picker, started in the download folder; it writes the bytes itself,
// atomically, and removes the temporary file either way.
class DesktopFileSaver final : public FileSaver {
 public:
  QCoro::Task<bool> saveFileWithPath(const QString& path, const QString& suggestedName) override {
    desktop::Picker picker(desktop::systemFileDialogHost(), storage::appPath().downloadDirPath());
    auto saving = picker.saveFileWithPath(suggestedName, path);
    const std::optional<QUrl> where = co_await std::move(saving);
    co_return where.has_value();
  }
};
}  // namespace

FileSaver* desktopFileSaver(sc::Ref) {
  static DesktopFileSaver saver;
  return &saver;
}

void Logs::add(const Log& log) {
  if (!mounted()) return;
  auto masked = std::make_shared<Log>(log);
  masked->payload = Utils::filterSensitiveDomains(log.payload);
  setValue(state().append(std::move(masked)));
}

QCoro::Task<bool> Logs::exportLogs() {
  auto self = guard();
  FileSaver* saver = ref().read(fileSaverProvider);
  const QList<LogPtr> lines = state().list();
  // Encoding 5000 lines is pure work: keep it off the UI thread.
  auto encode = build::encodeLogsTask(lines);
  const QString text = co_await std::move(encode);
  // The saved copy takes its name from the picker; the temporary file's own name is the app's.
  const QString path = storage::appPath().tempFilePath();
  auto write = storage::writeAtomicallyAsync(path, text.toUtf8());
  co_await std::move(write);
  const QString name = storage::safeLogFileName();
  auto save = saver->saveFileWithPath(path, name);
  const bool saved = co_await std::move(save);
  co_return saved;
}

void Traffics::addTraffic(const Traffic& traffic) {
  if (!mounted()) return;
  const FixedList<Traffic>& list = state();
  if (list.size() >= list.limit()) {
    bool same = true;
    for (qsizetype i = 0; i < list.size() && same; ++i) same = list[i] == traffic;
    // An idle core keeps sending zeros; once they fill the graph they are no news.
    if (same) return;
  }
  setValue(list.append(traffic));
}

void Traffics::clear() { setValue(FixedList<Traffic>(state().limit())); }

void ConnectionsSnapshot::apply(const QList<TrackerInfo>& connections) {
  if (!mounted()) return;
  storedAt_ = rt::Clock::now();
  // Each push gets its own stamp, even two within one millisecond: the poller uses a push once.
  QDateTime now = QDateTime::currentDateTimeUtc();
  if (stamp_ && now <= *stamp_) now = stamp_->addMSecs(1);
  stamp_ = now;
  setValue(connections);
}

void ConnectionsSnapshot::clear() {
  storedAt_.reset();
  stamp_.reset();
  setValue({});
}

bool ConnectionsSnapshot::isFresh() const { return storedAt_ && rt::Clock::now() - *storedAt_ < kFreshFor; }

void Requests::replace(ConnectionLog next) {
  // The log hands back the same value when nothing changed; no news then.
  if (next != state()) setValue(std::move(next));
}

void Requests::addRequests(const QList<TrackerInfo>& connections) {
  if (mounted()) replace(state().open(connections));
}

void Requests::updateTraffic(const QHash<QString, ConnectionCounters>& counters) {
  if (mounted()) replace(state().updateTraffic(counters));
}

void Requests::close(const QStringList& ids) {
  if (mounted()) replace(state().close(ids, QDateTime::currentDateTimeUtc()));
}

void Requests::closeAll() {
  if (mounted()) replace(state().closeAll(QDateTime::currentDateTimeUtc()));
}

bool Requests::poll(TrackerPollResult& result, const ConnectionLog& readBefore, const QDateTime& pollTime) {
  if (!mounted() || !state().sameLineage(readBefore)) return false;
  replace(state().poll(result, pollTime));
  return true;
}

void DnsQueries::addQuery(const DnsQuery& query) {
  if (!mounted() || DnsQueryExt::isIpLookup(query)) return;
  DnsQuery logged = DnsQueryExt::redacted(query);
  logged.serial = ++serial_;
  setValue(state().append(std::move(logged)));
}

}  // namespace ks
