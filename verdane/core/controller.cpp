/*
 * Prepares the data folder and runs core requests as coroutines that await the handler, then check
 * or reshape its answers. Start-up has a fixed order: home folder, geo files, and only then the
 * handler's init, which is given that folder. Profile calls turn an id into a storage path first.
 * Failures travel as exceptions, whereas a complaint about a configuration comes back as an
 * optional text that is empty when all is well. The methods do not change the controller's own
 * fields.
 */
#include "verdane/core/controller.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/storage/age_file.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/database/build/profile_build.h"
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ks::core {

namespace {
// A key that is missing or null leaves its slot at Traffic's default; a value of another type
// throws. The pairs hold pointers into t, so the loop fills the result directly.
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

QString CoreController::assetRoot() const {
  if (!assetRoot_.isEmpty()) return assetRoot_;
  return QDir(storage::appPath().executableDirPath()).filePath("assets/data");
}

void CoreController::ensureHomeDir() { storage::appPath().prepareHomeDir(); }

void CoreController::initGeo() {
  QDir home(storage::appPath().homeDirPath());
  try {
    for (const auto& name : geoFileNames()) {
      QString target = home.filePath(name);
      // Presence is the only test: an existing file is kept whatever it contains.
      if (QFileInfo::exists(target)) continue;
      QFile asset(QDir(assetRoot()).filePath(name));
      if (!asset.open(QIODevice::ReadOnly))
        throw AppException("file_system", QStringLiteral("Unable to load asset assets/data/%1: %2").arg(name, asset.errorString()));
      // On disk before the next name, and whole or not at all: a half-written file would be taken
      // as present at every later start.
      storage::writeAtomically(target, asset.readAll());
    }
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("Failed to initialize geo data: ") + errorText(e), LogLevel::error);
    // Passed on after logging, so init stops before the core is started without its geo files.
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

// The migration call comes before the lookup, so a caller gets a path only once it has returned.
QString CoreController::profilePath(int64_t profileId) {
  storage::appPath().migrateLegacySubscriptionProfileStorage();
  return storage::appPath().getProfilePath(QString::number(profileId));
}

QCoro::Task<Json> CoreController::readConfig(int64_t profileId) {
  QString path = profilePath(profileId);
  if (!QFileInfo::exists(path)) throw AppException("profile_not_found", QStringLiteral("Profile file not found"));
  Json config = co_await handler_.readConfig(path);
  // Moves the list from "rule" to "rules", replacing any "rules" already there. Without a "rule"
  // the new key holds null, so callers always find it.
  Json rules = config.contains("rule") ? std::move(config["rule"]) : Json(nullptr);
  config.erase("rule");
  config["rules"] = rules;
  // Looked up only after the edits above, which may invalidate iterators, depending on the
  // object's container.
  auto proxies = config.find("proxies");
  auto providers = config.find("proxy-providers");
  // One non-empty source is enough: an empty "proxies" list passes if "proxy-providers" has an
  // entry, and without one the profile counts as empty.
  bool hasProxies = proxies != config.end() && proxies->is_array() && !proxies->empty();
  bool hasProviders = providers != config.end() && providers->is_object() && !providers->empty();
  if (!hasProxies && !hasProviders) throw AppException("profile_empty", QStringLiteral("readConfig has no proxies"));
  co_return config;
}

QCoro::Task<CoreController::ProfileBaseWithPath> CoreController::getProfileBase(int64_t profileId) {
  QString path = profilePath(profileId);
  ProfileBase base = co_await handler_.getProfileBase(path);
  // Only the config's "rule" entry is dropped; the other fields of base, matchRules among them,
  // are returned as the handler gave them.
  base.config.erase("rule");
  co_return ProfileBaseWithPath{std::move(base), path};
}

QCoro::Task<Json> CoreController::getProfileOutbounds(int64_t profileId) {
  co_return co_await handler_.getProfileOutbounds(profilePath(profileId));
}

QCoro::Task<QString> CoreController::buildProfile(SetupBase base) {
  // The handler answers with the path of a file rather than the text, which is then read from
  // there.
  QString path = co_await handler_.buildProfile(std::move(base));
  co_return co_await readSpilledText(path);
}

QCoro::Task<CoreController::TrafficSnapshot> CoreController::getTrafficSnapshot(bool onlyProxy) {
  Json s = co_await handler_.getTrafficSnapshot(onlyProxy);
  co_return TrafficSnapshot{trafficOf(s, "up", "down"), trafficOf(s, "totalUp", "totalDown")};
}

QCoro::Task<QMap<int64_t, QString>> CoreController::validateProxies(QList<Json> proxies) {
  // An empty list is answered without a round trip to the core; the filter and share link calls
  // below do the same.
  if (proxies.isEmpty()) co_return QMap<int64_t, QString>{};
  co_return co_await handler_.validateProxies(std::move(proxies));
}

QCoro::Task<QMap<int64_t, QString>> CoreController::validateFilters(QList<QString> filters) {
  if (filters.isEmpty()) co_return QMap<int64_t, QString>{};
  co_return co_await handler_.validateFilters(std::move(filters));
}

QCoro::Task<std::optional<QString>> CoreController::validateConfigWithData(QByteArray bytes) {
  // This constructor makes a deep copy, so the request owns its bytes even if the argument was
  // only a view of foreign memory.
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

AgeSecretKeyRequiredException::AgeSecretKeyRequiredException()
    : AppException("age_secret_key_required", QStringLiteral("The profile is age-encrypted and needs its secret key")) {}


QCoro::Task<QList<Group>> CoreController::getProxiesGroups(
    QString defaultTestUrl, OrderedMap<QString, OrderedMap<QString, std::optional<int64_t>>> delayMap,
    OrderedMap<QString, QString> selectedMap, ProxiesSortType sortType) {
  // A local copy keeps the function alive across the awaits, and testing it first means the core
  // is not asked for a list that nothing could group.
  const GroupsTask task = groupsTask_;
  if (!task) throw StateError(QStringLiteral("No proxy group builder is registered"));
  auto read = handler_.getProxies();
  ComputeGroupsState state;
  state.proxiesData = co_await std::move(read);
  state.sortType = sortType;
  state.delayMap = std::move(delayMap);
  state.selectedMap = std::move(selectedMap);
  state.defaultTestUrl = std::move(defaultTestUrl);
  QList<Group> groups = co_await task(std::move(state));
  co_return groups;
}

QCoro::Task<> CoreController::writeRunningConfig(QString yaml) {
  // The lambda captures nothing and gets the text as its argument, so the worker touches none of
  // this coroutine's locals.
  auto write = rt::inWorker(
      [](QString text) {
        storage::writeEncryptedConfigFile(storage::appPath().configFilePath(), text);
        return true;
      },
      std::move(yaml));
  co_await std::move(write);
}

// Returns nothing for a valid profile, otherwise the core's complaint. The file at path may be
// rewritten on the way: once to replace age encryption, and once when its content could be
// converted to a list of proxies.
QCoro::Task<std::optional<QString>> CoreController::validateProfile(QString path, QString ageSecretKey) {
  auto probing = rt::inWorker([](QString p) { return storage::isAgeEncrypted(p); }, path);
  if (co_await std::move(probing)) {
    // Thrown before anything is written, so the caller can try again with a key and find the file
    // as it was.
    if (ageSecretKey.isEmpty()) throw AgeSecretKeyRequiredException();
    QString plain = co_await handler_.decryptConfig(path, ageSecretKey);
    // The decrypted text replaces the age file at the same path, and this must finish before the
    // core validates that path.
    auto sealing = storage::writeEncryptedConfigFileAsync(path, std::move(plain));
    co_await std::move(sealing);
  }
  std::optional<QString> complaint = co_await handler_.validateConfig(path);
  if (!complaint) co_return std::nullopt;
  QList<Json> proxies;
  bool converted = true;
  try {
    proxies = co_await handler_.convertProxies(path);
  } catch (const FormatError&) {
    // This handler stands before the AppException one, so a FormatError gets out even if it is an
    // AppException as well.
    throw;  // an answer of the wrong shape is a fault, not a refusal
  } catch (const AppException&) {
    converted = false;
  }
  // With nothing converted, the file stays as it is and the first complaint is the answer.
  if (!converted || proxies.isEmpty()) co_return complaint;
  Json config = Json::object();
  Json list = Json::array();
  for (const auto& p : proxies) list.push_back(p);
  config["proxies"] = std::move(list);
  QString yaml = co_await encodeYamlTask(std::move(config));
  auto rewriting = storage::writeEncryptedConfigFileAsync(path, std::move(yaml));
  co_await std::move(rewriting);
  // This verdict is about the rewritten file and replaces the first complaint; the file keeps its
  // new form whatever the answer.
  std::optional<QString> second = co_await handler_.validateConfig(path);
  co_return second;
}

QCoro::Task<std::optional<QString>> CoreController::getProfileMatchTarget(int64_t profileId) {
  const QString path = storage::appPath().getProfilePath(QString::number(profileId));
  ProfileBase base = co_await handler_.getProfileBase(path);
  // The order of the rules is kept, which matters to a search for the last match.
  QStringList lines(base.matchRules.begin(), base.matchRules.end());
  std::optional<QString> target = build::lastMatchTarget(lines);
  co_return target;
}

}  // namespace ks::core
