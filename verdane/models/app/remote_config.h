#pragma once
// The operator's remote configuration: panel hosts and kind, feature switches, carousel,
// "More" links. Keys are the operator's, mixed case exactly. Plain records (no value equality).
#include "platform/base/json.h"
#include "verdane/models/app/panel_kind.h"
#include <QList>
#include <QString>
#include <optional>

namespace ks {

struct Carousel {
  QString image;
  QString address;
  static Carousel fromJson(const Json& j);
  Json toJson() const;
};

struct MoreLink {
  QString text;
  QString icon;
  QString link;
  bool needConnected = false;
  static MoreLink fromJson(const Json& j);
  Json toJson() const;
};

struct MoreLinkGroup {
  QString name;
  QList<MoreLink> list;
  static MoreLinkGroup fromJson(const Json& j);
  Json toJson() const;
};

// Strict: any other shape fails the whole read with a FormatError.
struct MoreLinkConfig {
  QList<MoreLinkGroup> groups;
  static MoreLinkConfig fromJson(const Json& j);
  Json toJson() const;
};

struct BoolToIntConverter {
  static int64_t fromJson(const Json& v);
};

struct RemoteConfig {
  QString hostSource;
  QString customer;
  QString crisp;
  QString inviteLink;
  QString updateUrl;
  int64_t exchange = 0;
  int64_t trafficDetails = 0;
  int64_t onlineTicket = 0;
  int64_t knowledgeCenter = 1;
  int64_t store = 1;
  int64_t sspanelExternalShop = 1;
  QList<QString> hosts;
  QList<Json> proxies;
  QList<Carousel> carousel;
  QList<QString> campusHosts;
  QString more;
  std::optional<Json> appUpdate;
  int64_t renewalTrafficNotice = 0;
  int64_t checkIn = 0;
  QString type = QStringLiteral("v2board");
  QString subscribeUa;
  QString subPath;
  QString testUrl;
  QString primaryColor;
  int64_t closeProxySheetOnSelect = 1;
  int64_t updateSubscribeOnLaunch = 1;

  // Tolerant; fails only on a "proxies" or "appUpdate" of the wrong shape.
  static RemoteConfig fromJson(const Json& map);
  Json toJson() const;
  Json toOssCacheJson() const;
  // True when the SSPanel external shop switch is on and the panel is an SSPanel.
  bool usesSspanelExternalShop() const {
    return sspanelExternalShop != 0 && panelKindFromOssType(type) == PanelKind::sspanel;
  }
};

QString ossSubscriptionSyncFingerprint(const RemoteConfig& config);
bool ossSubscriptionSyncFieldsChanged(const std::optional<RemoteConfig>& previous, const RemoteConfig& current);


}  // namespace ks
