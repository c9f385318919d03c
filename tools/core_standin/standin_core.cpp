/*
 * Serves requests that arrive over a local socket as length-prefixed JSON frames, and keeps the
 * configuration, listener and route picks they act on. Bytes gather in in_, handleFrames cuts
 * frames out of them, and handleFrame answers either from a callback or with what dispatch
 * returns. loadConfig rebuilds proxies and rules as pointers into documents that running_ keeps
 * alive, so the two must change together. core.init has to come before config.setup, and nothing
 * is read until connectToApp has been called. Events such as traffic, new connections and route
 * changes go out unasked through push.
 */
#include "tools/core_standin/standin_core.h"
#include "tools/core_standin/age_decrypt.h"
#include "tools/core_standin/filter_validate.h"
#include "tools/core_standin/proxy_validate.h"
#include "tools/core_standin/share_links.h"
#include <QDateTime>
#include "native/hostlink/pipe_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/yaml/yaml.h"
#include "platform/base/json_fill.h"
#include "platform/system/process_memory.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unordered_map>
#include <unistd.h>

namespace standin {

using ks::Json;
using ks::toQ;
using ks::toStd;

namespace {
// How long onReadyRead goes on looking at the socket after the last bytes came in. Every read that
// brings bytes starts the window again, and the thread is busy for as long as it lasts.
constexpr std::chrono::microseconds kSpinWindow{250};
// The room a read of the socket asks for at least.
constexpr size_t kReadChunk = 64 * 1024;
// An emptied in_ larger than this is swapped for one of kReadChunk bytes. Up to 1 MiB the buffer
// is kept, so that ordinary frames do not allocate again and again.
constexpr size_t kKeptRoom = 1024 * 1024;

// The configuration map of a YAML text, read as the app reads YAML; none when it is no map.
std::optional<Json> configMapOf(const QString& yaml) {
  // A syntax error leaves here as YamlSyntaxError; the callers turn it into a refusal or a text of
  // their own. A list or a bare value parses well but gives no map.
  Json root = ks::loadPlainYaml(yaml);
  if (!root.is_object()) return std::nullopt;
  return root;
}
// The configuration map of a profile file's bytes (enciphered or plain), or the core's refusal.
Json configOfDiskBytes(const QByteArray& bytes) {
  // An empty text is refused before it is parsed, so the message says that the file cannot be
  // opened and not that it is no mapping.
  const QString yaml = ks::storage::decryptProfileDiskBytes(bytes);
  if (yaml.isEmpty()) throw ks::AppException("config_rejected", QStringLiteral("configuration cannot be opened"));
  std::optional<Json> map;
  try {
    map = configMapOf(yaml);
  } catch (const ks::YamlSyntaxError& e) {
    throw ks::AppException("config_rejected", QStringLiteral("configuration is not valid YAML: ") + e.message());
  }
  if (!map) throw ks::AppException("config_rejected", QStringLiteral("configuration is not a mapping"));
  return std::move(*map);
}
// The overlay of a setup or build argument as a map; none is an empty map.
Json overlayOf(const Json& args) {
  // An overlay that is missing, not a text or blank counts as none, so a caller may leave it out.
  // One that is present but broken throws, as a broken configuration does.
  const std::string text = args.is_object() && args.contains("overlay") && args["overlay"].is_string()
                               ? args["overlay"].get<std::string>() : std::string();
  if (QString::fromStdString(text).trimmed().isEmpty()) return Json::object();
  Json map;
  try {
    map = ks::loadPlainYaml(std::string_view(text));
  } catch (const ks::YamlSyntaxError& e) {
    throw ks::AppException("config_rejected", QStringLiteral("overlay is not valid YAML: ") + e.message());
  }
  if (!map.is_object()) throw ks::AppException("config_rejected", QStringLiteral("overlay is not a mapping"));
  return map;
}
}  // namespace

// Only wires up signals and settings. The first connection needs a call of connectToApp from
// outside; after that retry_ makes the further attempts.
StandinCore::StandinCore(QString pipeAddress, QObject* parent) : QObject(parent), address_(std::move(pipeAddress)) {
  // A new process is a new epoch: answers stamped by an earlier run never hold.
  routeEpoch_ = QDateTime::currentMSecsSinceEpoch();
  connect(&socket_, &QLocalSocket::readyRead, this, &StandinCore::onReadyRead);
  // A connection that succeeds clears the count, so the limit below applies to failures in a row
  // and not to the whole life of the process.
  connect(&socket_, &QLocalSocket::connected, this, [this] { attempts_ = 0; });
  connect(&socket_, &QLocalSocket::disconnected, this, [this] {
    // The app went away (or turned this core away): keep trying for a while, then leave.
    retry_.start(100);
  });
  // An error can also be reported while the socket is still connected, and then no retry is due.
  // When both this and disconnected fire, the second start just restarts the same timer, so one
  // attempt follows and not two.
  connect(&socket_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
    if (socket_.state() == QLocalSocket::UnconnectedState) retry_.start(100);
  });
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] {
    // With 100 ms before each attempt, the process gives up after about ten seconds of waiting
    // plus the time the attempts take: the 101st timeout in a row exits instead of connecting. The
    // exit code is 0, as the app leaving is an ordinary end.
    if (++attempts_ > 100) {
      std::fprintf(stderr, "KestrovaCore: the app's pipe is gone, exiting\n");
      QCoreApplication::exit(0);
      return;
    }
    connectToApp();
  });
  // The interval is one second, so the difference between two totals in reportTraffic can be read
  // as bytes per second. Changing it changes the unit of rateUp_ and rateDown_.
  traffic_.setInterval(1000);
  connect(&traffic_, &QTimer::timeout, this, [this] { reportTraffic(); });
  listener_.setLookups(&lookups_);
  listener_.setCapture(&capture_);
  lookups_.onQuery = [this](const Json& query) { push("dns", query); };
  // A connection that never opened arrives closed, with its failure and end.
  listener_.onFailed = [this](const TrackedConnection& c) { push("request", connectionJson(c)); };
  listener_.onOpened = [this](const TrackedConnection& c) {
    push("request", connectionJson(c));
    if (logging_) push("log", Json{{"LogLevel", "info"}, {"Payload", toStd(QStringLiteral("[TCP] %1 --> %2:%3 using DIRECT").arg(c.sourceIP).arg(c.host).arg(c.port))}});
  };
  // The final counts go out even when they match the last report, because "closed" itself is the
  // news. The entry in reported_ is dropped first, or the map would keep one for every connection
  // ever seen.
  listener_.onClosed = [this](const TrackedConnection& c) {
    reported_.remove(c.id);
    push("requestTraffic", Json::array({Json{{"id", toStd(c.id)}, {"upload", c.upload}, {"download", c.download}, {"closed", true}}}));
  };
  // Lets a test force replies through files. A text that is no number reads as 0, and then every
  // reply is spilled once homeDir_ is set.
  const QByteArray threshold = qgetenv("KESTROVA_STANDIN_SPILL_BYTES");
  if (!threshold.isEmpty()) spillThreshold_ = threshold.toLongLong();
}

