/*
 * Reads the operator's configuration JSON into records and writes it back, under two reading
 * policies. RemoteConfig goes through textField, flag and textList, which give an absent value a
 * default, and rejects a misshapen proxies or appUpdate itself. MoreLinkConfig descends through
 * its groups and links, and the first wrong shape throws out of the whole read. On the way out,
 * toOssCacheJson builds on toJson, and the two sync functions at the end compare a trimmed subset
 * of a RemoteConfig.
 */
#include "remote_config.h"
#include "panel_values.h"
#include "platform/base/errors.h"
#include "platform/base/json_codec.h"

namespace ks {

using panel::at;

static QString textField(const Json& v) { return panel::textFormOrEmpty(v); }
// Accepts a JSON string and nothing else: a number is not turned into text, and a null value
// throws like one of another kind. An empty string passes.
static QString strictTextField(const Json& j, const char* key) {
  const Json& v = at(j, key);
  if (!v.is_string()) throw FormatError(QStringLiteral("%1: expected text, found %2").arg(QLatin1String(key), jsonKind(v)));
  return toQ(v.get_ref<const std::string&>());
}

int64_t BoolToIntConverter::fromJson(const Json& v) { return panel::boolToIntConverter(v); }

// The default covers null only. An explicit value, false included, goes through the converter, so
// an operator can switch off something that is on by default.
static int64_t flag(const Json& j, const char* key, int64_t missing) {
  const Json& v = at(j, key);
  return v.is_null() ? missing : BoolToIntConverter::fromJson(v);
}

// Order and duplicates are kept, while nulls and blank texts are dropped: [" a ", null, "  ", "a"]
// gives "a", "a". A value that is not a list gives an empty list instead of an error.
static QList<QString> textList(const Json& v) {
  QList<QString> out;
  if (!v.is_array()) return out;
  for (const auto& e : v) {
    if (e.is_null()) continue;
    QString s = panel::textForm(e).trimmed();
    if (!s.isEmpty()) out.push_back(s);
  }
  return out;
}

Carousel Carousel::fromJson(const Json& j) { return Carousel{textField(at(j, "Carouselimages")), textField(at(j, "Carouseladdress"))}; }
Json Carousel::toJson() const { return Json{{"Carouselimages", image.toStdString()}, {"Carouseladdress", address.toStdString()}}; }

MoreLink MoreLink::fromJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  MoreLink l;
  l.text = strictTextField(j, "text");
  l.icon = strictTextField(j, "icon");
  l.link = strictTextField(j, "link");
  const Json& nc = at(j, "needConnected");
  // Null counts as false, but a 0 or the text "true" throws. The is_boolean test on the next line
  // is still needed, because get<bool> on a null would throw.
  if (!nc.is_null() && !nc.is_boolean()) throw FormatError(QStringLiteral("needConnected: expected a truth value, found ") + jsonKind(nc));
  l.needConnected = nc.is_boolean() && nc.get<bool>();
  return l;
}
Json MoreLink::toJson() const {
  return Json{{"text", text.toStdString()}, {"icon", icon.toStdString()}, {"link", link.toStdString()}, {"needConnected", needConnected}};
}

MoreLinkGroup MoreLinkGroup::fromJson(const Json& j) {
  if (!j.is_object()) throwJsonKind("a map", j);
  MoreLinkGroup g;
  g.name = strictTextField(j, "name");
  const Json& list = at(j, "list");
  if (!list.is_array()) throw FormatError(QStringLiteral("list: expected a list, found ") + jsonKind(list));
  // An exception from one link leaves this loop and the group with it, so a partly read group is
  // not returned.
  for (const auto& e : list) g.list.push_back(MoreLink::fromJson(e));
  return g;
}
Json MoreLinkGroup::toJson() const {
  // Starting from an explicit array makes an empty list come out as [], where a default Json would
  // be null and fail the list check in fromJson.
  Json l = Json::array();
  for (const auto& e : list) l.push_back(e.toJson());
  return Json{{"name", name.toStdString()}, {"list", l}};
}

