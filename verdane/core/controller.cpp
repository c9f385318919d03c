#include "verdane/core/controller.h"
#include "verdane/common/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ks::core {

namespace {
QString& assetRootSetting() {
  static QString root;
  return root;
}
Traffic trafficOf(const Json& snapshot, const char* upKey, const char* downKey) {
  Traffic t;
  for (auto [key, slot] : {std::pair{upKey, &t.up}, std::pair{downKey, &t.down}}) {
    auto it = snapshot.find(key);
    if (it == snapshot.end() || it->is_null()) continue;
    if (!it->is_number()) throw FormatError(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
    *slot = *it;
  }
  return t;
}
}  // namespace

const QStringList& CoreController::geoFileNames() {
  static const QStringList names{"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"};
  return names;
}

void CoreController::setAssetRoot(const QString& dir) { assetRootSetting() = dir; }

QString CoreController::assetRoot() {
  if (!assetRootSetting().isEmpty()) return assetRootSetting();
  return QDir(storage::appPath().executableDirPath()).filePath("assets/data");
}

void CoreController::ensureHomeDir() {
  QString home = storage::appPath().homeDirPath();
  if (!QDir(home).exists() && !QDir().mkpath(home))
    throw AppException("file_system", QStringLiteral("Unable to create the data directory ") + home);
}

void CoreController::initGeo() {
  QDir home(storage::appPath().homeDirPath());
  try {
    for (const auto& name : geoFileNames()) {
      QString target = home.filePath(name);
      if (QFileInfo::exists(target)) continue;
      QFile asset(QDir(assetRoot()).filePath(name));
      if (!asset.open(QIODevice::ReadOnly))
        throw AppException("file_system", QStringLiteral("Unable to load asset assets/data/%1: %2").arg(name, asset.errorString()));
      QByteArray bytes = asset.readAll();
      QFile out(target);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw AppException("file_system", QStringLiteral("Unable to write %1: %2").arg(target, out.errorString()));
    }
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Failed to initialize geo data: ") + errorText(e), LogLevel::error);
    throw;
  }
}

QCoro::Task<> CoreController::init(int64_t osMajorVersion) {
  ensureHomeDir();
  initGeo();
  // Built before the await: a braced temporary inside a co_await is destroyed twice by g++ 12.
  InitParams params;
  params.homeDir = storage::appPath().homeDirPath();
  params.version = osMajorVersion;
  co_await handler_.init(std::move(params));
}

QString CoreController::profilePath(int64_t profileId) {
  storage::appPath().migrateLegacySubscriptionProfileStorage();
  return storage::appPath().getProfilePath(QString::number(profileId));
}

QCoro::Task<Json> CoreController::readConfig(int64_t profileId) {
  QString path = profilePath(profileId);
  if (!QFileInfo::exists(path)) throw AppException("profile_not_found", QStringLiteral("Profile file not found"));
  Json config = co_await handler_.readConfig(path);
  Json rules = config.contains("rule") ? config["rule"] : Json(nullptr);
  config.erase("rule");
  config["rules"] = rules;
  auto proxies = config.find("proxies");
  auto providers = config.find("proxy-providers");
  bool hasProxies = proxies != config.end() && proxies->is_array() && !proxies->empty();
  bool hasProviders = providers != config.end() && providers->is_object() && !providers->empty();
  if (!hasProxies && !hasProviders) throw AppException("profile_empty", QStringLiteral("readConfig has no proxies"));
  co_return config;
}

QCoro::Task<CoreController::ProfileBaseWithPath> CoreController::getProfileBase(int64_t profileId) {
  QString path = profilePath(profileId);
  ProfileBase base = co_await handler_.getProfileBase(path);
  base.config.erase("rule");
  co_return ProfileBaseWithPath{std::move(base), path};
}

QCoro::Task<Json> CoreController::getProfileOutbounds(int64_t profileId) {
  co_return co_await handler_.getProfileOutbounds(profilePath(profileId));
}

QCoro::Task<QString> CoreController::buildProfile(SetupBase base) {
  QString path = co_await handler_.buildProfile(std::move(base));
  co_return co_await readSpilledText(path);
}

QCoro::Task<CoreController::TrafficSnapshot> CoreController::getTrafficSnapshot(bool onlyProxy) {
  Json s = co_await handler_.getTrafficSnapshot(onlyProxy);
  co_return TrafficSnapshot{trafficOf(s, "up", "down"), trafficOf(s, "totalUp", "totalDown")};
}

QCoro::Task<QMap<int64_t, QString>> CoreController::validateProxies(QList<Json> proxies) {
  if (proxies.isEmpty()) co_return QMap<int64_t, QString>{};
  co_return co_await handler_.validateProxies(std::move(proxies));
}

QCoro::Task<QMap<int64_t, QString>> CoreController::validateFilters(QList<QString> filters) {
  if (filters.isEmpty()) co_return QMap<int64_t, QString>{};
  co_return co_await handler_.validateFilters(std::move(filters));
}

QCoro::Task<std::optional<QString>> CoreController::validateConfigWithData(QByteArray bytes) {
  co_return co_await handler_.validateConfigBytes(QByteArray(bytes.constData(), bytes.size()));
}

QCoro::Task<QList<QString>> CoreController::encodeShareLinks(QList<Json> proxies) {
  if (proxies.isEmpty()) co_return QList<QString>{};
  co_return co_await handler_.encodeShareLinks(std::move(proxies));
}

QCoro::Task<QList<QList<Json>>> CoreController::decodeShareLinks(QList<QString> lines) {
  if (lines.isEmpty()) co_return QList<QList<Json>>{};
  co_return co_await handler_.decodeShareLinks(std::move(lines));
}

}  // namespace ks::core
