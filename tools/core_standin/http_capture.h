#pragma once
// The stand-in's record of plain-HTTP exchanges for the hosts on its MITM list, served as
// "mitm.query" (paged, versioned), "mitm.exchange" and "mitm.body". The capture owns every
// exchange; each connection's HttpRecorder writes into it by id, so an exchange dropped meanwhile
// is simply no longer written. Bounded: entries, body bytes in total and per body.
#include "platform/base/json.h"
#include "verdane/core/models/mitm_records.h"
#include <QElapsedTimer>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>

namespace standin {

class HttpCapture {
 public:
  // The app's MITM limits table under "mitm"/"limits"; these are its defaults.
  struct Limits {
    qint64 entries = 2000;          // "capture-entries"
    qint64 bytes = 64ll << 20;      // "capture-bytes": body bytes kept over all exchanges
    qint64 bodyBytes = 4ll << 20;   // "max-body-size": bytes kept of one body
  };
  // Ids removed because their host left the list, kept for clients asking since before that.
  static constexpr size_t kUnmatchedKept = 65536;

  HttpCapture();

  // Takes the "mitm" section of the running configuration. Exchanges whose host the new list
  // no longer holds are removed (reported as "unmatched"); the limits apply from now on.
  void configure(const ks::Json& mitm);
  bool capturing() const { return enabled_ && !hosts_.isEmpty(); }
  // Whether requests to host:port are recorded: the first list entry that matches decides ("-"
  // excludes); "*" and "?" are wildcards, an entry with ":port" holds for that port only.
  bool records(const QString& host, quint16 port) const;
  static bool hostMatches(const QString& pattern, const QString& host, quint16 port);

  // Answers of the three methods; none when the exchange is no longer kept.
  ks::Json query(const ks::Json& args) const;
  ks::Json exchange(int64_t id) const;
  ks::Json body(int64_t id, bool response) const;

  // --- written by the recorders ---
  struct Opened {
    QString connection;
    QString method;
    QString url;
    QString host;
    quint16 port = 80;
    QString path;
    QString proto;
    ks::MitmHeaders header;
    bool headOnly = false;  // HEAD: the response has no body
    qint64 startMs = 0;     // on clock(), when the request's first byte came
  };
  // A new exchange; 0 when the host is not recorded.
  int64_t open(Opened request);
  void requestBody(int64_t id, const QByteArray& bytes);
  // First byte of the answer (ttfb), then its head.
  void responseStarted(int64_t id);
  void responseHead(int64_t id, int status, const QString& reason, const QString& proto, ks::MitmHeaders header);
  void responseBody(int64_t id, const QByteArray& bytes);
  // Ends the exchange; a non-empty error says why it failed.
  void finish(int64_t id, const QString& error = {});
  bool headOnly(int64_t id) const;
  qint64 clock() const { return clock_.elapsed(); }

  // For tests and the README's caps.
  qint64 keptBodyBytes() const { return keptBytes_; }
  qsizetype held() const { return qsizetype(exchanges_.size()); }

 private:
  struct Body {
    QByteArray data;
    bool truncated = false;
  };
  struct Entry {
    ks::MitmExchange x;
    int64_t version = 0;
    qint64 startMs = 0;
    bool headOnly = false;
    QString host;
    quint16 port = 80;
    QString path;
    Body request;
    Body response;
  };
  Entry* find(int64_t id);
  void touch(Entry& e);
  void keep(Entry& e, Body& body, const QByteArray& bytes);
  void erase(std::map<int64_t, Entry>::iterator it);
  ks::MitmExchangeSummary summaryOf(const Entry& e) const;
  int64_t oldest() const { return exchanges_.empty() ? nextId_ : exchanges_.begin()->first; }

  QElapsedTimer clock_;
  bool enabled_ = false;
  QStringList hosts_;
  Limits limits_;
  std::map<int64_t, Entry> exchanges_;
  int64_t nextId_ = 1;
  int64_t version_ = 0;  // counts changes from 0 in every process: a restart lowers it
  qint64 keptBytes_ = 0;
  std::deque<std::pair<int64_t, int64_t>> unmatched_;  // (version of the removal, id)
};

// One connection's HTTP/1.x stream as it passes: requests from the client's bytes, responses
// (in request order) from the server's. Stops recording at the first thing that is not HTTP/1.x,
// at an upgrade, or at a head beyond 64 KiB. Owned by the listener's session.
class HttpRecorder {
 public:
  HttpRecorder(HttpCapture& capture, QString connectionId, QString host, quint16 port);
  void up(const QByteArray& bytes);
  void down(const QByteArray& bytes);
  // The connection ended; an error text marks what was still running as failed.
  void ended(const QString& error);

  static constexpr qsizetype kMaxHead = 64 * 1024;

 private:
  struct Side {
    enum class Stage { head, fixed, chunkSize, chunkData, chunkEnd, trailers, untilClose } stage = Stage::head;
    QByteArray buffer;
    qint64 left = 0;
    int64_t id = 0;
    bool started = false;
  };
  void readRequests();
  void readResponses();
  // Consumes body bytes of a side by its framing; true when the message ended.
  bool readBody(Side& side, bool response);
  // Stops recording this stream; a reason fails what was still running.
  void stop(const QString& why);

  HttpCapture& capture_;
  QString connection_;
  QString host_;
  quint16 port_;
  Side request_;
  Side response_;
  struct Awaiting {
    int64_t id = 0;  // 0: a request not recorded, still framed
    bool headOnly = false;
  };
  std::deque<Awaiting> awaiting_;  // requests sent whose response has not begun, in order
  bool off_ = false;
  bool upgrading_ = false;
  qint64 requestStart_ = 0;
};

}  // namespace standin
