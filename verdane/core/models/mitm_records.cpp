/*
 * Reads intercepted exchanges, query pages and bodies from JSON, writes them back, and converts
 * their date-times to and from text. A ksReadJson wraps its object in a Reader, which checks types
 * and throws FormatError naming the record and key; nested records take the same path. The
 * ksWriteJson side uses small free functions that mirror the Reader and write an absent optional
 * as null, which the Reader takes as absent. Microseconds travel beside the QDateTime, so parsing,
 * writing, equality and hashing all have to carry them.
 */
#include "verdane/core/models/mitm_records.h"
#include "verdane/core/models/core_state_records.h"
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace ks {

namespace {

// Readers: presence is lenient (absent or null gives the default), types are strict.
struct Reader {
  // Used for error messages alone.
  const char* type;
  // A reference, so a Reader must not outlive the JSON it was built from. The record readers below
  // keep theirs as a local for one call.
  const Json& obj;

  // Names the place and the mismatch, as in "MitmExchange.status: Expected a number, found ...".
  // It never returns, which lets callers go on to use the value without an else.
  [[noreturn]] void fail(const char* key, const char* expected, const Json& found) const {
    throw FormatError(QStringLiteral("%1.%2: Expected %3, found %4")
                          .arg(QLatin1String(type), QLatin1String(key), QLatin1String(expected), jsonKind(found)));
  }
  // Folds an absent key and a null value into nullptr; the defaults of the other methods rest on
  // this. A returned pointer points into obj.
  const Json* get(const char* key) const {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
  }
  int64_t number(const Json& v, const char* key) const {
    if (!v.is_number()) fail(key, "a number", v);
    if (v.is_number_integer()) return v.get<int64_t>();
    // Reals lose their fraction toward zero: 12.9 gives 12 and -12.9 gives -12.
    return int64_t(std::trunc(v.get<double>()));
  }
  // Keeps a missing key apart from a real 0; integer() below folds the two together.
  std::optional<int64_t> optInt(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    return number(*v, key);
  }
  int64_t integer(const char* key) const { return optInt(key).value_or(0); }
  int64_t requiredInt(const char* key) const {
    const Json* v = get(key);
    // A null counts as missing here too, because get() has already folded it. A 0 is a value and
    // passes.
    if (!v) throw FormatError(QStringLiteral("%1.%2: required").arg(QLatin1String(type), QLatin1String(key)));
    return number(*v, key);
  }
  bool flag(const char* key) const {
    const Json* v = get(key);
    if (!v) return false;
    // No conversion from other types: 1 or "true" under the key is an error, not true.
    if (!v->is_boolean()) fail(key, "a truth value", *v);
    return v->get<bool>();
  }
  QString textOf(const Json& v, const char* key) const {
    if (!v.is_string()) fail(key, "a text", v);
    return toQ(v.get_ref<const std::string&>());
  }
  // A missing key reads as an empty string, just like an empty text, so fields read this way can't
  // tell the two apart.
  QString text(const char* key) const {
    const Json* v = get(key);
    return v ? textOf(*v, key) : QString();
  }
  QString requiredText(const char* key) const {
    const Json* v = get(key);
    if (!v) throw FormatError(QStringLiteral("%1.%2: required").arg(QLatin1String(type), QLatin1String(key)));
    return textOf(*v, key);
  }
  MicroDateTime dateOf(const Json& v, const char* key) const {
    if (!v.is_string()) fail(key, "a date-time text", v);
    try {
      return mitmjson::parseDateTime(toQ(v.get_ref<const std::string&>()));
    } catch (const FormatError& e) {
      // parseDateTime knows only the text it was given, so its message is wrapped again with the
      // record and key in front.
      throw FormatError(QStringLiteral("%1.%2: %3").arg(QLatin1String(type), QLatin1String(key), e.message()));
    }
  }
  MicroDateTime requiredDate(const char* key) const {
    const Json* v = get(key);
    if (!v) throw FormatError(QStringLiteral("%1.%2: required").arg(QLatin1String(type), QLatin1String(key)));
    return dateOf(*v, key);
  }
  std::optional<MicroDateTime> optDate(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    return dateOf(*v, key);
  }
  // Returns nullptr for a missing list, which the callers below turn into an empty one. Any other
  // type than a list is an error.
  const Json* array(const char* key) const {
    const Json* v = get(key);
    if (v && !v->is_array()) fail(key, "a list", *v);
    return v;
  }
  // One wrong element fails the whole list. That includes a null element: leniency toward null
  // belongs to get(), and elements don't pass through it.
  QStringList texts(const char* key) const {
    QStringList out;
    if (const Json* a = array(key))
      for (const auto& e : *a) out.append(textOf(e, key));
    return out;
  }
  QList<int64_t> integers(const char* key) const {
    QList<int64_t> out;
    if (const Json* a = array(key))
      for (const auto& e : *a) out.append(number(e, key));
    return out;
  }
  template <class T>
  QList<T> records(const char* key) const {
    QList<T> out;
    if (const Json* a = array(key))
      for (const auto& e : *a) {
        // Checked here so that the message names the list's key. Errors further inside an element
        // carry the name of T instead.
        if (!e.is_object()) fail(key, "a list of objects", e);
        out.append(T::ksReadJson(e));
      }
    return out;
  }
  // A missing key gives nullopt, while an empty object still gives a record: "app": {} becomes a
  // MitmApp with empty texts and no uid.
  template <class T>
  std::optional<T> record(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_object()) fail(key, "an object", *v);
    return T::ksReadJson(*v);
  }
  // Expects a list under each name, even for a single value: {"Accept": ["a", "b"]} gives one
  // entry holding a and b in that order. A bare text in place of the list is an error.
  MitmHeaders headers(const char* key) const {
    MitmHeaders out;
    const Json* v = get(key);
    if (!v) return out;
    if (!v->is_object()) fail(key, "an object", *v);
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (!it->is_array()) fail(key, "a list of texts per header", *it);
      QStringList values;
      for (const auto& e : *it) {
        if (!e.is_string()) fail(key, "a list of texts per header", e);
        values.append(toQ(e.get_ref<const std::string&>()));
      }
      out.insert(toQ(it.key()), values);
    }
    return out;
  }
  // Any value as its text form; the core sends connection ids as numbers or texts.
  std::optional<QString> anyText(const char* key) const {
    const Json* v = get(key);
    return v ? core::connectionIdOf(*v) : std::nullopt;
  }
};