void StandinCore::reportTraffic() {
  rateUp_ = listener_.totalUp() - lastUp_;
  rateDown_ = listener_.totalDown() - lastDown_;
  lastUp_ = listener_.totalUp();
  lastDown_ = listener_.totalDown();
  if (socket_.state() != QLocalSocket::ConnectedState) return;
  push("traffic", Json{{"up", rateUp_}, {"down", rateDown_}, {"totalUp", lastUp_}, {"totalDown", lastDown_}});
  Json moved = Json::array();
  for (const TrackedConnection& c : listener_.connections()) {
    const std::pair<qint64, qint64> now{c.upload, c.download};
    // A connection is sent when it is new to reported_ or its counts moved, so idle ones cost
    // nothing. A new one is sent once even with both counts at 0.
    auto it = reported_.find(c.id);
    if (it != reported_.end() && *it == now) continue;
    reported_.insert(c.id, now);
    moved.push_back(Json{{"id", toStd(c.id)}, {"upload", c.upload}, {"download", c.download}, {"closed", false}});
  }
  if (!moved.empty()) push("requestTraffic", moved);
}

void StandinCore::connectToApp() {
  // A new connection is a new stream: a frame cut off by the last one never completes.
  inHead_ = inTail_ = 0;
  socket_.connectToServer(QString::fromStdString(hostlink::localSocketPathForPipe(address_.toStdString())));
}

// Makes sure at least the given number of bytes is free after inTail_. It may slide the unread
// bytes or reallocate in_, so any pointer or view into in_ is dead afterwards.
void StandinCore::reserveIn(size_t bytes) {
  if (in_.size() - inTail_ >= bytes) return;
  // Sliding comes before growing. With 64 KiB of buffer, inHead_ at 60 KiB and inTail_ at 62 KiB,
  // a request for 4 KiB moves 2 KiB to the front and leaves 62 KiB free without a resize.
  if (inHead_ > 0) {
    std::memmove(in_.data(), in_.data() + inHead_, inTail_ - inHead_);
    inTail_ -= inHead_;
    inHead_ = 0;
  }
  // Doubling keeps the number of reallocations low while a long frame trickles in. The second
  // value covers an empty buffer and a request larger than the doubled size.
  if (in_.size() - inTail_ < bytes) in_.resize(std::max(in_.size() * 2, inTail_ + bytes));
}

void StandinCore::takeBuffered() {
  // Asks again after each read, until Qt holds nothing. A read that gives nothing ends the loop,
  // which would otherwise spin on the same count.
  for (qint64 held; (held = socket_.bytesAvailable()) > 0;) {
    reserveIn(size_t(held));
    const qint64 n = socket_.read(in_.data() + inTail_, qint64(in_.size() - inTail_));
    if (n <= 0) break;
    inTail_ += size_t(n);
  }
}

