#include "tools/core_standin/standin_core.h"
#include <QDateTime>
#include "native/hostlink/pipe_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/yaml/yaml.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtEndian>
#include <chrono>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace standin {

using ks::Json;
using ks::toQ;
using ks::toStd;

namespace {
constexpr std::chrono::microseconds kSpinWindow{250};

// The configuration map of a YAML text, read as the app reads YAML; none when it is no map.
std::optional<Json> configMapOf(const QString& yaml) {
  Json root = ks::loadPlainYaml(yaml);
  if (!root.is_object()) return std::nullopt;
  return root;
}
}  // namespace

StandinCore::StandinCore(QString pipeAddress, QObject* parent) : QObject(parent), address_(std::move(pipeAddress)) {
  // A new process is a new epoch: answers stamped by an earlier run never hold.
  routeEpoch_ = QDateTime::currentMSecsSinceEpoch();
  connect(&socket_, &QLocalSocket::readyRead, this, &StandinCore::onReadyRead);
  connect(&socket_, &QLocalSocket::connected, this, [this] { attempts_ = 0; });
  connect(&socket_, &QLocalSocket::disconnected, this, [this] {
    // The app went away (or turned this core away): keep trying for a while, then leave.
    retry_.start(100);
  });
  connect(&socket_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
    if (socket_.state() == QLocalSocket::UnconnectedState) retry_.start(100);
  });
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (++attempts_ > 100) {
      std::fprintf(stderr, "KestrovaCore: the app's pipe is gone, exiting\n");
      QCoreApplication::exit(0);
      return;
    }
    connectToApp();
  });
  traffic_.setInterval(1000);
  connect(&traffic_, &QTimer::timeout, this, [this] {
    rateUp_ = listener_.totalUp() - lastUp_;
    rateDown_ = listener_.totalDown() - lastDown_;
    lastUp_ = listener_.totalUp();
    lastDown_ = listener_.totalDown();
    if (socket_.state() == QLocalSocket::ConnectedState) push("traffic", Json{{"up", rateUp_}, {"down", rateDown_}});
  });
  listener_.onOpened = [this](const TrackedConnection& c) {
    push("request", connectionJson(c));
    if (logging_) push("log", Json{{"LogLevel", "info"}, {"Payload", toStd(QStringLiteral("[TCP] %1 --> %2:%3 using DIRECT").arg(c.sourceIP).arg(c.host).arg(c.port))}});
  };
  listener_.onClosed = [this](const TrackedConnection& c) {
    push("requestTraffic", Json::array({Json{{"id", toStd(c.id)}, {"upload", c.upload}, {"download", c.download}, {"closed", true}}}));
  };
  const QByteArray threshold = qgetenv("KESTROVA_STANDIN_SPILL_BYTES");
  if (!threshold.isEmpty()) spillThreshold_ = threshold.toLongLong();
}

void StandinCore::connectToApp() {
  socket_.connectToServer(QString::fromStdString(hostlink::localSocketPathForPipe(address_.toStdString())));
}

void StandinCore::drainSocket() {
  buffer_ += socket_.readAll();
  qsizetype at = 0;
  while (buffer_.size() - at >= 4) {
    quint32 len = qFromLittleEndian<quint32>(buffer_.constData() + at);
    if (buffer_.size() - at < qsizetype(4 + len)) break;
    QByteArray frame = buffer_.mid(at + 4, len);
    at += 4 + qsizetype(len);
    handleFrame(frame);
  }
  if (at > 0) buffer_.remove(0, at);
}

void StandinCore::onReadyRead() {
  drainSocket();
  if (spinning_) return;
  // The app's next call usually follows its reply within microseconds: look for it for a
  // moment before going back to sleep in the event loop.
  spinning_ = true;
  const int fd = int(socket_.socketDescriptor());
  auto until = std::chrono::steady_clock::now() + kSpinWindow;
  while (fd >= 0 && socket_.state() == QLocalSocket::ConnectedState && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) continue;
    // Qt does not announce bytes read inside this handler again; take them here.
    socket_.waitForReadyRead(0);
    drainSocket();
    until = std::chrono::steady_clock::now() + kSpinWindow;
  }
  spinning_ = false;
}