// Entry check for the record readers: with no key to name yet, the message carries the record's
// type alone. The result refers to j, so j has to stay alive while it is used.
Reader readerOf(const Json& j, const char* type) {
  if (!j.is_object())
    throw FormatError(QStringLiteral("Expected an object for %1, found %2").arg(QLatin1String(type), jsonKind(j)));
  return Reader{type, j};
}

// From here on the helpers go from fields to JSON. They share names with Reader methods, but
// inside ksWriteJson a plain text(...) means these.
Json text(const QString& s) { return toStd(s); }
Json texts(const QStringList& list) {
  Json a = Json::array();
  for (const auto& s : list) a.push_back(toStd(s));
  return a;
}
// Written as null so that the key stays in the object; Reader::optInt turns it back into nullopt.
Json optInt(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
Json date(const MicroDateTime& v) { return toStd(mitmjson::writeDateTime(v)); }
// Mirror of Reader::headers: even a header with one value is written as a list.
Json headers(const MitmHeaders& h) {
  Json o = Json::object();
  for (const auto& [name, values] : h) o[toStd(name)] = texts(values);
  return o;
}
template <class T>
Json recordList(const QList<T>& items) {
  Json a = Json::array();
  for (const auto& i : items) a.push_back(i.ksWriteJson());
  return a;
}
template <class T>
Json optRecord(const std::optional<T>& v) {
  return v ? v->ksWriteJson() : Json(nullptr);
}

}  // namespace

// The template argument picks the QDateTime part alone, so micros needs its own comparison. Times
// ending in .123456 and .123457 share their milliseconds and still differ.
bool MicroDateTime::operator==(const MicroDateTime& o) const {
  return valueEquals<QDateTime>(*this, o) && micros == o.micros;
}

// Must mix the same two parts that operator== compares, so that equal times get equal hashes.
size_t MicroDateTime::hashCode() const { return mixHash(valueHash<QDateTime>(*this), size_t(micros)); }

namespace {
// Date and time joined by `between`, milliseconds always, three more digits for microseconds,
// "Z" behind a UTC time.
QString dateTimeJoined(const MicroDateTime& v, QChar between) {
  // The qualified calls are needed: MicroDateTime::toString hides the base's overloads, and it
  // calls this function itself.
  QString out = v.QDateTime::toString(QStringLiteral("yyyy-MM-dd")) + between +
                v.QDateTime::toString(QStringLiteral("HH:mm:ss.zzz"));
  // Padded to three digits because they continue the fraction: 123 ms and 7 micros give ".123007",
  // where unpadded digits would read as ".1237".
  if (v.micros != 0) out += QStringLiteral("%1").arg(v.micros, 3, 10, QLatin1Char('0'));
  // A local time gets no suffix, which is how parseDateTime recognises one.
  return v.timeSpec() == Qt::UTC ? out + QLatin1Char('Z') : out;
}
}  // namespace

// As every record prints a date-time: a blank between date and time, not the wire's "T".
QString MicroDateTime::toString() const {
  // A default-constructed time is invalid and prints as "null".
  return isValid() ? dateTimeJoined(*this, QLatin1Char(' ')) : QStringLiteral("null");
}