// Reads past Qt, without waiting. The result is the number of bytes taken, 0 when nothing is there
// yet or a signal broke in, and -1 when the peer has closed (recv gives 0) or the socket failed.
qint64 StandinCore::readDirect(int fd) {
  reserveIn(kReadChunk);
  const ssize_t n = ::recv(fd, in_.data() + inTail_, in_.size() - inTail_, MSG_DONTWAIT);
  if (n > 0) {
    inTail_ += size_t(n);
    return n;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return -1;
}

// A frame is a four-byte little-endian length and then that many bytes of JSON. The bytes 02 00 00
// 00 7B 7D are one frame holding "{}", and inHead_ moves on by 6. A frame that is not complete
// stays in in_ until more bytes arrive.
void StandinCore::handleFrames() {
  while (inTail_ - inHead_ >= 4) {
    const size_t len = qFromLittleEndian<quint32>(in_.data() + inHead_);
    if (inTail_ - inHead_ < 4 + len) break;
    // This is a view into in_, not a copy. It holds because handleFrame parses it before doing
    // anything else and does not go back to it.
    const std::string_view frame(in_.data() + inHead_ + 4, len);
    // Past the frame before it runs: what it does may take more bytes in.
    inHead_ += 4 + len;
    handleFrame(frame);
  }
  // Part of the next frame may be left over; it keeps its place, and reserveIn moves it when room
  // runs short. Only an empty buffer can be rewound or given back.
  if (inHead_ != inTail_) return;
  inHead_ = inTail_ = 0;
  // A long frame's room is given back once it has been handled.
  if (in_.size() > kKeptRoom) std::vector<char>(kReadChunk).swap(in_);
}

void StandinCore::onReadyRead() {
  takeBuffered();
  handleFrames();
  // Anything that leads back here during the loop below still has its frames handled, but must not
  // start a second loop inside the first.
  if (spinning_) return;
  // The app's next call usually follows its reply within microseconds: look for it for a
  // moment before going back to sleep in the event loop. Qt reads the socket only from the loop,
  // so while this looks the socket is read here, straight into in_.
  spinning_ = true;
  // The descriptor is -1 when the socket is not connected, and then the loop is skipped.
  const int fd = int(socket_.socketDescriptor());
  auto until = std::chrono::steady_clock::now() + kSpinWindow;
  while (fd >= 0 && socket_.state() == QLocalSocket::ConnectedState && std::chrono::steady_clock::now() < until) {
    // What Qt holds came before anything still in the socket.
    if (socket_.bytesAvailable() > 0) takeBuffered();
    // Qt's queue moves only in the loop: move it from here while it waits.
    if (socket_.bytesToWrite() > 0) socket_.flush();
    const qint64 n = readDirect(fd);
    // A closed or failed socket is not dealt with here: the loop just ends, and Qt notices the
    // state itself and emits the signals that start retry_.
    if (n < 0) break;
    if (n == 0) continue;
    handleFrames();
    // The window runs from the end of the handling, so a slow request does not use it up. A chain
    // of quick calls can stay in this loop for long; timers such as traffic_ wait until it ends.
    until = std::chrono::steady_clock::now() + kSpinWindow;
  }
  spinning_ = false;
}

// Sends the length and the body with one system call where it can, and hands to Qt whatever the
// socket did not take. The receiver sees the same bytes in the same order on either path.
void StandinCore::sendBody(const std::string& body) {
  char head[4];
  qToLittleEndian<quint32>(quint32(body.size()), head);
  size_t sent = 0;
  // Straight out only when nothing waits in Qt's queue, so that no frame overtakes another.
  if (socket_.state() == QLocalSocket::ConnectedState && socket_.bytesToWrite() == 0) {
    // The body is gathered from where it lies, so it need not be copied behind its length. The
    // const_cast is there because iovec has no const form; sendmsg does not write to it.
    iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    // MSG_DONTWAIT keeps a full socket from blocking the thread, and MSG_NOSIGNAL keeps a closed
    // one from ending the process with SIGPIPE. A result of -1 leaves sent at 0, so the whole
    // frame goes to Qt's queue.
    const ssize_t n = ::sendmsg(int(socket_.socketDescriptor()), &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) sent = size_t(n);
  }
  if (sent == sizeof head + body.size()) return;
  // The socket is full (or gone): the rest waits in Qt's queue, which also reports a broken pipe.
  if (sent < sizeof head) socket_.write(head + sent, qint64(sizeof head - sent));
  // sent counts the four length bytes too. If 6 bytes of a 10-byte body's frame went out, 2 of
  // them were body, so writing goes on at offset 2 with 8 bytes left.
  const size_t from = sent > sizeof head ? sent - sizeof head : 0;
  socket_.write(body.data() + from, qint64(body.size() - from));
  socket_.flush();
}

// Bytes that are not valid UTF-8 are replaced when the frame is written. The default would throw,
// and one odd host name would then cost the whole message.
void StandinCore::sendFrame(const Json& frame) {
  sendBody(frame.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// An event carries "method" and "arguments" but no "id", which tells it apart from a reply on the
// same stream.
void StandinCore::push(const QString& type, const Json& data) {
  sendFrame(Json{{"method", "message"}, {"arguments", Json{{"type", toStd(type)}, {"data", data}}}});
}

// The frame is written to text first, because its size decides the way it goes. Above
// spillThreshold_ the whole frame, id included, is put in a file, and a short frame with the same
// id names that file. Before core.init there is no home folder, so even a long reply goes over the
// socket.
void StandinCore::reply(const Json& id, Json result) {
  Json frame = Json::object();
  frame["id"] = id;
  frame["result"] = std::move(result);
  const std::string body = frame.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (qint64(body.size()) > spillThreshold_ && !homeDir_.isEmpty()) {
    sendFrame(Json{{"id", id}, {"file", toStd(spill(QString::fromStdString(body)))}});
    return;
  }
  sendBody(body);
}

// "result" is present and null beside "error", so the reader finds the same keys in both kinds of
// reply. An error goes straight through sendFrame and is not spilled, whatever its length.
void StandinCore::replyError(const Json& id, const QString& code, const QString& message) {
  sendFrame(Json{{"id", id}, {"result", nullptr}, {"error", Json{{"code", toStd(code)}, {"message", toStd(message)}, {"details", nullptr}}}});
}

// Seals the text with the storage key and writes it to a file of its own under "responses" in the
// home folder. The random name keeps replies apart when several wait to be read. A reader needs
// the same key, and profile.build uses this for YAML as well as reply for JSON.
QString StandinCore::spill(const QString& text) {
  QDir dir(QDir(homeDir_).filePath("responses"));
  dir.mkpath(".");
  QString path = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".spill");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(ks::storage::sealText(text, ks::storage::configDiskEncryptionKey()).toLatin1());
  return path;
}

// Runs one request and answers it under its id. Methods that have to wait are started here and
// answer later from their callbacks; the rest go through dispatch and are answered at once. Bytes
// that are no JSON object are dropped in silence, as there is no id to answer to.
void StandinCore::handleFrame(std::string_view frame) {
  Json request;
  try {
    request = ks::parseJson(frame);
  } catch (...) {
    return;
  }
  if (!request.is_object()) return;
  // The request is not read again: its parts are taken out of it.
  auto take = [&request](const char* key) {
    auto it = request.find(key);
    return it != request.end() ? std::move(*it) : Json();
  };
  // A missing key gives null, so a request without an id still runs and is answered with a null
  // id.
  Json id = take("id");
  const auto named = request.find("method");
  QString method = named != request.end() && named->is_string() ? toQ(named->get_ref<const std::string&>()) : QString();
  Json args = take("arguments");
  // For tests: methods named in KESTROVA_STANDIN_SILENT_METHODS are never answered.
  static const QStringList silent = QString::fromLocal8Bit(qgetenv("KESTROVA_STANDIN_SILENT_METHODS")).split(',', Qt::SkipEmptyParts);
  // Not even an error goes back, so the caller meets a core that hangs on this method. The list is
  // read from the environment once, at the first request.
  if (silent.contains(method)) return;
  if (method == QLatin1String("core.crash")) {
    std::fprintf(stderr, "KestrovaCore: crash requested\n");
    // Leaves without destructors or exit handlers and without a reply, so the app sees what a
    // sudden death looks like. The exit code 3 differs from the 0 of a normal end.
    std::_Exit(3);
  }
  try {
    // Bad arguments throw before the probe starts and are caught below. What runs later in a
    // callback is outside this try, which holds for each of the waiting methods here.
    if (method == QLatin1String("proxy.testDelay")) return testDelay(id, args);
    if (method == QLatin1String("provider.update")) {
      const QString name = args.is_object() && args.contains("name") && args["name"].is_string() ? toQ(args["name"].get<std::string>()) : QString();
      // The callbacks hold their own copy of id, since the request is gone by the time they run.
      providers_.update(name, [this, id] { reply(id, nullptr); },
                        [this, id](const QString& code, const QString& message) { replyError(id, code, message); });
      return;
    }
    // Only a rule set with a non-empty "url" has to wait. Without one the method falls through to
    // dispatch, which compiles it at once.
    if (method == QLatin1String("ruleSet.compile") && args.is_object() && args.contains("url") && args["url"].is_string() &&
        !args["url"].get<std::string>().empty()) {
      const QString name = args.contains("name") && args["name"].is_string() ? toQ(args["name"].get<std::string>()) : QString();
      ruleSets_.compileFrom(name, toQ(args["url"].get<std::string>()), [this, id](const Json& found) { reply(id, found); },
                            [this, id](const QString& code, const QString& message) { replyError(id, code, message); });
      return;
    }
    if (method == QLatin1String("geo.update")) {
      const QString type = args.is_object() && args.contains("type") && args["type"].is_string() ? toQ(args["type"].get<std::string>()) : QString();
      // The third callback is apart from the reply: it pushes the outcome as a "geoUpdate" event,
      // while the first two answer the request itself.
      ruleSets_.updateGeo(type, [this, id] { reply(id, nullptr); },
                          [this, id](const QString& code, const QString& message) { replyError(id, code, message); },
                          [this](const Json& outcome) { push(QStringLiteral("geoUpdate"), outcome); });
      return;
    }
    if (method == QLatin1String("probe.outboundIp") || method == QLatin1String("probe.services")) {
      // The route is taken before the probe starts, with the epoch and version of this moment. If
      // a pick changes while the probe runs, its stamp no longer matches the current version.
      const ProbeRoute route = routeOf(args.is_object() && args.contains("proxy-name") && args["proxy-name"].is_string()
                                           ? toQ(args["proxy-name"].get<std::string>()) : QString());
      auto answer = [this, id](Json result) { reply(id, std::move(result)); };
      if (method == QLatin1String("probe.outboundIp")) probes_.outboundIp(args, route, answer);
      else probes_.services(args, route, answer);
      return;
    }
    // The reply goes out before routeChanged, so the app has its answer before the event that the
    // same request causes. When dispatch throws, the version stays as it was.
    reply(id, dispatch(method, args));
    // These are the methods that can move traffic to another way out or change whether the core
    // runs. The version also goes up when such a call changed nothing, for instance a refused
    // pick.
    static const QStringList routing{"config.setup", "config.update", "proxy.select", "listener.start", "listener.stop"};
    if (routing.contains(method)) routeChanged();
  } catch (const ks::AppException& e) {
    replyError(id, e.code(), e.message());
  } catch (const std::exception& e) {
    replyError(id, QStringLiteral("internal"), QString::fromUtf8(e.what()));
  }
}

// Makes a base and its overlay the running configuration. It takes both as shared pointers because
// proxies_ and rules_ keep raw pointers into them. The address ranges are checked first, so that a
// refusal there leaves the earlier configuration in force.
void StandinCore::loadConfig(std::shared_ptr<const Json> baseConfig, std::shared_ptr<const Json> overlayConfig,
                             const Json& selectedMap) {
  const Json& base = *baseConfig;
  const Json& overlay = *overlayConfig;
  // The overlay's value wins as a whole; nested maps are not merged. A key that the overlay sets
  // to null still hides the base's value.
  auto value = [&](const char* key) -> const Json* {
    if (auto it = overlay.find(key); it != overlay.end()) return &*it;
    if (auto it = base.find(key); it != base.end()) return &*it;
    return nullptr;
  };
  auto list = [](const Json& config, const char* key) -> const Json* {
    auto it = config.find(key);
    return it != config.end() && it->is_array() ? &*it : nullptr;
  };
  // Like the engine, a rule whose address range cannot be read refuses the whole configuration,
  // before anything of it runs; the message names the rule.
  for (const Json* config : {&overlay, &base})
    if (const Json* rules = list(*config, "rules"))
      for (size_t i = 0; i < rules->size(); ++i) {
        // A rule that is no text is passed over but still counted, so the number in the message is
        // its place in its own list. The count starts again at 0 for the base.
        if (!(*rules)[i].is_string()) continue;
        const QString line = toQ((*rules)[i].get<std::string>());
        const QStringList parts = line.split(QLatin1Char(','));
        const QString type = parts.first().trimmed().toUpper();
        if (parts.size() < 2 || (type != QLatin1String("IP-CIDR") && type != QLatin1String("IP-CIDR6") &&
                                 type != QLatin1String("SRC-IP-CIDR")))
          continue;
        if (QHostAddress::parseSubnet(parts[1].trimmed()).first.isNull())
          throw ks::AppException("config_rejected",
                                 QStringLiteral("rules[%1] [%2] error: invalid CIDR address %3").arg(i).arg(line, parts[1].trimmed()));
      }
  // A configuration without a mixed port keeps the earlier one. The two ports below go back to 0
  // instead when their key is missing.
  if (const Json* port = value("mixed-port"); port && port->is_number_integer()) listen_.mixedPort = quint16(port->get<int>());
  auto portOf = [&](const char* key) -> quint16 {
    const Json* port = value(key);
    return port && port->is_number_integer() ? quint16(port->get<int>()) : 0;
  };
  listen_.httpPort = portOf("port");
  listen_.socksPort = portOf("socks-port");
  const Json* allowLan = value("allow-lan");
  listen_.allowLan = allowLan && allowLan->is_boolean() && allowLan->get<bool>();
  const Json* bind = value("bind-address");
  listen_.bindAddress = bind && bind->is_string() ? toQ(bind->get<std::string>()) : QString();
  // Cleared even when the key is missing, so that names and passwords of the earlier configuration
  // do not stay in force.
  listen_.authentication.clear();
  if (const Json* auth = value("authentication"); auth && auth->is_array())
    for (const auto& entry : *auth)
      if (entry.is_string()) listen_.authentication << toQ(entry.get<std::string>());
  // As with the mixed port, a configuration that names no mode leaves the current one, which
  // config.update may have set.
  if (const Json* mode = value("mode"); mode && mode->is_string()) mode_ = toQ(mode->get<std::string>());
  const Json* tun = value("tun");
  tun_ = tun && tun->is_object() && tun->value("enable", false) == true;
  const Json* mitm = value("mitm");
  capture_.configure(mitm ? *mitm : Json());
  // The old entries point into documents that running_ releases further down, so they have to be
  // gone before that.
  proxyNames_.clear();
  proxies_.clear();
  groups_.clear();
  rules_.clear();
  // Overlay rules come first, so they match before those of the base. Entries that are no text are
  // left out here, and rule.list relies on that.
  for (const Json* config : {&overlay, &base})
    if (const Json* rules = list(*config, "rules"))
      for (const auto& r : *rules)
        if (r.is_string()) rules_.push_back(&r);
  QHash<QString, qsizetype> groupAt;
  // Names go the other way round from rules: the base is read first, and an overlay entry of the
  // same name replaces its content but not its place. With A and B in the base and B and C in the
  // overlay, the order is A, B, C and B is the overlay's.
  for (const Json* config : {&base, &overlay}) {
    if (const Json* proxies = list(*config, "proxies"))
      for (const auto& p : *proxies) {
        if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) continue;
        QString name = toQ(p["name"].get<std::string>());
        if (!proxies_.contains(name)) proxyNames_ << name;
        proxies_.insert(name, &p);
      }
    if (const Json* groups = list(*config, "proxy-groups"))
      for (const auto& g : *groups) {
        if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) continue;
        ProxyGroup group;
        group.name = toQ(g["name"].get<std::string>());
        group.type = g.contains("type") && g["type"].is_string() ? toQ(g["type"].get<std::string>()) : QStringLiteral("select");
        if (g.contains("proxies") && g["proxies"].is_array())
          for (const auto& m : g["proxies"])
            if (m.is_string()) group.members << toQ(m.get<std::string>());
        // Nothing is measured here, so a url-test or fallback group also starts with its first
        // member. A group without members gets an empty pick.
        group.now = group.members.value(0);
        group.hidden = g.contains("hidden") && g["hidden"] == true;
        if (auto at = groupAt.find(group.name); at != groupAt.end()) {
          groups_[*at] = group;
        } else {
          groupAt.insert(group.name, groups_.size());
          groups_.append(group);
        }
      }
  }
  providers_.load(base, overlay, homeDir_);
  ruleSets_.setHome(homeDir_);
  if (const Json* geo = value("geox-url")) ruleSets_.setGeoUrls(*geo);
  // Assigning this lets the earlier documents go, and it keeps the new ones alive for the pointers
  // taken above. The order matters: stateJson reads the base at index 0 and the overlay at index
  // 1.
  running_ = {std::move(baseConfig), std::move(overlayConfig)};
  if (selectedMap.is_object())
    for (auto& g : groups_) {
      // An earlier pick is restored only while the group still has that member; otherwise the
      // first member stays picked.
      auto it = selectedMap.find(toStd(g.name));
      if (it != selectedMap.end() && it->is_string() && g.members.contains(toQ(it->get<std::string>())))
        g.now = toQ(it->get<std::string>());
    }
  // This pick is stored without a check, unlike those of the groups. globalNow tests it each time
  // it is read.
  globalNow_.clear();
  if (selectedMap.is_object() && selectedMap.contains("GLOBAL") && selectedMap["GLOBAL"].is_string())
    globalNow_ = toQ(selectedMap["GLOBAL"].get<std::string>());
}