void StandinCore::sendFrame(const Json& frame) {
  QByteArray body = ks::jsonBytes(frame);
  QByteArray out(4, '\0');
  qToLittleEndian<quint32>(quint32(body.size()), out.data());
  out += body;
  socket_.write(out);
  // Out now rather than at the next turn of the loop: the app is waiting for it.
  socket_.flush();
}

void StandinCore::push(const QString& type, const Json& data) {
  sendFrame(Json{{"method", "message"}, {"arguments", Json{{"type", toStd(type)}, {"data", data}}}});
}

void StandinCore::reply(const Json& id, const Json& result) {
  Json frame{{"id", id}, {"result", result}};
  QByteArray body = ks::jsonBytes(frame);
  if (body.size() > spillThreshold_ && !homeDir_.isEmpty()) {
    sendFrame(Json{{"id", id}, {"file", toStd(spill(QString::fromUtf8(body)))}});
    return;
  }
  sendFrame(frame);
}

void StandinCore::replyError(const Json& id, const QString& code, const QString& message) {
  sendFrame(Json{{"id", id}, {"result", nullptr}, {"error", Json{{"code", toStd(code)}, {"message", toStd(message)}, {"details", nullptr}}}});
}

QString StandinCore::spill(const QString& text) {
  QDir dir(QDir(homeDir_).filePath("responses"));
  dir.mkpath(".");
  QString path = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".spill");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(ks::storage::sealText(text, ks::storage::configDiskEncryptionKey()).toLatin1());
  return path;
}

void StandinCore::handleFrame(const QByteArray& frame) {
  Json request;
  try {
    request = ks::parseJson(frame);
  } catch (...) {
    return;
  }
  if (!request.is_object()) return;
  Json id = request.value("id", Json());
  QString method = request.contains("method") && request["method"].is_string() ? toQ(request["method"].get<std::string>()) : QString();
  Json args = request.value("arguments", Json());
  // For tests: methods named in KESTROVA_STANDIN_SILENT_METHODS are never answered.
  static const QStringList silent = QString::fromLocal8Bit(qgetenv("KESTROVA_STANDIN_SILENT_METHODS")).split(',', Qt::SkipEmptyParts);
  if (silent.contains(method)) return;
  if (method == QLatin1String("core.crash")) {
    std::fprintf(stderr, "KestrovaCore: crash requested\n");
    std::_Exit(3);
  }
  try {
    if (method == QLatin1String("proxy.testDelay")) return testDelay(id, args);
    if (method == QLatin1String("probe.outboundIp") || method == QLatin1String("probe.services")) {
      const ProbeRoute route = routeOf(args.is_object() && args.contains("proxy-name") && args["proxy-name"].is_string()
                                           ? toQ(args["proxy-name"].get<std::string>()) : QString());
      auto answer = [this, id](Json result) { reply(id, result); };
      if (method == QLatin1String("probe.outboundIp")) probes_.outboundIp(args, route, answer);
      else probes_.services(args, route, answer);
      return;
    }
    Json result = dispatch(method, args);
    reply(id, result);
    static const QStringList routing{"config.setup", "config.update", "proxy.select", "listener.start", "listener.stop"};
    if (routing.contains(method)) routeChanged();
  } catch (const ks::AppException& e) {
    replyError(id, e.code(), e.message());
  } catch (const std::exception& e) {
    replyError(id, QStringLiteral("internal"), QString::fromUtf8(e.what()));
  }
}