MoreLinkConfig MoreLinkConfig::fromJson(const Json& j) {
  const Json& groups = at(j, "groups");
  if (!groups.is_array()) throw FormatError(QStringLiteral("groups: expected a list, found ") + jsonKind(groups));
  MoreLinkConfig c;
  for (const auto& e : groups) c.groups.push_back(MoreLinkGroup::fromJson(e));
  return c;
}
Json MoreLinkConfig::toJson() const {
  Json g = Json::array();
  for (const auto& e : groups) g.push_back(e.toJson());
  return Json{{"groups", g}};
}

// JSON keys are texts already, and a value that is not a map reads as one without keys: the
// callers' key normalisation (storage::normalizeStringKeyMap) leaves nothing to do here.
RemoteConfig RemoteConfig::fromJson(const Json& j) {
  RemoteConfig c;
  c.hostSource = textField(at(j, "host_source"));
  c.customer = textField(at(j, "Customer"));
  c.crisp = textField(at(j, "crisp"));
  c.inviteLink = textField(at(j, "InviteLink"));
  c.updateUrl = textField(at(j, "UpdateUrl"));
  // The third argument repeats the member's initialiser in the header, so an absent key and a
  // default-built record agree. Change both together.
  c.exchange = flag(j, "exchange", 0);
  c.trafficDetails = flag(j, "TrafficDetails", 0);
  c.onlineTicket = flag(j, "OnlineTicket", 0);
  c.knowledgeCenter = flag(j, "KnowledgeCenter", 1);
  c.store = flag(j, "Store", 1);
  c.sspanelExternalShop = flag(j, "SSPanelExternalShop", 1);
  c.hosts = textList(at(j, "hosts"));
  // Null leaves the list empty. Otherwise one entry that is not a map fails the whole
  // configuration, unlike the carousel below, where such an entry is passed over. Accepted entries
  // are kept as raw JSON.
  const Json& proxies = at(j, "proxies");
  if (!proxies.is_null()) {
    if (!proxies.is_array()) throw FormatError(QStringLiteral("proxies: expected a list, found ") + jsonKind(proxies));
    for (const auto& e : proxies) {
      if (!e.is_object()) throw FormatError(QStringLiteral("proxies: expected a map, found ") + jsonKind(e));
      c.proxies.push_back(e);
    }
  }
  const Json& carousel = at(j, "Carousel");
  if (carousel.is_array()) {
    for (const auto& e : carousel) {
      if (!e.is_object()) continue;
      try {
        c.carousel.push_back(Carousel::fromJson(e));
      } catch (...) {
        // a damaged carousel entry is skipped; the rest of the configuration stays
      }
    }
  }
  c.campusHosts = textList(at(j, "campusHosts"));
  c.more = textField(at(j, "More"));
  // Null leaves the optional empty, and toJson writes an empty optional as null again, so the
  // absence survives a round trip.
  const Json& appUpdate = at(j, "appUpdate");
  if (!appUpdate.is_null()) {
    if (!appUpdate.is_object()) throw FormatError(QStringLiteral("appUpdate: expected a map, found ") + jsonKind(appUpdate));
    c.appUpdate = appUpdate;
  }
  c.renewalTrafficNotice = flag(j, "renewalTrafficNotice", 0);
  c.checkIn = flag(j, "checkIn", 0);
  // Only a string with something left after trimming replaces the default: " sspanel " becomes
  // "sspanel", while "  " or a number leaves "v2board".
  const Json& type = at(j, "type");
  if (type.is_string()) {
    QString t = toQ(type.get_ref<const std::string&>()).trimmed();
    if (!t.isEmpty()) c.type = t;
  }
  c.subscribeUa = textField(at(j, "SubscribeUa"));
  c.subPath = textField(at(j, "SubPath"));
  c.testUrl = textField(at(j, "TestUrl"));
  c.primaryColor = textField(at(j, "PrimaryColor"));
  c.closeProxySheetOnSelect = flag(j, "CloseProxySheetOnSelect", 1);
  c.updateSubscribeOnLaunch = flag(j, "UpdateSubscribeOnLaunch", 1);
  return c;
}