namespace mitmjson {

MicroDateTime parseDateTime(const QString& input) {
  // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone; a new capturing
  // group would shift the numbers used below. Seconds may be missing, and a fraction is accepted
  // only behind seconds.
  static const QRegularExpression form(QStringLiteral(
      "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
  const auto m = form.match(input.trimmed());
  if (!m.hasMatch()) throw FormatError(QStringLiteral("Not an ISO 8601 date-time: %1").arg(input));
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // Filled up with zeros on the right, then cut to six digits without rounding: "5" becomes
  // "500000", so 500 ms and 0 micros; "1234567" becomes "123456", so 123 ms and 456 micros.
  const QString frac = (m.captured(7) + QStringLiteral("000000")).left(6);
  const int micros = frac.mid(3).toInt();
  // Missing seconds are an empty capture, which toInt() turns into 0.
  const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), frac.left(3).toInt());
  // The pattern checks digits, not ranges: month 13 or hour 25 gets this far and is refused here.
  if (!d.isValid() || !t.isValid()) throw FormatError(QStringLiteral("Not an ISO 8601 date-time: %1").arg(input));
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return {QDateTime(d, t, Qt::LocalTime), micros};
  if (zone == QLatin1String("Z") || zone == QLatin1String("z")) return {QDateTime(d, t, Qt::UTC), micros};
  // Brings "+05:30" and "+0530" to the same "0530"; "+05" leaves two digits and so 0 minutes.
  QString digits = zone.mid(1).remove(QLatin1Char(':'));
  const int hours = digits.left(2).toInt();
  const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
  if (hours > 23 || minutes > 59) throw FormatError(QStringLiteral("Not an ISO 8601 date-time: %1").arg(input));
  // In seconds, with the sign over hours and minutes together: "-03:30" gives -(10800 + 1800) =
  // -12600.
  const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
  // Stored as UTC, so the offset itself is not kept: 12:00+02:00 becomes 10:00 UTC. Offsets are
  // whole minutes, so micros carries over unchanged.
  return {QDateTime(d, t, Qt::OffsetFromUTC, offset).toUTC(), micros};
}

QString writeDateTime(const MicroDateTime& v) { return dateTimeJoined(v, QLatin1Char('T')); }

}  // namespace mitmjson

MitmApp MitmApp::ksReadJson(const Json& j) {
  const Reader r = readerOf(j, "MitmApp");
  // Filled by position, in the order the fields are declared. Both texts are QString, so swapping
  // them would still compile.
  return MitmApp{r.text("process"), r.text("process-path"), r.optInt("uid")};
}

Json MitmApp::ksWriteJson() const {
  Json o = Json::object();
  o["process"] = text(process);
  o["process-path"] = text(processPath);
  o["uid"] = optInt(uid);
  return o;
}

MitmExchangeSummary MitmExchangeSummary::ksReadJson(const Json& j) {
  const Reader r = readerOf(j, "MitmExchangeSummary");
  MitmExchangeSummary s;
  // The id and the start are the two keys a summary can't do without; the rest fall back to empty,
  // 0, false or nullopt.
  s.id = r.requiredInt("id");
  s.start = r.requiredDate("start");
  s.pending = r.flag("pending");
  s.duration = r.integer("duration");
  s.method = r.text("method");
  s.url = r.text("url");
  s.status = r.integer("status");
  s.requestSize = r.integer("request-size");
  s.responseSize = r.integer("response-size");
  s.error = r.text("error");
  s.host = r.text("host");
  s.path = r.text("path");
  s.contentType = r.text("content-type");
  s.statusClass = r.text("status-class");
  s.kind = r.text("kind");
  s.rewritten = r.flag("rewritten");
  s.actionKinds = r.texts("action-kinds");
  s.answer = r.text("answer");
  s.connectionId = r.anyText("connection-id");
  s.app = r.record<MitmApp>("app");
  return s;
}

Json MitmExchangeSummary::ksWriteJson() const {
  Json o = Json::object();
  o["id"] = id;
  o["start"] = date(start);
  o["pending"] = pending;
  o["duration"] = duration;
  o["method"] = text(method);
  o["url"] = text(url);
  o["status"] = status;
  o["request-size"] = requestSize;
  o["response-size"] = responseSize;
  o["error"] = text(error);
  o["host"] = text(host);
  o["path"] = text(path);
  o["content-type"] = text(contentType);
  o["status-class"] = text(statusClass);
  o["kind"] = text(kind);
  o["rewritten"] = rewritten;
  o["action-kinds"] = texts(actionKinds);
  o["answer"] = text(answer);
  // Goes out as a text even if it came in as a number: 17 is read as "17" and written as "17" in
  // quotes.
  o["connection-id"] = connectionId ? text(*connectionId) : Json(nullptr);
  o["app"] = optRecord(app);
  return o;
}

