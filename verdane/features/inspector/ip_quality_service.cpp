#include "verdane/features/inspector/ip_quality_service.h"
#include "platform/base/logger.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/services.h"
#include <qcoro/qcorofuture.h>
#include <algorithm>

namespace ks::features {

namespace {

void logStoreFailure(const char* word, const std::exception_ptr& e) {
  commonPrint().log(QStringLiteral("ip quality ") + QLatin1String(word) + QStringLiteral(" failed: ") +
                        core::compactError(e),
                    LogLevel::warning);
}

// The database, or why there is none (then every read and write is a logged failure).
struct Store {
  db::AppDatabase* database = nullptr;
  std::exception_ptr missing;
};
Store storeOf(const sc::Ref& ref) {
  Store s;
  try {
    s.database = ref.read(appDatabaseProvider);
    if (!s.database) throw StateError(QStringLiteral("the app's database is not set up"));
  } catch (...) {
    s.database = nullptr;
    s.missing = std::current_exception();
  }
  return s;
}

struct Stored {
  IpQuality quality;
  QDateTime checkedAt;
};

// The fresh stored answer of the address; a failure, an unreadable row included, counts as none.
QCoro::Task<std::optional<Stored>> readStored(Store store, QString address, std::chrono::seconds maxAge, QDateTime now) {
  std::optional<Stored> out;
  try {
    if (!store.database) std::rethrow_exception(store.missing);
    QFuture<std::optional<db::IpQualityRecord>> reading =
        store.database->run([address, maxAge, now](db::Database& d) { return d.ipQualitiesDao().fresh(address, maxAge, now); });
    const std::optional<db::IpQualityRecord> row = co_await reading;
    if (row) out = Stored{ipQualityFromJson(row->quality), row->checkedAt};
  } catch (...) {
    logStoreFailure("read", std::current_exception());
  }
  co_return out;
}

QCoro::Task<> writeStored(Store store, IpQuality quality, QDateTime checkedAt, std::chrono::seconds maxAge) {
  try {
    if (!store.database) std::rethrow_exception(store.missing);
    QFuture<void> writing = store.database->run([json = ipQualityToJson(quality), checkedAt, maxAge](db::Database& d) {
      d.ipQualitiesDao().put(json, checkedAt, maxAge, checkedAt);
    });
    co_await writing;
  } catch (...) {
    logStoreFailure("write", std::current_exception());
  }
}

// What one build holds on its member: a keep-alive link (a listener that does nothing) and the
// timer that ends it. Released when the build is discarded.
struct Hold {
  sc::Subscription link;
  rt::Timer timer;
  void release() {
    timer.cancel();
    link.close();
  }
};

sc::Subscription keepAlive(const sc::Ref& ref, const QString& address) {
  sc::ListenOptions quiet;
  quiet.onError = [](std::exception_ptr) {};
  return ref.container().listen(ipQualityProvider(address), [](const auto&, const auto&) {}, std::move(quiet));
}

// The failures of a lookup that no service answered, as logged; none for any other error.
std::optional<QString> lookupFailures(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const IpQualityLookupException& x) {
    return x.summary();
  } catch (...) {
    return std::nullopt;
  }
}

rt::Millis millisUntil(const QDateTime& from, const QDateTime& to) { return std::max<qint64>(0, from.msecsTo(to)); }

}  // namespace

IpQualityService::IpQualityService(IpQualityHosts hosts, Clock now) : hosts_(std::move(hosts)), now_(std::move(now)) {}

QDateTime IpQualityService::now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

bool IpQualityService::takeFirstBuild(const sc::Ref& ref, const QString& address) {
  const std::pair<const sc::Container*, QString> key{&ref.container(), address};
  const bool rebuilt = rebuilding_.erase(key) > 0;
  ref.onDispose([this, ref, key] {
    // A rebuild discards this build while it is still the current one; a disposal does not.
    if (ref.mounted()) rebuilding_.insert(key);
  });
  return !rebuilt;
}

QCoro::Task<IpQuality> IpQualityService::ipQuality(sc::Ref ref, QString address) {
  const std::chrono::seconds maxAge = ref.read(ipQualityMaxAgeProvider);
  const std::chrono::seconds cooldown = ref.read(ipQualityFailureCooldownProvider);
  const bool firstBuild = takeFirstBuild(ref, address);
  files::CancelToken cancel;
  auto hold = std::make_shared<Hold>();
  ref.onDispose([cancel, hold]() mutable {
    cancel.cancel(QStringLiteral("disposed"));
    hold->release();
  });
  const Store store = storeOf(ref);

  // Holds the member until the moment, then invalidates it; only while this build is current.
  auto expireAt = [ref, address, hold, this](const QDateTime& moment) {
    if (!ref.mounted()) return;
    hold->link = keepAlive(ref, address);
    hold->timer = rt::Timer::once(millisUntil(now(), moment), [ref] { ref.invalidateSelf(); });
  };

  if (firstBuild) {
    auto reading = readStored(store, address, maxAge, now());
    const std::optional<Stored> stored = co_await std::move(reading);
    if (stored) {
      // A row read at once leaves the build still running; the link waits until it has returned.
      co_await rt::checkpoint();
      expireAt(stored->checkedAt.addSecs(maxAge.count()));
      co_return stored->quality;
    }
  }

  files::HttpClient* client = ref.read(httpClientProvider);
  std::optional<IpQuality> found;
  std::exception_ptr failure;
  try {
    rt::Future<IpQuality> looking = lookupIpQuality(*client, address, cancel, hosts_);
    found = co_await looking;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const std::optional<QString> failures = lookupFailures(failure);
    if (failures && ref.mounted()) {
      commonPrint().log(QStringLiteral("ip quality lookup failed for ") + address + QStringLiteral(": ") + *failures,
                        LogLevel::warning);
      co_await rt::checkpoint();
      if (ref.mounted()) {
        hold->link = keepAlive(ref, address);
        hold->timer = rt::Timer::once(std::chrono::duration_cast<std::chrono::milliseconds>(cooldown).count(),
                                      [weak = std::weak_ptr<Hold>(hold)] {
                                        if (auto h = weak.lock()) h->link.close();
                                      });
      }
    }
    std::rethrow_exception(failure);
  }

  const QDateTime checkedAt = now();
  auto writing = writeStored(store, *found, checkedAt, maxAge);
  co_await std::move(writing);
  co_await rt::checkpoint();
  expireAt(checkedAt.addSecs(maxAge.count()));
  co_return std::move(*found);
}

}  // namespace ks::features