void StandinCore::loadConfig(const QString& yaml, const Json& selectedMap) {
  std::optional<Json> map;
  try {
    map = configMapOf(yaml);
  } catch (const ks::YamlSyntaxError& e) {
    throw ks::AppException("config_rejected", QStringLiteral("configuration is not valid YAML: ") + e.message());
  }
  if (!map) throw ks::AppException("config_rejected", QStringLiteral("configuration is not a mapping"));
  Json config = std::move(*map);
  if (config.contains("mixed-port") && config["mixed-port"].is_number_integer()) mixedPort_ = quint16(config["mixed-port"].get<int>());
  if (config.contains("mode") && config["mode"].is_string()) mode_ = toQ(config["mode"].get<std::string>());
  tun_ = config.contains("tun") && config["tun"].is_object() && config["tun"].value("enable", false) == true;
  proxyNames_.clear();
  proxies_.clear();
  groups_.clear();
  rules_.clear();
  if (config.contains("rules") && config["rules"].is_array())
    for (const auto& r : config["rules"])
      if (r.is_string()) rules_ << toQ(r.get<std::string>());
  if (config.contains("proxies") && config["proxies"].is_array())
    for (const auto& p : config["proxies"]) {
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) continue;
      QString name = toQ(p["name"].get<std::string>());
      proxyNames_ << name;
      proxies_.insert(name, p);
    }
  if (config.contains("proxy-groups") && config["proxy-groups"].is_array())
    for (const auto& g : config["proxy-groups"]) {
      if (!g.is_object() || !g.contains("name")) continue;
      ProxyGroup group;
      group.name = toQ(g["name"].get<std::string>());
      group.type = g.contains("type") && g["type"].is_string() ? toQ(g["type"].get<std::string>()) : QStringLiteral("select");
      if (g.contains("proxies") && g["proxies"].is_array())
        for (const auto& m : g["proxies"])
          if (m.is_string()) group.members << toQ(m.get<std::string>());
      group.now = group.members.value(0);
      groups_.append(group);
    }
  if (selectedMap.is_object())
    for (auto& g : groups_) {
      auto it = selectedMap.find(toStd(g.name));
      if (it != selectedMap.end() && it->is_string() && g.members.contains(toQ(it->get<std::string>())))
        g.now = toQ(it->get<std::string>());
    }
  globalNow_.clear();
  if (selectedMap.is_object() && selectedMap.contains("GLOBAL") && selectedMap["GLOBAL"].is_string())
    globalNow_ = toQ(selectedMap["GLOBAL"].get<std::string>());
}

QString StandinCore::globalNow() const {
  for (const auto& g : groups_)
    if (g.name == globalNow_) return globalNow_;
  return groups_.isEmpty() ? QStringLiteral("DIRECT") : groups_[0].name;
}

Json StandinCore::stateJson() const {
  Json picks = Json::object();
  for (const auto& g : groups_) picks[toStd(g.name)] = toStd(g.now);
  picks["GLOBAL"] = toStd(globalNow());
  return Json{{"pid", qint64(QCoreApplication::applicationPid())}, {"ppid", qint64(getppid())},
              {"initialized", initialized_}, {"mode", toStd(mode_)}, {"listening", listener_.isListening()},
              {"mixed-port", mixedPort_}, {"tun", tun_}, {"groups", picks},
              {"total-up", listener_.totalUp()}, {"total-down", listener_.totalDown()}};
}

ks::Json StandinCore::readConfigFile(const QString& path) const {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("file_unreadable", QStringLiteral("file cannot be read"));
  const QString yaml = ks::storage::decryptProfileDiskBytes(f.readAll());
  std::optional<Json> map;
  try {
    map = configMapOf(yaml);
  } catch (const ks::YamlSyntaxError& e) {
    throw ks::AppException("config_rejected", e.message());
  }
  if (!map) throw ks::AppException("config_rejected", QStringLiteral("configuration is not a mapping"));
  return std::move(*map);
}

void StandinCore::testDelay(const Json& id, const Json& args) {
  auto text = [&](const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
      throw ks::AppException("invalid_arguments", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return toQ(args[key].get<std::string>());
  };
  const QString name = text("proxy-name"), url = text("test-url");
  const Json timeout = args.value("timeout", Json());
  const int64_t asked = timeout.is_number_integer() ? timeout.get<int64_t>() : 0;
  const int timeoutMs = asked > 0 ? int(std::min<int64_t>(asked, 60000)) : 5000;
  DelayProbe::start(delayTargetOf(name), QUrl(url), timeoutMs, this, [this, id, name, url](int value) {
    Json delay{{"name", toStd(name)}, {"url", toStd(url)}, {"value", value}};
    push("delay", delay);
    reply(id, delay);
  });
}

ProbeRoute StandinCore::routeOf(const QString& name) const {
  QString at = name;
  if (at.isEmpty()) {
    if (mode_ == QLatin1String("direct")) at = QStringLiteral("DIRECT");
    else if (mode_ == QLatin1String("global")) at = QStringLiteral("GLOBAL");
    else at = groups_.isEmpty() ? QStringLiteral("DIRECT") : groups_[0].name;
  }
  ProbeRoute route{at, {}, routeEpoch_, routeVersion_};
  QStringList path;
  while (!at.isEmpty() && !path.contains(at)) {
    path << at;
    if (at == QLatin1String("DIRECT") || at == QLatin1String("REJECT") || proxies_.contains(at)) break;
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](const ProxyGroup& g) { return g.name == at; });
    if (group != groups_.end()) at = group->now;
    else if (at == QLatin1String("GLOBAL")) at = globalNow();
    else break;
  }
  std::reverse(path.begin(), path.end());
  route.chain = path;
  return route;
}