// Gives the pick that is in effect for GLOBAL. A stored name that is neither a group nor a proxy
// of the running configuration falls back to the first group, or to DIRECT when there are no
// groups.
QString StandinCore::globalNow() const {
  for (const auto& g : groups_)
    if (g.name == globalNow_) return globalNow_;
  // As in the real core, GLOBAL may also pick a proxy itself (the account client's tunnel does).
  if (proxies_.contains(globalNow_)) return globalNow_;
  return groups_.isEmpty() ? QStringLiteral("DIRECT") : groups_[0].name;
}

// Gathers what is in effect now. GLOBAL shows the result of globalNow, so a stale stored pick does
// not appear.
Json StandinCore::stateJson() const {
  Json picks = Json::object();
  ks::JsonObjectFiller fill(picks);
  for (const auto& g : groups_) fill.slot(toStd(g.name)) = toStd(g.now);
  fill.slot("GLOBAL") = toStd(globalNow());
  // The open connections, so that a road sees one end.
  Json open = Json::array();
  for (const auto& c : listener_.connections()) open.push_back(Json{{"id", toStd(c.id)}, {"host", toStd(c.host)}, {"port", c.port}});
  // The rules in the order they match, and the DNS section that runs (the overlay's over the base's).
  Json rules = Json::array();
  for (const Json* r : rules_) rules.push_back(*r);
  Json dns = Json::object();
  // running_ is empty until the first configuration is loaded, and the DNS section is then an
  // empty map.
  if (running_.size() == 2)
    for (const auto& config : {running_[1], running_[0]})
      if (auto it = config->find("dns"); it != config->end() && it->is_object()) {
        dns = *it;
        break;
      }
  return Json{{"rules", rules}, {"dns", dns}, {"connections", open}, {"pid", qint64(QCoreApplication::applicationPid())}, {"ppid", qint64(getppid())},
              {"initialized", initialized_}, {"mode", toStd(mode_)}, {"listening", listener_.isListening()},
              {"mixed-port", listen_.mixedPort}, {"tun", tun_}, {"groups", picks}, {"route-watched", watchingRoute_},
              {"total-up", listener_.totalUp()}, {"total-down", listener_.totalDown()}};
}