static Json textArray(const QList<QString>& list) {
  Json a = Json::array();
  for (const auto& s : list) a.push_back(s.toStdString());
  return a;
}

// Leaves out subscribeUa, subPath, testUrl and primaryColor, though fromJson reads them; use
// toOssCacheJson where they must survive. Switches are written as integers, not as truth values.
Json RemoteConfig::toJson() const {
  Json j = Json::object();
  j["host_source"] = hostSource.toStdString();
  j["Customer"] = customer.toStdString();
  j["crisp"] = crisp.toStdString();
  j["InviteLink"] = inviteLink.toStdString();
  j["UpdateUrl"] = updateUrl.toStdString();
  j["exchange"] = exchange;
  j["TrafficDetails"] = trafficDetails;
  j["OnlineTicket"] = onlineTicket;
  j["KnowledgeCenter"] = knowledgeCenter;
  j["Store"] = store;
  j["SSPanelExternalShop"] = sspanelExternalShop;
  j["hosts"] = textArray(hosts);
  Json p = Json::array();
  for (const auto& e : proxies) p.push_back(e);
  j["proxies"] = p;
  Json car = Json::array();
  for (const auto& e : carousel) car.push_back(e.toJson());
  j["Carousel"] = car;
  j["campusHosts"] = textArray(campusHosts);
  j["More"] = more.toStdString();
  j["appUpdate"] = appUpdate ? *appUpdate : Json(nullptr);
  j["renewalTrafficNotice"] = renewalTrafficNotice;
  j["checkIn"] = checkIn;
  j["type"] = type.toStdString();
  j["CloseProxySheetOnSelect"] = closeProxySheetOnSelect;
  j["UpdateSubscribeOnLaunch"] = updateSubscribeOnLaunch;
  return j;
}

// Adds the four texts that toJson omits, each only when it is not empty, so an unset one leaves no
// key in the cache.
Json RemoteConfig::toOssCacheJson() const {
  Json j = toJson();
  if (!subscribeUa.isEmpty()) j["SubscribeUa"] = subscribeUa.toStdString();
  if (!subPath.isEmpty()) j["SubPath"] = subPath.toStdString();
  if (!testUrl.isEmpty()) j["TestUrl"] = testUrl.toStdString();
  if (!primaryColor.isEmpty()) j["PrimaryColor"] = primaryColor.toStdString();
  return j;
}

// Covers the hosts, the type, the host source and two subscription texts; a change elsewhere, in
// campusHosts or proxies for instance, leaves the result the same. Values are trimmed first, so
// stray spaces do not count as a change, but the order of the hosts does: a, b and b, a give
// different texts.
QString ossSubscriptionSyncFingerprint(const RemoteConfig& c) {
  QList<QString> hosts;
  for (const auto& h : c.hosts) hosts.push_back(h.trimmed());
  Json j = Json::object();
  j["hosts"] = textArray(hosts);
  j["type"] = c.type.trimmed().toStdString();
  j["host_source"] = c.hostSource.trimmed().toStdString();
  j["SubscribeUa"] = c.subscribeUa.trimmed().toStdString();
  j["SubPath"] = c.subPath.trimmed().toStdString();
  return jsonText(j);
}

bool ossSubscriptionSyncFieldsChanged(const std::optional<RemoteConfig>& previous, const RemoteConfig& current) {
  // With no earlier configuration there is nothing to compare, so a first load is not reported as
  // a change.
  if (!previous) return false;
  return ossSubscriptionSyncFingerprint(*previous) != ossSubscriptionSyncFingerprint(current);
}

}  // namespace ks