Json StandinCore::routeSnapshot() const {
  return Json{{"core-epoch", routeEpoch_}, {"route-version", routeVersion_}, {"running", listener_.isListening()}};
}

Json StandinCore::checkRoutes(const Json& args) const {
  Json held = Json::array();
  if (args.is_object() && args.contains("routes") && args["routes"].is_array())
    for (const auto& hits : args["routes"]) {
      bool holds = hits.is_array();
      if (holds)
        for (const auto& hit : hits) {
          const QString proxy = hit.is_object() && hit.contains("proxy") && hit["proxy"].is_string() ? toQ(hit["proxy"].get<std::string>()) : QString();
          const QString exit = hit.is_object() && hit.contains("exit") && hit["exit"].is_string() ? toQ(hit["exit"].get<std::string>()) : QString();
          holds = holds && routeOf(proxy).chain.value(0) == exit;
        }
      held.push_back(holds);
    }
  return Json{{"core-epoch", routeEpoch_}, {"route-version", routeVersion_}, {"held", held}};
}

void StandinCore::routeChanged() {
  ++routeVersion_;
  if (watchingRoute_) push(QStringLiteral("routeChanged"), routeSnapshot());
}

DelayTarget StandinCore::delayTargetOf(const QString& name) const {
  auto only = [](DelayTarget::Kind kind) {
    DelayTarget t;
    t.kind = kind;
    return t;
  };
  QString at = name;
  QStringList seen;
  for (;;) {
    if (at == QLatin1String("DIRECT")) return only(DelayTarget::Kind::direct);
    if (proxies_.contains(at)) break;
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](const ProxyGroup& g) { return g.name == at; });
    QString next;
    if (group != groups_.end()) next = group->now;
    else if (at == QLatin1String("GLOBAL")) next = groups_.isEmpty() ? QStringLiteral("DIRECT") : groups_[0].name;
    if (next.isEmpty() || seen.contains(at)) return only(DelayTarget::Kind::none);  // REJECT, unknown, a loop
    seen << at;
    at = next;
  }
  const Json p = proxies_.value(at);
  auto field = [&](const char* key) {
    return p.contains(key) && p[key].is_string() ? toQ(p[key].get<std::string>()) : QString();
  };
  const QString type = field("type").toLower();
  const Json port = p.value("port", Json());
  const int portNumber = port.is_number_integer() ? port.get<int>() : port.is_string() ? toQ(port.get<std::string>()).toInt() : 0;
  if (type == QLatin1String("direct")) return only(DelayTarget::Kind::direct);
  if (field("server").isEmpty() || portNumber <= 0 || portNumber > 65535) return only(DelayTarget::Kind::none);
  DelayTarget target{DelayTarget::Kind::tcp, field("server"), quint16(portNumber)};
  // Through TLS or with credentials this core cannot speak to the proxy: the connection alone is measured.
  const bool plain = !(p.contains("tls") && p["tls"] == true) && field("username").isEmpty();
  if (type == QLatin1String("http") && plain) target.kind = DelayTarget::Kind::http;
  if (type == QLatin1String("socks5") && plain) target.kind = DelayTarget::Kind::socks5;
  return target;
}