// Reads a file without going through heldBase, so the profile that is held stays held.
// proxy.convert uses it for files that are not the current profile.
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

// Parses a profile once for the several calls that name it in turn, such as profile.base,
// profile.build and config.setup. It holds one profile at a time. The digest covers the bytes as
// they lie on disk, so an edited file is parsed again even under the same path.
std::shared_ptr<const Json> StandinCore::heldBase(const QString& path, const QByteArray& bytes) {
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
  if (base_ && base_->path == path && base_->digest == digest) return base_->config;
  // Dropped before the new file is parsed: if that throws, nothing is held, and the next call does
  // not meet a base that belongs to another file. A document that running_ shares lives on.
  base_.reset();
  base_ = HeldBase{path, digest, std::make_shared<const Json>(configOfDiskBytes(bytes))};
  return base_->config;
}

// Merges into one document by the order of precedence that loadConfig uses. Base proxies A, B with
// overlay proxies B, C give A, B, C with the overlay's B; an overlay rule r0 over a base rule r1
// gives r0, r1. Any other key of the overlay replaces the base's value. The base comes by value,
// so a held document is not touched.
Json StandinCore::combined(Json base, const Json& overlay) {
  for (auto it = overlay.begin(); it != overlay.end(); ++it) {
    const std::string& key = it.key();
    const bool named = key == "proxies" || key == "proxy-groups";
    if (key != "rules" && !named) {
      base[key] = it.value();
      continue;
    }
    // For these three keys an overlay value that is no list is ignored, and the base's list stays.
    if (!it.value().is_array()) continue;
    Json merged = it.value();
    if (base.contains(key) && base[key].is_array()) {
      if (named) {
        // The base's entries first; one the overlay names again is replaced where it stands.
        merged = base[key];
        // Maps each name to the index of its entry in merged. Indices stay right while entries are
        // added at the end, where pointers could be left dangling by a reallocation.
        std::unordered_map<std::string, size_t> at;
        for (size_t i = 0; i < merged.size(); ++i)
          if (merged[i].is_object() && merged[i].contains("name") && merged[i]["name"].is_string())
            at.emplace(merged[i]["name"].get<std::string>(), i);
        for (const auto& e : it.value()) {
          const bool hasName = e.is_object() && e.contains("name") && e["name"].is_string();
          if (auto found = hasName ? at.find(e["name"].get<std::string>()) : at.end(); found != at.end()) merged[found->second] = e;
          else merged.push_back(e);
        }
      } else {
        // merged already holds the overlay's rules, so adding the base's after them keeps the
        // overlay's first.
        for (const auto& r : base[key]) merged.push_back(r);
      }
    }
    base[key] = std::move(merged);
  }
  return base;
}