MitmQueryPage MitmQueryPage::ksReadJson(const Json& j) {
  const Reader r = readerOf(j, "MitmQueryPage");
  MitmQueryPage p;
  p.capturing = r.flag("capturing");
  // Optional, so a page without a start time stays apart from one that has it; next works the same
  // way.
  p.since = r.optDate("since");
  p.version = r.integer("version");
  p.oldest = r.integer("oldest");
  p.held = r.integer("held");
  p.matched = r.integer("matched");
  p.exchanges = r.records<MitmExchangeSummary>("exchanges");
  p.next = r.optInt("next");
  p.unmatched = r.integers("unmatched");
  return p;
}

Json MitmQueryPage::ksWriteJson() const {
  Json o = Json::object();
  o["capturing"] = capturing;
  o["since"] = since ? date(*since) : Json(nullptr);
  o["version"] = version;
  o["oldest"] = oldest;
  o["held"] = held;
  o["matched"] = matched;
  o["exchanges"] = recordList(exchanges);
  o["next"] = optInt(next);
  Json ids = Json::array();
  // Plain numbers, as Reader::integers expects them back.
  for (int64_t id : unmatched) ids.push_back(id);
  o["unmatched"] = ids;
  return o;
}

MitmRoute MitmRoute::ksReadJson(const Json& j) {
  const Reader r = readerOf(j, "MitmRoute");
  return MitmRoute{r.text("rule"), r.text("rule-payload"), r.texts("chains")};
}

Json MitmRoute::ksWriteJson() const {
  Json o = Json::object();
  o["rule"] = text(rule);
  o["rule-payload"] = text(rulePayload);
  o["chains"] = texts(chains);
  return o;
}

MitmAction MitmAction::ksReadJson(const Json& j) {
  const Reader r = readerOf(j, "MitmAction");
  // An action without a kind is refused, and with it the whole exchange that lists it, since
  // records() lets the error through.
  return MitmAction{r.requiredText("kind"), r.text("phase"), r.text("detail"), r.text("module")};
}

Json MitmAction::ksWriteJson() const {
  Json o = Json::object();
  o["kind"] = text(kind);
  o["phase"] = text(phase);
  o["detail"] = text(detail);
  o["module"] = text(module);
  return o;
}

MitmExchange MitmExchange::ksReadJson(const Json& j) {
  const Reader r = readerOf(j, "MitmExchange");
  MitmExchange x;
  // As in the summary, id and start must be present. Fields that both records have are read by
  // separate code, so a changed key needs both.
  x.id = r.requiredInt("id");
  x.start = r.requiredDate("start");
  x.pending = r.flag("pending");
  x.duration = r.integer("duration");
  x.ttfb = r.integer("ttfb");
  x.method = r.text("method");
  x.url = r.text("url");
  x.originalUrl = r.text("original-url");
  x.proto = r.text("proto");
  x.status = r.integer("status");
  x.reason = r.text("reason");
  x.requestSize = r.integer("request-size");
  x.responseSize = r.integer("response-size");
  x.error = r.text("error");
  x.connection = r.text("connection");
  x.requestHeader = r.headers("request-header");
  x.responseHeader = r.headers("response-header");
  x.actions = r.records<MitmAction>("actions");
  // With no route the optional stays empty, and ksWriteJson writes it back as null.
  x.route = r.record<MitmRoute>("route");
  return x;
}

Json MitmExchange::ksWriteJson() const {
  Json o = Json::object();
  o["id"] = id;
  o["start"] = date(start);
  o["pending"] = pending;
  o["duration"] = duration;
  o["ttfb"] = ttfb;
  o["method"] = text(method);
  o["url"] = text(url);
  o["original-url"] = text(originalUrl);
  o["proto"] = text(proto);
  o["status"] = status;
  o["reason"] = text(reason);
  o["request-size"] = requestSize;
  o["response-size"] = responseSize;
  o["error"] = text(error);
  o["connection"] = text(connection);
  o["request-header"] = headers(requestHeader);
  o["response-header"] = headers(responseHeader);
  o["actions"] = recordList(actions);
  o["route"] = optRecord(route);
  return o;
}

MitmBody MitmBody::ksReadJson(const Json& j) {
  const Reader r = readerOf(j, "MitmBody");
  // The data stays the base64 text it came as; nothing is decoded here.
  return MitmBody{r.text("data"), r.flag("truncated"), r.text("encoding")};
}

Json MitmBody::ksWriteJson() const {
  Json o = Json::object();
  o["data"] = text(data);
  o["truncated"] = truncated;
  o["encoding"] = text(encoding);
  return o;
}

}  // namespace ks