Json StandinCore::proxyList() const {
  static const QHash<QString, QString> typeNames{{"select", "Selector"}, {"url-test", "URLTest"},
                                                 {"fallback", "Fallback"}, {"load-balance", "LoadBalance"}};
  Json proxies = Json::object();
  Json all = Json::array();
  for (const char* builtin : {"DIRECT", "REJECT"}) {
    proxies[builtin] = Json{{"name", builtin}, {"type", builtin == std::string("DIRECT") ? "Direct" : "Reject"}, {"udp", true}, {"history", Json::array()}};
    all.push_back(builtin);
  }
  for (const auto& name : proxyNames_) {
    const Json& p = proxies_[name];
    proxies[toStd(name)] = Json{{"name", toStd(name)}, {"type", p.value("type", "Unknown")}, {"udp", p.value("udp", false)},
                                {"history", Json::array()}};
    all.push_back(toStd(name));
  }
  Json globalMembers = Json::array();
  for (const auto& g : groups_) {
    Json members = Json::array();
    for (const auto& m : g.members) members.push_back(toStd(m));
    proxies[toStd(g.name)] = Json{{"name", toStd(g.name)}, {"type", toStd(typeNames.value(g.type, g.type))},
                                  {"now", toStd(g.now)}, {"all", members}, {"history", Json::array()}};
    all.push_back(toStd(g.name));
    globalMembers.push_back(toStd(g.name));
  }
  proxies["GLOBAL"] = Json{{"name", "GLOBAL"}, {"type", "Selector"}, {"now", toStd(globalNow())},
                           {"all", globalMembers}, {"history", Json::array()}};
  all.push_back("GLOBAL");
  return Json{{"proxies", proxies}, {"all", all}};
}

Json StandinCore::connectionJson(const TrackedConnection& c) const {
  Json chains = Json::array({"DIRECT"});
  return Json{{"id", toStd(c.id)},
              {"upload", c.upload},
              {"download", c.download},
              {"start", toStd(c.start.toString(Qt::ISODateWithMs))},
              {"metadata", Json{{"network", toStd(c.network)},
                                {"type", toStd(c.inbound)},
                                {"sourceIP", toStd(c.sourceIP)},
                                {"sourcePort", toStd(QString::number(c.sourcePort))},
                                {"destinationIP", toStd(c.destinationIP)},
                                {"destinationPort", toStd(QString::number(c.port))},
                                {"host", toStd(c.host)},
                                {"dnsMode", "normal"}}},
              {"chains", chains},
              {"rule", "Match"},
              {"rulePayload", ""}};
}

Json StandinCore::connectionsJson() const {
  Json list = Json::array();
  for (const auto& c : listener_.connections()) list.push_back(connectionJson(c));
  return list;
}