// Measures one proxy or group and answers when the probe ends. The same result goes out twice,
// first as a "delay" event and then as the reply.
void StandinCore::testDelay(const Json& id, const Json& args) {
  auto text = [&](const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
      throw ks::AppException("invalid_arguments", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return toQ(args[key].get<std::string>());
  };
  const QString name = text("proxy-name"), url = text("test-url");
  const Json timeout = args.value("timeout", Json());
  const int64_t asked = timeout.is_number_integer() ? timeout.get<int64_t>() : 0;
  // A timeout of 90000 becomes 60000, and a missing, zero or negative one becomes 5000. The limit
  // is applied in 64 bits before the narrowing, so a huge number cannot turn into a negative int.
  const int timeoutMs = asked > 0 ? int(std::min<int64_t>(asked, 60000)) : 5000;
  DelayProbe::start(delayTargetOf(name), QUrl(url), timeoutMs, this, [this, id, name, url](int value) {
    Json delay{{"name", toStd(name)}, {"url", toStd(url)}, {"value", value}};
    push("delay", delay);
    reply(id, delay);
  });
}

// Follows the picks from a name to where the traffic leaves. The chain has the exit first: from
// group Auto with the pick NodeA the path is Auto, NodeA and the chain NodeA, Auto. checkRoutes
// reads the exit at index 0.
ProbeRoute StandinCore::routeOf(const QString& name) const {
  QString at = name;
  // An empty name asks for the way that the current mode gives. In rule mode the first group is
  // taken for it; the rules themselves are not consulted.
  if (at.isEmpty()) {
    if (mode_ == QLatin1String("direct")) at = QStringLiteral("DIRECT");
    else if (mode_ == QLatin1String("global")) at = QStringLiteral("GLOBAL");
    else at = groups_.isEmpty() ? QStringLiteral("DIRECT") : groups_[0].name;
  }
  // Built before the walk, so its first field keeps the name that was asked for while at moves on.
  ProbeRoute route{at, {}, routeEpoch_, routeVersion_};
  QStringList path;
  // Two groups that pick each other end the walk when a name comes up again: A to B to A leaves
  // the path A, B. An empty pick ends it too.
  while (!at.isEmpty() && !path.contains(at)) {
    path << at;
    // Tested before the groups, so a proxy wins over a group of the same name.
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

// Tells for each route whether its hits would still leave by the same exit, in the order asked. A
// hit without "proxy" is read as the mode's own way. An empty list of hits holds, and a route that
// is no list does not.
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

// The version goes up even when nobody watches, since it also stamps the probes' routes and the
// answers of route.check.
void StandinCore::routeChanged() {
  ++routeVersion_;
  if (watchingRoute_) push(QStringLiteral("routeChanged"), routeSnapshot());
}

// Follows the picks to a proxy and says how its delay can be measured. An ordinary proxy is a TCP
// connection to its server; plain http and socks5 proxies have kinds of their own.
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
  // The loop can only be left by break for a name that proxies_ holds, so the pointer is not null
  // here.
  const Json& p = *proxies_.value(at);
  auto field = [&](const char* key) {
    return p.contains(key) && p[key].is_string() ? toQ(p[key].get<std::string>()) : QString();
  };
  const QString type = field("type").toLower();
  const Json port = p.value("port", Json());
  // The port may be written as a number or as a text: "443" gives 443. A text that is no number
  // gives 0, which the range check below turns into no target.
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
  // Maps the type words of a configuration to the names used in the answer. A type that is not in
  // the table passes unchanged.
  static const QHash<QString, QString> typeNames{{"select", "Selector"}, {"url-test", "URLTest"},
                                                 {"fallback", "Fallback"}, {"load-balance", "LoadBalance"}};
  Json proxies = Json::object();
  ks::JsonObjectFiller fill(proxies);
  Json all = Json::array();
  for (const char* builtin : {"DIRECT", "REJECT"}) {
    fill.slot(builtin) = Json{{"name", builtin}, {"type", builtin == std::string("DIRECT") ? "Direct" : "Reject"}, {"udp", true}, {"history", Json::array()}};
    all.push_back(builtin);
  }
  for (const auto& name : proxyNames_) {
    // proxies_ holds pointers, hence the two steps from iterator to definition. loadConfig fills
    // both containers together, so every name in proxyNames_ is found.
    const Json& p = **proxies_.constFind(name);
    fill.slot(toStd(name)) = Json{{"name", toStd(name)}, {"type", p.value("type", "Unknown")}, {"udp", p.value("udp", false)},
                                {"history", Json::array()}};
    all.push_back(toStd(name));
  }
  // Groups alone are listed as GLOBAL's members. A proxy picked there through proxy.select shows
  // up in "now" but not in this list.
  Json globalMembers = Json::array();
  for (const auto& g : groups_) {
    Json members = Json::array();
    for (const auto& m : g.members) members.push_back(toStd(m));
    fill.slot(toStd(g.name)) = Json{{"name", toStd(g.name)}, {"type", toStd(typeNames.value(g.type, g.type))},
                                  {"now", toStd(g.now)}, {"all", members}, {"hidden", g.hidden},
                                  {"history", Json::array()}};
    all.push_back(toStd(g.name));
    globalMembers.push_back(toStd(g.name));
  }
  fill.slot("GLOBAL") = Json{{"name", "GLOBAL"}, {"type", "Selector"}, {"now", toStd(globalNow())},
                           {"all", globalMembers}, {"hidden", false}, {"history", Json::array()}};
  all.push_back("GLOBAL");
  return Json{{"proxies", proxies}, {"all", all}};
}

// The record used for "request" events and for connection.list. The chain and the rule are the
// same for every connection, whatever rules_ holds.
Json StandinCore::connectionJson(const TrackedConnection& c) const {
  Json chains = Json::array({"DIRECT"});
  const std::string start = toStd(c.start.toString(Qt::ISODateWithMs));
  Json timing{{"accepted", start}};
  // Steps that did not take place have no value and are left out rather than sent as 0. The moment
  // of connecting is written twice, as "connected" and as "dialEnd".
  for (const auto& [key, value] : {std::pair{"dnsStart", c.dnsStart}, std::pair{"dnsEnd", c.dnsEnd}, std::pair{"routed", c.routed},
                                   std::pair{"dialStart", c.dialStart}, std::pair{"connected", c.connected},
                                   std::pair{"dialEnd", c.connected}})
    if (value) timing[key] = *value;
  Json dnsQueries = Json::array();
  for (int64_t id : c.dnsQueries) dnsQueries.push_back(id);
  Json record{{"id", toStd(c.id)},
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
                                {"dnsMode", "normal"},
                                {"mitm", c.recorded}}},
              {"chains", chains},
              {"rule", "Match"},
              {"rulePayload", ""},
              {"timing", timing},
              {"dnsQueries", dnsQueries}};
  if (c.closedAt) {
    const std::string closed = toStd(c.closedAt->toString(Qt::ISODateWithMs));
    record["closedAt"] = closed;
    // An ordinary close gives only "closedAt". "failure" and "end" are added when a kind of
    // failure was recorded.
    if (!c.failureKind.isEmpty()) {
      record["failure"] = Json{{"kind", toStd(c.failureKind)}, {"message", toStd(c.failureMessage)}};
      record["end"] = Json{{"reason", "failed"}, {"endedAt", closed}, {"message", toStd(c.failureMessage)}};
    }
  }
  return record;
}

Json StandinCore::connectionsJson() const {
  Json list = Json::array();
  for (const auto& c : listener_.connections()) list.push_back(connectionJson(c));
  return list;
}

