#pragma once
#include "tools/core_standin/providers.h"
#include "tools/core_standin/rule_sets.h"
// The stand-in core: speaks the pipe protocol, answers from the configuration it was given and
// serves a mixed listener that forwards directly, resolving names itself (told as "dns" pushes)
// and recording plain HTTP for the hosts of its MITM list.
#include "tools/core_standin/delay_probe.h"
#include "tools/core_standin/dns_lookups.h"
#include "tools/core_standin/http_capture.h"
#include "tools/core_standin/mixed_listener.h"
#include "tools/core_standin/route_probes.h"
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct ProxyGroup {
  QString name;
  QString type;
  QStringList members;
  QString now;
  bool hidden = false;
};

class StandinCore : public QObject {
  Q_OBJECT
 public:
  explicit StandinCore(QString pipeAddress, QObject* parent = nullptr);
  void connectToApp();
  // What a test reads through the state port: process, mode, listener, TUN, each group's pick,
  // the rules and the DNS section.
  ks::Json stateJson() const;

 private:
  void onReadyRead();
  // Moves what Qt has read of the socket into in_.
  void takeBuffered();
  // One non-blocking read of the socket itself into in_: the bytes read, 0 when none are there,
  // -1 at its end or on an error, which the socket then reports itself at the next turn of the loop.
  qint64 readDirect(int fd);
  // Handles the whole frames in in_, in order.
  void handleFrames();
  // Room for `bytes` more after the held bytes.
  void reserveIn(size_t bytes);
  void handleFrame(std::string_view frame);
  ks::Json dispatch(const QString& method, const ks::Json& args);
  void reply(const ks::Json& id, ks::Json result);
  void replyError(const ks::Json& id, const QString& code, const QString& message);
  void sendFrame(const ks::Json& frame);
  // Writes one frame of `body`: straight to the socket when nothing waits in Qt's queue, the
  // rest (or all of it) through that queue.
  void sendBody(const std::string& body);
  void push(const QString& type, const ks::Json& data);
  // A reply too large for the pipe goes into a sealed file under "responses".
  QString spill(const QString& text);
  // Runs the base configuration with the overlay on top (both maps): the overlay's keys replace
  // the base's, its rules come first, and its proxies and groups join the base's, one of the same
  // name replacing the base's own.
  // The running state points into both, which it keeps.
  void loadConfig(std::shared_ptr<const ks::Json> base, std::shared_ptr<const ks::Json> overlay, const ks::Json& selectedMap);
  // The parsed profile file at `path`, read again only when its bytes changed; throws.
  std::shared_ptr<const ks::Json> heldBase(const QString& path, const QByteArray& bytes);
  // The base and the overlay as one configuration, as the core would write it out.
  static ks::Json combined(ks::Json base, const ks::Json& overlay);
  ks::Json proxyList() const;
  QString globalNow() const;
  ks::Json connectionJson(const TrackedConnection& c) const;
  // The second's report, as a real core gives it: "traffic" with the second's rates and the
  // totals, and "requestTraffic" with the counts of every open connection that moved since.
  void reportTraffic();
  ks::Json connectionsJson() const;
  // Measures the delay of a proxy, group or DIRECT and answers the call when it is known.
  void testDelay(const ks::Json& id, const ks::Json& args);
  // What a delay test of the name connects to; a group answers for the member it has chosen.
  DelayTarget delayTargetOf(const QString& name) const;
  // The configuration map of a stored profile file (at-rest form or plain YAML); throws.
  ks::Json readConfigFile(const QString& path) const;
  // The way traffic asked for `name` goes now ("" is what the mode sends through), node first.
  ProbeRoute routeOf(const QString& name) const;
  ks::Json routeSnapshot() const;
  ks::Json checkRoutes(const ks::Json& args) const;
  // A change of configuration, selection, mode or listener makes a newer route; watchers are told.
  void routeChanged();

  QString address_;
  QLocalSocket socket_;
  // Received bytes; the unhandled ones are [inHead_, inTail_).
  std::vector<char> in_;
  size_t inHead_ = 0;
  size_t inTail_ = 0;
  bool spinning_ = false;
  QTimer retry_;
  QTimer traffic_;
  int attempts_ = 0;
  bool initialized_ = false;
  bool logging_ = false;
  QString homeDir_;
  ListenOptions listen_{.mixedPort = 7890};  // the inbounds the configuration asks for
  QString mode_ = QStringLiteral("rule");
  bool tun_ = false;
  QString globalNow_;  // GLOBAL's pick; the first group until one is made
  std::vector<std::shared_ptr<const ks::Json>> running_;  // the configuration the state below points into
  QStringList proxyNames_;
  QHash<QString, const ks::Json*> proxies_;
  QList<ProxyGroup> groups_;
  std::vector<const ks::Json*> rules_;  // rule texts
  // The profile file parsed for "profile.base", kept for the "config.setup" that follows.
  struct HeldBase {
    QString path;
    QByteArray digest;
    std::shared_ptr<const ks::Json> config;
  };
  std::optional<HeldBase> base_;
  DnsLookups lookups_;
  HttpCapture capture_;
  MixedListener listener_;
  qint64 lastUp_ = 0;
  qint64 lastDown_ = 0;
  qint64 rateUp_ = 0;
  qint64 rateDown_ = 0;
  QHash<QString, std::pair<qint64, qint64>> reported_;  // open connections' last reported (up, down)
  qint64 spillThreshold_ = 256 * 1024;
  RouteProbes probes_;
  StandinProviders providers_;
  StandinRuleSets ruleSets_;
  qint64 routeEpoch_ = 0;
  qint64 routeVersion_ = 1;
  bool watchingRoute_ = false;
};

}  // namespace standin
