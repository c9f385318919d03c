#pragma once
// Core operations of more than one step: data directory and geo files before "core.init",
// profile reads that reshape the core's answer, spilled profile builds, traffic snapshots.
#include "verdane/core/handler.h"
#include "verdane/models/app/group_view.h"
#include <QFuture>
#include <functional>

namespace ks::core {

// An age-encrypted profile was opened without its secret key; the caller asks the user for it.
class AgeSecretKeyRequiredException : public AppException {
 public:
  AgeSecretKeyRequiredException();
};

// The background task that turns the core's proxy list into groups (owned by the group builder).
using GroupsTask = std::function<QFuture<QList<Group>>(ComputeGroupsState)>;

// Multi-step core operations over a handler it does not own; the start-up object makes the one
// controller of the app and hands it the group task and the asset folder.
class CoreController {
 public:
  // `groupsTask` turns proxy lists into groups (without it getProxiesGroups fails); `assetRoot` is
  // where the bundled "assets/data" files are (empty: beside the executable).
  explicit CoreController(CoreHandlerInterface& handler, GroupsTask groupsTask = {}, QString assetRoot = {})
      : handler_(handler), groupsTask_(std::move(groupsTask)), assetRoot_(std::move(assetRoot)) {}
  CoreHandlerInterface& handler() { return handler_; }

  QCoro::Task<> init(int64_t osMajorVersion);
  void ensureHomeDir();
  // Copies each missing geo file from the asset folder.
  void initGeo();
  QCoro::Task<> setupConfig(SetupParams params) { return handler_.setupConfig(std::move(params)); }
  // Writes the configuration the core is set up with, enciphered, in a worker: a large one would
  // hold the UI thread.
  static QCoro::Task<> writeRunningConfig(QString yaml);
  QCoro::Task<Json> readConfig(int64_t profileId);
  struct ProfileBaseWithPath {
    ProfileBase base;
    QString path;
  };
  QCoro::Task<ProfileBaseWithPath> getProfileBase(int64_t profileId);
  QCoro::Task<Json> getProfileOutbounds(int64_t profileId);
  QCoro::Task<QString> buildProfile(SetupBase base);
  struct TrafficSnapshot {
    Traffic now;
    Traffic total;
  };
  QCoro::Task<TrafficSnapshot> getTrafficSnapshot(bool onlyProxy);
  QCoro::Task<QMap<int64_t, QString>> validateProxies(QList<Json> proxies);
  QCoro::Task<QMap<int64_t, QString>> validateFilters(QList<QString> filters);
  QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes);
  QCoro::Task<QList<QString>> encodeShareLinks(QList<Json> proxies);
  QCoro::Task<QList<QList<Json>>> decodeShareLinks(QList<QString> lines);
  // `delayMap` goes to the builder's worker as it is: pass one that shares no storage with a map
  // still being written (the live delay results are written in place).
  QCoro::Task<QList<Group>> getProxiesGroups(QString defaultTestUrl,
                                             OrderedMap<QString, OrderedMap<QString, std::optional<int64_t>>> delayMap,
                                             OrderedMap<QString, QString> selectedMap, ProxiesSortType sortType);
  QCoro::Task<std::optional<QString>> validateProfile(QString path, QString ageSecretKey);
  QCoro::Task<std::optional<QString>> getProfileMatchTarget(int64_t profileId);

  static const QStringList& geoFileNames();
  // Where the app's bundled "assets/data" files are.
  QString assetRoot() const;

 private:
  QString profilePath(int64_t profileId);
  CoreHandlerInterface& handler_;
  GroupsTask groupsTask_;
  QString assetRoot_;
};

}  // namespace ks::core