// Runs the methods that can be answered at once and returns their result, with null for those that
// have nothing to tell. Refusals are thrown and become error replies in handleFrame. Some methods,
// such as the validations and proxy.select, report a bad input inside an ordinary result instead.
Json StandinCore::dispatch(const QString& method, const Json& args) {
  auto text = [&](const char* key) -> QString {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
      throw ks::AppException("invalid_arguments", QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
    return toQ(args[key].get<std::string>());
  };
  if (method == QLatin1String("core.init")) {
    homeDir_ = text("home-dir");
    ruleSets_.setHome(homeDir_);
    initialized_ = true;
    return nullptr;
  }
  if (method == QLatin1String("core.initialized")) return initialized_;
  if (method == QLatin1String("core.gc")) return nullptr;
  if (method == QLatin1String("core.memory")) {
    // What this process holds now; it has no runtime of its own beside the C heap.
    const struct mallinfo2 heap = ::mallinfo2();
    // In use are the bytes the allocator has handed out from its arenas plus the large blocks it
    // mapped one by one. Idle is the free room left in the arenas.
    return Json{{"rss", ks::sys::currentResidentBytes().value_or(0)},
                {"heap-inuse", int64_t(heap.uordblks + heap.hblkhd)},
                {"heap-idle", int64_t(heap.fordblks)},
                {"stack-inuse", 0},
                {"runtime-other", 0}};
  }
  if (method == QLatin1String("config.setup")) {
    // Without core.init there is no home folder, and the second form below would look for
    // config.yaml in the wrong place.
    if (!initialized_) throw ks::AppException("not_initialized", QStringLiteral("not initialized"));
    const Json selected = args.is_object() ? args.value("selected-map", Json::object()) : Json::object();
    // Two forms: "base" names a profile file and may carry an overlay, and without it the home
    // folder's config.yaml is loaded with an empty overlay. Here the overlay lies inside "base",
    // while profile.build has it beside "path".
    if (args.is_object() && args.contains("base") && args["base"].is_object()) {
      const QString path = toQ(args["base"].value("path", std::string()));
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("config_rejected", QStringLiteral("profile file cannot be read"));
      loadConfig(heldBase(path, f.readAll()), std::make_shared<const Json>(overlayOf(args["base"])), selected);
    } else {
      QFile f(QDir(homeDir_).filePath("config.yaml"));
      if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("config_rejected", QStringLiteral("config.yaml cannot be read"));
      loadConfig(std::make_shared<const Json>(configOfDiskBytes(f.readAll())), std::make_shared<const Json>(Json::object()),
                 selected);
    }
    // A listener that runs is started again so that the new ports and credentials take effect. One
    // that is stopped stays so until listener.start, which reads listen_ then.
    if (listener_.isListening()) {
      QString error;
      if (!listener_.start(listen_, &error)) throw ks::AppException("config_rejected", error);
    }
    return nullptr;
  }
  // Changes only the settings that are named, over the running configuration. The next
  // config.setup overwrites those that its own documents set.
  if (method == QLatin1String("config.update")) {
    if (args.is_object() && args.contains("mixed-port") && args["mixed-port"].is_number_integer()) {
      listen_.mixedPort = quint16(args["mixed-port"].get<int>());
    }
    if (args.is_object() && args.contains("allow-lan") && args["allow-lan"].is_boolean()) listen_.allowLan = args["allow-lan"].get<bool>();
    if (args.is_object() && args.contains("authentication") && args["authentication"].is_array()) {
      listen_.authentication.clear();
      for (const auto& entry : args["authentication"])
        if (entry.is_string()) listen_.authentication << toQ(entry.get<std::string>());
    }
    // The listener comes before the mode and the tunnel flag, so when it cannot start, those two
    // keep their old values.
    if (listener_.isListening()) {
      QString error;
      if (!listener_.start(listen_, &error)) throw ks::AppException("listener_failed", error);
    }
    if (args.is_object() && args.contains("mode") && args["mode"].is_string()) mode_ = toQ(args["mode"].get<std::string>());
    if (args.is_object() && args.contains("tun") && args["tun"].is_object()) tun_ = args["tun"].value("enable", false) == true;
    return nullptr;
  }
  if (method == QLatin1String("listener.start")) {
    QString error;
    if (!listener_.start(listen_, &error)) throw ks::AppException("listener_failed", error);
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
      // The core's own group over every configured group and proxy.
      auto known = std::find_if(groups_.begin(), groups_.end(), [&](const ProxyGroup& g) { return g.name == proxy; });
      if (known == groups_.end() && !proxies_.contains(proxy)) return Json{{"message", toStd(QStringLiteral("%1 is not in GLOBAL").arg(proxy))}, {"changed", false}};
      // Compared with the pick in effect, not the stored one. If nothing was stored and Auto is
      // the first group, picking Auto answers "changed" false, yet it is stored from then on.
      const bool changed = globalNow() != proxy;
      globalNow_ = proxy;
      return Json{{"message", ""}, {"changed", changed}};
    }
    for (auto& g : groups_) {
      if (g.name != group) continue;
      // An empty pick releases a url-test or fallback group's fixed proxy: it chooses again.
      if (proxy.isEmpty() && (g.type == QLatin1String("url-test") || g.type == QLatin1String("fallback"))) {
        const bool changed = g.now != g.members.value(0);
        g.now = g.members.value(0);
        return Json{{"message", ""}, {"changed", changed}};
      }
      // An empty pick for any other type of group ends up here as well and is answered as not
      // being a member.
      if (!g.members.contains(proxy)) return Json{{"message", toStd(QStringLiteral("%1 is not in %2").arg(proxy, group))}, {"changed", false}};
      bool changed = g.now != proxy;
      g.now = proxy;
      return Json{{"message", ""}, {"changed", changed}};
    }
    return Json{{"message", toStd(QStringLiteral("group %1 not found").arg(group))}, {"changed", false}};
  }
  if (method == QLatin1String("proxy.definition")) {
    QString name = text("name");
    return proxies_.contains(name) ? *proxies_.value(name) : Json(nullptr);
  }
  if (method == QLatin1String("traffic.current")) return Json{{"up", rateUp_}, {"down", rateDown_}};
  if (method == QLatin1String("traffic.total")) return Json{{"up", listener_.totalUp()}, {"down", listener_.totalDown()}};
  if (method == QLatin1String("traffic.snapshot"))
    return Json{{"up", rateUp_}, {"down", rateDown_}, {"totalUp", listener_.totalUp()}, {"totalDown", listener_.totalDown()}};
  if (method == QLatin1String("traffic.reset")) {
    listener_.resetTotals();
    // The last totals have to go back to 0 together with the listener's; otherwise the next tick
    // of reportTraffic would give negative rates.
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
  if (method == QLatin1String("filter.validate")) return validateFilters(args);
  if (method == QLatin1String("shareLink.decode")) return decodeShareLinks(args);
  if (method == QLatin1String("shareLink.encode")) return encodeShareLinks(args);
  if (method == QLatin1String("proxy.validate")) return validateProxies(args);
  if (method == QLatin1String("config.validateBytes")) {
    // By default Qt skips characters that are not base64 and decodes the rest. With this option
    // such input gives no value, and the caller learns that the data itself is bad.
    const auto bytes = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text("data").toStdString()), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return "data is not base64";
    try {
      // The map is thrown away; what counts is whether an exception comes. A null result means
      // valid, and a text is the reason it is not.
      configOfDiskBytes(*bytes);
    } catch (const ks::AppException& e) {
      return toStd(e.message());
    }
    return nullptr;
  }
  if (method == QLatin1String("provider.list")) return providers_.list();
  if (method == QLatin1String("provider.get")) return providers_.get(text("name"));
  if (method == QLatin1String("provider.sideLoad")) {
    providers_.sideLoad(text("name"), text("data"));
    return nullptr;
  }
  if (method == QLatin1String("dns.clearCache")) {
    lookups_.clearCache();
    return nullptr;
  }
  if (method == QLatin1String("network.changed")) return nullptr;
  // Like config.validateBytes, but for a file by its path: null means valid, and every fault of
  // the file comes back as a text in an ordinary result.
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
    const QString path = text("path");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("file_unreadable", QStringLiteral("file cannot be read"));
    const std::shared_ptr<const Json> base = heldBase(path, f.readAll());
    // The result is the path of a sealed YAML file, whatever its length, and not the text itself.
    // combined gets a copy of the held document, so the next call still finds the plain base.
    return toStd(spill(QString::fromStdString(ks::writeYamlUtf8(combined(*base, overlayOf(args))))));
  }
  if (method == QLatin1String("profile.clearEffect")) {
    // The id is only checked for its type. Which folder goes is decided by "directory-name" alone.
    if (!args.is_object() || !args.contains("profile-id") || !args["profile-id"].is_number_integer())
      throw ks::AppException("invalid_arguments", QStringLiteral("\"profile-id\" must be an integer"));
    // What a profile leaves behind here is its providers' folder; the name is one plain folder.
    const QString name = text("directory-name");
    // The name is joined to a path whose tree is then removed. An empty name would mean the folder
    // of all profiles' providers, ".." the one above it, and a slash could lead elsewhere.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
      throw ks::AppException("invalid_arguments", QStringLiteral("\"directory-name\" must be a plain name"));
    if (!homeDir_.isEmpty()) {
      const QString folder = QDir(homeDir_).filePath(QStringLiteral("profiles/providers/") + name);
      const QFileInfo info(folder);
      // A link is left alone, so nothing outside the home folder is removed through it. A folder
      // that is not there is no error, and the call can be repeated.
      if (info.isDir() && !info.isSymLink()) QDir(folder).removeRecursively();
    }
    return nullptr;
  }
  if (method == QLatin1String("rule.list")) {
    Json list = Json::array();
    for (const Json* rule : rules_) {
      const QString line = toQ(rule->get<std::string>());
      const QStringList parts = line.split(QLatin1Char(','));
      // A MATCH rule has no payload, so its target stands one place earlier. "MATCH,Auto" gives an
      // empty payload and the proxy Auto; "GEOIP,CN,Auto" gives the payload CN and the same proxy.
      // Parts after the target are not listed.
      const bool match = parts.value(0).trimmed().compare(QLatin1String("MATCH"), Qt::CaseInsensitive) == 0;
      list.push_back(Json{{"type", toStd(parts.value(0).trimmed())},
                          {"payload", match ? std::string() : toStd(parts.value(1).trimmed())},
                          {"proxy", toStd(parts.value(match ? 1 : 2).trimmed())}});
    }
    return Json{{"rules", list}};
  }
  if (method == QLatin1String("ruleSet.compile"))
    return ruleSets_.compile(text("name"), args.is_object() && args.contains("url") && args["url"].is_string() ? toQ(args["url"].get<std::string>()) : QString());
  if (method == QLatin1String("ruleSet.dump")) return toStd(ruleSets_.dump(text("path")));
  // Plain HTTP only: this core decrypts nothing.
  if (method == QLatin1String("mitm.query")) return capture_.query(args);
  if (method == QLatin1String("mitm.exchange") || method == QLatin1String("mitm.body")) {
    if (!args.is_object() || !args.contains("id") || !args["id"].is_number_integer())
      throw ks::AppException("invalid_arguments", QStringLiteral("\"id\" must be an integer"));
    const int64_t id = args["id"].get<int64_t>();
    if (method == QLatin1String("mitm.exchange")) return capture_.exchange(id);
    return capture_.body(id, args.value("response", false) == true);
  }
  if (method == QLatin1String("config.read")) {
    const QString path = text("path");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("file_unreadable", QStringLiteral("file cannot be read"));
    // The core answers with its own record of the file, where the rule lines sit under "rule".
    Json config = *heldBase(path, f.readAll());
    // The held document is shared and const, so the key is renamed on a copy.
    if (auto rules = config.find("rules"); rules != config.end()) {
      // Moved out before the erase, which ends the life of the iterator and of the value behind
      // it.
      Json lines = std::move(*rules);
      config.erase("rules");
      config["rule"] = std::move(lines);
    }
    return config;
  }
  if (method == QLatin1String("profile.base") || method == QLatin1String("profile.outbounds")) {
    const QString path = text("path");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ks::AppException("file_unreadable", QStringLiteral("file cannot be read"));
    // Both methods need the whole document parsed, and holding it here saves a second parse when
    // profile.build or config.setup names the same file next. The local pointer keeps config valid
    // to the end of the call.
    const std::shared_ptr<const Json> held = heldBase(path, f.readAll());
    const Json& config = *held;
    auto items = [&config](const char* key) -> const Json& {
      // A reference is returned, so a missing key or one that is no list needs an empty list that
      // outlives the call.
      static const Json none = Json::array();
      auto it = config.find(key);
      return it != config.end() && it->is_array() ? *it : none;
    };
    Json matchRules = Json::array();
    for (const auto& r : items("rules"))
      if (r.is_string() && toQ(r.get<std::string>()).trimmed().startsWith(QLatin1String("MATCH"), Qt::CaseInsensitive))
        matchRules.push_back(r);
    if (method == QLatin1String("profile.outbounds")) {
      auto named = [&items](const char* key) {
        // Keeps the order of the file and drops entries without a name. A missing type is sent as
        // null.
        Json out = Json::array();
        for (const auto& e : items(key))
          if (e.is_object() && e.contains("name")) out.push_back(Json{{"name", e["name"]}, {"type", e.value("type", Json())}});
        return out;
      };
      return Json{{"proxies", named("proxies")}, {"proxy-groups", named("proxy-groups")}, {"rules", matchRules}};
    }
    // The core keeps the proxies, groups and rules with the base; the app gets the rest to build
    // its overlay from, and the counts.
    Json reduced = Json::object();
    for (auto it = config.begin(); it != config.end(); ++it)
      if (it.key() != "proxies" && it.key() != "proxy-groups" && it.key() != "rules") reduced[it.key()] = it.value();
    // heldBase has just set base_ for this very file, so its digest belongs to the bytes read
    // above. The counts take in every entry of a list, even one without a name.
    return Json{{"config", std::move(reduced)}, {"digest", base_->digest.toStdString()}, {"match-rules", matchRules},
                {"proxies", qint64(items("proxies").size())}, {"proxy-groups", qint64(items("proxy-groups").size())},
                {"rules", qint64(items("rules").size())}};
  }
  if (method == QLatin1String("proxy.convert")) {
    Json config;
    try {
      // The argument is read inside the try as well, so a missing "path" gives an empty list too,
      // like a file that cannot be read.
      config = readConfigFile(text("path"));
    } catch (const ks::AppException&) {
      return Json::array();  // share links and other lists are not read by this core
    }
    return config.contains("proxies") && config["proxies"].is_array() ? config["proxies"] : Json::array();
  }
  if (method == QLatin1String("route.watch")) {
    // A missing "watch" turns watching off. The answer carries the current epoch and version, so
    // the app knows from which state the later events count.
    watchingRoute_ = args.is_object() && args.value("watch", false) == true;
    return routeSnapshot();
  }
  if (method == QLatin1String("route.check")) return checkRoutes(args);
  if (method == QLatin1String("config.decrypt")) return toStd(decryptAgeFile(text("path"), text("age-secret-key")));
  // Reached by a method that no branch above knows, the empty name of a request without "method"
  // included. The app gets an error reply and is not left waiting.
  throw ks::AppException("unsupported", QStringLiteral("method %1 is not supported by this core").arg(method));
}

}  // namespace standin