Json StandinCore::dispatch(const QString& method, const Json& args) {
  auto text = [&](const char* key) -> QString {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
      throw ks::AppException("invalid_arguments", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return toQ(args[key].get<std::string>());
  };
  if (method == QLatin1String("core.init")) {
    homeDir_ = text("home-dir");
    initialized_ = true;
    return nullptr;
  }
  if (method == QLatin1String("core.initialized")) return initialized_;
  if (method == QLatin1String("core.gc")) return nullptr;
  if (method == QLatin1String("core.memory"))
    return Json{{"rss", 48 << 20}, {"heap-inuse", 12 << 20}, {"heap-idle", 6 << 20}, {"stack-inuse", 1 << 20}, {"runtime-other", 2 << 20}};
  if (method == QLatin1String("config.setup")) {
    if (!initialized_) throw ks::AppException("not_initialized", QStringLiteral("not initialized"));
    QString yaml;
    if (args.is_object() && args.contains("base") && args["base"].is_object()) {
      QFile f(toQ(args["base"].value("path", std::string())));
      if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("config_rejected", QStringLiteral("profile file cannot be read"));
      yaml = ks::storage::decryptProfileDiskBytes(f.readAll());
    } else {
      QFile f(QDir(homeDir_).filePath("config.yaml"));
      if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("config_rejected", QStringLiteral("config.yaml cannot be read"));
      yaml = ks::storage::decryptProfileDiskBytes(f.readAll());
    }
    if (yaml.isEmpty()) throw ks::AppException("config_rejected", QStringLiteral("configuration cannot be opened"));
    loadConfig(yaml, args.is_object() ? args.value("selected-map", Json::object()) : Json::object());
    if (listener_.isListening()) {
      QString error;
      if (!listener_.start(mixedPort_, &error)) throw ks::AppException("config_rejected", error);
    }
    return nullptr;
  }
  if (method == QLatin1String("config.update")) {
    if (args.is_object() && args.contains("mixed-port") && args["mixed-port"].is_number_integer()) {
      mixedPort_ = quint16(args["mixed-port"].get<int>());
      if (listener_.isListening()) {
        QString error;
        if (!listener_.start(mixedPort_, &error)) throw ks::AppException("listener_failed", error);
      }
    }
    if (args.is_object() && args.contains("mode") && args["mode"].is_string()) mode_ = toQ(args["mode"].get<std::string>());
    if (args.is_object() && args.contains("tun") && args["tun"].is_object()) tun_ = args["tun"].value("enable", false) == true;
    return nullptr;
  }
  if (method == QLatin1String("listener.start")) {
    QString error;
    if (!listener_.start(mixedPort_, &error)) throw ks::AppException("listener_failed", error);
    traffic_.start();
    return nullptr;
  }
  if (method == QLatin1String("listener.stop")) {
    listener_.stop();
    traffic_.stop();
    return nullptr;
  }
  if (method == QLatin1String("proxy.list")) return proxyList();
  if (method == QLatin1String("proxy.select")) {
    QString group = text("group-name"), proxy = text("proxy-name");
    if (group == QLatin1String("GLOBAL")) {
      // The core's own group over every configured group.
      auto known = std::find_if(groups_.begin(), groups_.end(), [&](const ProxyGroup& g) { return g.name == proxy; });
      if (known == groups_.end()) return Json{{"message", toStd(QStringLiteral("%1 is not in GLOBAL").arg(proxy))}, {"changed", false}};
      const bool changed = globalNow() != proxy;
      globalNow_ = proxy;
      return Json{{"message", ""}, {"changed", changed}};
    }
    for (auto& g : groups_) {
      if (g.name != group) continue;
      if (!g.members.contains(proxy)) return Json{{"message", toStd(QStringLiteral("%1 is not in %2").arg(proxy, group))}, {"changed", false}};
      bool changed = g.now != proxy;
      g.now = proxy;
      return Json{{"message", ""}, {"changed", changed}};
    }
    return Json{{"message", toStd(QStringLiteral("group %1 not found").arg(group))}, {"changed", false}};
  }
  if (method == QLatin1String("proxy.definition")) {
    QString name = text("name");
    return proxies_.contains(name) ? proxies_[name] : Json(nullptr);
  }
  if (method == QLatin1String("traffic.current")) return Json{{"up", rateUp_}, {"down", rateDown_}};
  if (method == QLatin1String("traffic.total")) return Json{{"up", listener_.totalUp()}, {"down", listener_.totalDown()}};
  if (method == QLatin1String("traffic.snapshot"))
    return Json{{"up", rateUp_}, {"down", rateDown_}, {"totalUp", listener_.totalUp()}, {"totalDown", listener_.totalDown()}};
  if (method == QLatin1String("traffic.reset")) {
    listener_.resetTotals();
    lastUp_ = lastDown_ = 0;
    return nullptr;
  }
  if (method == QLatin1String("connection.list")) return Json{{"connections", connectionsJson()}};
  if (method == QLatin1String("connection.count")) return qint64(listener_.connections().size());
  if (method == QLatin1String("connection.close")) {
    listener_.closeConnection(text("id"));
    return nullptr;
  }
  if (method == QLatin1String("connection.closeAll") || method == QLatin1String("connection.reset")) {
    listener_.closeAll();
    return nullptr;
  }
  if (method == QLatin1String("log.start")) {
    logging_ = true;
    return nullptr;
  }
  if (method == QLatin1String("log.stop")) {
    logging_ = false;
    return nullptr;
  }
  if (method == QLatin1String("provider.list")) return Json::array();
  if (method == QLatin1String("provider.get")) return nullptr;
  if (method == QLatin1String("dns.clearCache") || method == QLatin1String("network.changed")) return nullptr;
  if (method == QLatin1String("config.validate")) {
    QFile f(text("path"));
    if (!f.open(QIODevice::ReadOnly)) return "file cannot be read";
    QString yaml = ks::storage::decryptProfileDiskBytes(f.readAll());
    if (yaml.isEmpty()) return "file is not a configuration";
    try {
      if (!configMapOf(yaml)) return "configuration is not a mapping";
    } catch (const ks::YamlSyntaxError& e) {
      return toStd(e.message());
    }
    return nullptr;
  }
  if (method == QLatin1String("profile.build")) {
    QFile f(text("path"));
    QString yaml = f.open(QIODevice::ReadOnly) ? ks::storage::decryptProfileDiskBytes(f.readAll()) : QString();
    QString overlay = args.value("overlay", std::string()).empty() ? QString() : toQ(args["overlay"].get<std::string>());
    return toStd(spill(yaml + (overlay.isEmpty() ? QString() : QStringLiteral("\n") + overlay)));
  }
  if (method == QLatin1String("rule.list")) {
    Json list = Json::array();
    for (const auto& line : rules_) {
      const QStringList parts = line.split(QLatin1Char(','));
      const bool match = parts.value(0).trimmed().compare(QLatin1String("MATCH"), Qt::CaseInsensitive) == 0;
      list.push_back(Json{{"type", toStd(parts.value(0).trimmed())},
                          {"payload", match ? std::string() : toStd(parts.value(1).trimmed())},
                          {"proxy", toStd(parts.value(match ? 1 : 2).trimmed())}});
    }
    return Json{{"rules", list}};
  }
  if (method == QLatin1String("ruleSet.compile")) {
    const QString name = text("name");
    const QString url = args.is_object() && args.contains("url") && args["url"].is_string() ? toQ(args["url"].get<std::string>()) : QString();
    const QString probe = (url.isEmpty() ? name : url).toLower();
    const char* format = probe.endsWith(QLatin1String(".mrs")) ? "mrs" : probe.endsWith(QLatin1String(".yaml")) || probe.endsWith(QLatin1String(".yml")) ? "yaml" : "text";
    const char* behavior = probe.contains(QLatin1String("ip")) ? "ipcidr" : probe.contains(QLatin1String("domain")) || probe.contains(QLatin1String("site")) ? "domain" : "classical";
    return Json{{"behavior", behavior}, {"format", format}};
  }
  // This core intercepts nothing: an empty store.
  if (method == QLatin1String("mitm.query"))
    return Json{{"capturing", false}, {"since", nullptr}, {"version", 0}, {"oldest", 0}, {"held", 0}, {"matched", 0},
                {"exchanges", Json::array()}, {"next", nullptr}, {"unmatched", Json::array()}};
  if (method == QLatin1String("mitm.exchange") || method == QLatin1String("mitm.body")) return nullptr;
  if (method == QLatin1String("config.read")) return readConfigFile(text("path"));
  if (method == QLatin1String("profile.base")) {
    QFile f(text("path"));
    if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("file_unreadable", QStringLiteral("file cannot be read"));
    const QByteArray bytes = f.readAll();
    Json config = readConfigFile(text("path"));
    Json matchRules = Json::array();
    qint64 ruleCount = 0;
    if (config.contains("rules") && config["rules"].is_array())
      for (const auto& r : config["rules"]) {
        ++ruleCount;
        if (r.is_string() && toQ(r.get<std::string>()).trimmed().startsWith(QLatin1String("MATCH"), Qt::CaseInsensitive))
          matchRules.push_back(r);
      }
    auto count = [&config](const char* key) -> qint64 { return config.contains(key) && config[key].is_array() ? qint64(config[key].size()) : 0; };
    const qint64 proxies = count("proxies");
    const qint64 groups = count("proxy-groups");
    return Json{{"config", config}, {"digest", QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString()},
                {"match-rules", matchRules}, {"proxies", proxies}, {"proxy-groups", groups}, {"rules", ruleCount}};
  }
  if (method == QLatin1String("proxy.convert")) {
    Json config;
    try {
      config = readConfigFile(text("path"));
    } catch (const ks::AppException&) {
      return Json::array();  // share links and other lists are not read by this core
    }
    return config.contains("proxies") && config["proxies"].is_array() ? config["proxies"] : Json::array();
  }
  if (method == QLatin1String("route.watch")) {
    watchingRoute_ = args.is_object() && args.value("watch", false) == true;
    return routeSnapshot();
  }
  if (method == QLatin1String("route.check")) return checkRoutes(args);
  if (method == QLatin1String("config.decrypt"))
    throw ks::AppException("decrypt_failed", QStringLiteral("age decryption is not available in this core"));
  throw ks::AppException("unsupported", QStringLiteral("method %1 is not supported by this core").arg(method));
}

}  // namespace standin
