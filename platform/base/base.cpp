/*
 * Holds the base layer's JSON reading and comparison, its text forms for values and errors, and
 * the logger. JSON text is first scanned for depth, then read by nlohmann's event parser into
 * DomBuilder, which adds object members through JsonObjectFiller. The conversions come in a strict
 * form that throws FormatError and a lenient one that returns a fallback. A log line is filtered
 * and redacted once, then goes to the console, the sink and the feed. The console part shares one
 * ConsolePrint between the logging threads and a writer thread, under one mutex.
 */
#include "errors.h"
#include "json.h"
#include "json_codec.h"
#include "json_fill.h"
#include "logger.h"
#include "console_print.h"
#include "value.h"
#include "plain_text.h"
#include "regex.h"
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ks {

namespace {

// Whether arrays and objects nest deeper than `limit` (brackets in strings do not count). Up to
// the first syntax error this is the depth the parser would reach.
bool nestsDeeperThan(std::string_view text, int limit) {
  // Unbalanced text such as "]][[" can count too low, but the parser stops at its first error
  // before it nests.
  int depth = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char c = *p++;
    // An escape takes two characters, so an escaped quote does not end the string and a bracket
    // after it is still not counted.
    if (c == '"') {
      while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
      ++p;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

using JsonEntries = std::vector<std::pair<const std::string, Json>>;
// Below this many entries a plain scan finds a key; from here on the filler keeps an index, so
// that large objects do not cost a full scan per key.
constexpr size_t kIndexedObjectSize = 16;

// Builds the document as Json's own reader does, but fills objects through JsonObjectFiller.
class DomBuilder {
 public:
  explicit DomBuilder(Json& root) : root_(root) {}
  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(Json::number_integer_t v) { return put(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    // The empty object is put in its final place first, and the filler then works on it there.
    Json* object = open(Json::object());
    fillers_.emplace_back(*object);
    return true;
  }
  bool key(std::string& k) {
    // For a repeated key this is the existing entry, so the last value wins in the first position:
    // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
    pending_ = &fillers_.back().slot(std::move(k));
    return true;
  }
  bool end_object() {
    fillers_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open(Json::array());
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  // Throws instead of returning false, which is why parseJson does not look at the result of
  // sax_parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    throw FormatError(QStringLiteral("Invalid JSON: ") + QString::fromUtf8(e.what()));
  }

 private:
  // Places a value where the reader stands: the root, the next array item or the pending key.
  template <class V>
  Json* place(V&& v) {
    // With no container open, the value is the whole document, such as a lone number.
    if (stack_.empty()) {
      root_ = Json(std::forward<V>(v));
      return &root_;
    }
    Json& at = *stack_.back();
    if (at.is_array()) {
      at.emplace_back(std::forward<V>(v));
      return &at.back();
    }
    *pending_ = Json(std::forward<V>(v));
    return pending_;
  }
  template <class V>
  bool put(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  Json* open(Json empty) {
    Json* at = place(std::move(empty));
    stack_.push_back(at);
    return at;
  }

  Json& root_;
  // The open containers, outermost first. The pointers stay valid because values are added to the
  // innermost container alone, so no parent's storage moves while a child is open.
  std::vector<Json*> stack_;
  // One filler for each open object and none for arrays, so the last one belongs to the innermost
  // open object.
  std::vector<JsonObjectFiller> fillers_;
  // Where the value of the key just read goes; used before the next key replaces it.
  Json* pending_ = nullptr;
};

}  // namespace

JsonObjectFiller::JsonObjectFiller(Json& object) : object_(object) {}

// Finds the entry for the key or appends a null one. The reference is good until the next append,
// which may move the entries. The filled value must already be an object, since the pointer to it
// is used unchecked.
Json& JsonObjectFiller::slot(std::string key) {
  auto& entries = static_cast<JsonEntries&>(*object_.get_ptr<Json::object_t*>());
  if (entries.size() < kIndexedObjectSize) {
    for (auto& [k, v] : entries)
      if (k == key) return v;
  } else {
    // Built on the first call that finds 16 entries, then kept up to date by the line that records
    // each new key.
    if (index_.empty())
      for (size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].first, i);
    if (auto it = index_.find(key); it != index_.end()) return entries[it->second].second;
    // Must come before the append: the current size is the position the new entry will get, and
    // key is moved from below.
    index_.emplace(key, entries.size());
  }
  entries.emplace_back(std::move(key), nullptr);
  return entries.back().second;
}

Json parseJson(std::string_view text) {
  // Copying a value recurses once per level: refuse what would run out of stack.
  if (nestsDeeperThan(text, kJsonMaxDepth))
    throw FormatError(QStringLiteral("Invalid JSON: nested deeper than %1 levels").arg(kJsonMaxDepth));
  Json root;
  DomBuilder builder(root);
  try {
    // Strict by default, so anything but white space after the document is an error.
    Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const Json::exception& e) {
    throw FormatError(QStringLiteral("Invalid JSON: ") + QString::fromUtf8(e.what()));
  }
  return root;
}
// Text that is malformed or nested too deep gives no value; errors other than FormatError still
// pass through.
std::optional<Json> tryParseJson(std::string_view text) {
  try {
    return parseJson(text);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}
Json parseJson(const QByteArray& text) { return parseJson(std::string_view(text.constData(), size_t(text.size()))); }

// Objects match by key and arrays by position, at every depth: {"a":1,"b":2} equals {"b":2,"a":1},
// but [1,2] differs from [2,1].
bool jsonEqualsUnordered(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    // With equal sizes and no repeated keys, finding each key of a in b is enough; b cannot hold
    // an extra one.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !jsonEqualsUnordered(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!jsonEqualsUnordered(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

size_t jsonHashUnordered(const Json& j) {
  auto mix = [](size_t seed, size_t v) { return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); };
  if (j.is_object()) {
    size_t sum = 0;  // a sum of the entries' hashes does not see their order
    // Key and value are mixed together before adding, so swapping the values of two keys changes
    // the terms of the sum.
    for (auto it = j.begin(); it != j.end(); ++it) sum += mix(std::hash<std::string>{}(it.key()), jsonHashUnordered(*it));
    return mix(0x6a09e667u, sum);
  }
  if (j.is_array()) {
    // Starts from another seed than objects do, so that [] and {} differ, and mixes item by item,
    // so order counts.
    size_t h = 0xbb67ae85u;
    for (const auto& e : j) h = mix(h, jsonHashUnordered(e));
    return h;
  }
  return std::hash<Json>{}(j);
}

QString errorText(const std::exception& e) {
  if (auto* app = dynamic_cast<const AppException*>(&e)) return app->message();
  return QString::fromUtf8(e.what());
}

// Call it from a catch handler: it rethrows the current exception to learn its type, and with none
// in flight the bare throw ends the process.
QString currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Shortest text that reads back to the same real; ".0" when it has no point, exponent
// form from 1e21 and below 1e-6.
QString realText(double v) {
  if (std::isnan(v)) return QStringLiteral("NaN");
  if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (v == 0) return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back to the same value. 1234.5
  // comes out as 1.2345e+03, which the lines below split into the digits 12345 and the exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  auto epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  std::string out;
  double a = std::fabs(v);
  // Exponent form drops the padding to_chars adds: 1.5e-07 becomes 1.5e-7.
  if (a >= 1e21 || a < 1e-6) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exp >= 0 ? "e+" : "e-";
    out += std::to_string(std::abs(exp));
  } else if (exp >= 0) {
    if (int(digits.size()) <= exp + 1) {
      // All digits lie before the point, so zeros fill up to it: 1500 has the digits 15 and
      // exponent 3, takes two zeros and gives 1500.0.
      out = digits + std::string(size_t(exp + 1 - int(digits.size())), '0') + ".0";
    } else {
      out = digits.substr(0, size_t(exp + 1)) + "." + digits.substr(size_t(exp + 1));
    }
  } else {
    // 0.0025 has the digits 25 and exponent -3, so two zeros follow the point.
    out = "0." + std::string(size_t(-exp - 1), '0') + digits;
  }
  return QString::fromStdString((neg ? "-" : "") + out);
}

// Text for display, not for reading back: strings and keys get no quotes or escapes, so
// {"a":["x",1.0]} becomes {a: [x, 1.0]}.
QString plainJsonText(const Json& j) {
  if (j.is_string()) return toQ(j.get_ref<const std::string&>());
  if (j.is_number_float()) return realText(j.get<double>());
  if (j.is_array()) {
    QStringList items;
    for (const auto& e : j) items << plainJsonText(e);
    return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
  }
  if (j.is_object()) {
    QStringList items;
    for (const auto& [k, v] : j.items()) items << toQ(k) + QStringLiteral(": ") + plainJsonText(v);
    return QStringLiteral("{") + items.join(QStringLiteral(", ")) + QStringLiteral("}");
  }
  return jsonText(j);
}

QString dateTimeText(const QDateTime& v) {
  const bool utc = v.timeSpec() == Qt::UTC;
  QString out = v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  // A time in any other zone is shown by its own clock, with no offset to tell it.
  return utc ? out + QLatin1Char('Z') : out;
}

QString durationText(Duration v) {
  int64_t us = v.count();
  bool neg = us < 0;
  // Negating the lowest int64 would overflow, so one is added before the negation and again after
  // it, in unsigned: -5 gives 4, then 5.
  uint64_t a = neg ? uint64_t(-(us + 1)) + 1 : uint64_t(us);
  // Hours are not cut at a day: 25 hours print as 25:00:00.000000.
  uint64_t hours = a / 3600000000ULL;
  uint64_t minutes = (a / 60000000ULL) % 60;
  uint64_t seconds = (a / 1000000ULL) % 60;
  uint64_t micros = a % 1000000ULL;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%llu:%02llu:%02llu.%06llu", neg ? "-" : "", (unsigned long long)hours,
                (unsigned long long)minutes, (unsigned long long)seconds, (unsigned long long)micros);
  return QString::fromLatin1(buf);
}

QString jsonKind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a truth value");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::array: return QStringLiteral("a list");
    case Json::value_t::object: return QStringLiteral("a map");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("an integer");
    case Json::value_t::number_float: return QStringLiteral("a real");
    default: return QStringLiteral("binary data");
  }
}

// Does not return; jsonToInt64 relies on that, as its last branch has no return of its own.
void throwJsonKind(const char* expected, const Json& j) {
  throw FormatError(QStringLiteral("Expected %1, found %2").arg(QLatin1String(expected), jsonKind(j)));
}

int64_t jsonToInt64(const Json& j) {
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_number_unsigned()) return int64_t(j.get<uint64_t>());
  if (j.is_number_float()) {
    double d = j.get<double>();
    // Whole reals pass and others throw: 3.0 gives 3, 3.5 is an error. The bound lies just under
    // the int64 range, so the cast is defined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return int64_t(d);
    throwJsonKind("an integer", j);
  }
  throwJsonKind("an integer", j);
}

// Integers are accepted too, but beyond 2^53 they may be rounded.
double jsonToReal(const Json& j) {
  if (!j.is_number()) throwJsonKind("a number", j);
  return j.get<double>();
}

int64_t jsonToInt64Lenient(const Json& j, int64_t fallback) {
  if (j.is_number_integer() || j.is_number_unsigned()) return jsonToInt64(j);
  if (j.is_number_float()) {
    double d = j.get<double>();
    return std::isfinite(d) ? int64_t(std::trunc(d)) : fallback;
  }
  if (j.is_string()) {
    QString s = toQ(j.get_ref<const std::string&>()).trimmed();
    bool ok = false;
    // Tried as an integer first, because a double would round long numbers such as
    // 9007199254740993. Text like "2.9" fails here and is read as a real below, then cut to 2.
    qlonglong v = s.toLongLong(&ok);
    if (ok) return v;
    double d = s.toDouble(&ok);
    if (ok && std::isfinite(d)) return int64_t(std::trunc(d));
    return fallback;
  }
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  return fallback;
}

// Unlike jsonToInt64Lenient, a truth value gives the fallback here, not 1 or 0.
double jsonToRealLenient(const Json& j, double fallback) {
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    bool ok = false;
    double d = toQ(j.get_ref<const std::string&>()).trimmed().toDouble(&ok);
    return ok ? d : fallback;
  }
  return fallback;
}

// Any non-zero number is true, but of texts just true, false, 1 and 0 count, in any case and with
// outer spaces; the text "2" gives the fallback.
bool jsonToBoolLenient(const Json& j, bool fallback) {
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number()) return j.get<double>() != 0;
  if (j.is_string()) {
    QString s = toQ(j.get_ref<const std::string&>()).trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
  }
  return fallback;
}

// Null, lists and maps give the fallback; a whole real keeps its point, so 1.0 reads "1.0".
QString jsonToTextLenient(const Json& j, const QString& fallback) {
  if (j.is_string()) return toQ(j.get_ref<const std::string&>());
  if (j.is_number_integer() || j.is_number_unsigned() || j.is_boolean()) return toQ(j.dump());
  if (j.is_number_float()) return realText(j.get<double>());
  return fallback;
}

QDateTime JsonCodec<QDateTime>::read(const Json& j) {
  QString s = JsonCodec<QString>::read(j);
  QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!dt.isValid()) throw FormatError(QStringLiteral("Invalid date-time: ") + s);
  return dt;
}
Json JsonCodec<QDateTime>::write(const QDateTime& v) {
  if (!v.isValid()) return nullptr;
  // Qt writes a local time without an offset, so it reads back as local time wherever it is read.
  return v.toString(Qt::ISODateWithMs).toStdString();
}

// --- logger -------------------------------------------------------------------------

QString CommonPrint::filterUrls(const QString& text) {
  if (!text.contains(QLatin1String("http"))) return text;
  // Any white space a script engine knows ends an address, a no-break or full-width one too.
  static const QRegularExpression url(withEcmaScriptSpaces(u"https?://[^\\s<>\"\\)]+"),
                                      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  // The character that ended the match, such as a closing bracket or quote, stays in the text.
  out.replace(url, QStringLiteral("****"));
  return out;
}

std::optional<ConsolePrint::TimePoint> ConsolePrint::print(QString line, TimePoint now) {
  // Queued even when it can go out at once, so that it cannot overtake lines already waiting.
  queue_.push_back(std::move(line));
  if (!dueAt_) drain(now);
  return dueAt_;
}

std::optional<ConsolePrint::TimePoint> ConsolePrint::pump(TimePoint now) {
  // A call before the pause is over changes nothing, so waking early does no harm. dueAt_ is
  // cleared first because drain sets it again just when lines remain.
  if (dueAt_ && now >= *dueAt_) {
    dueAt_.reset();
    drain(now);
  }
  return dueAt_;
}

void ConsolePrint::drain(TimePoint now) {
  // idleSince_ is when the queue first ran dry since the last such reset; later prints do not move
  // it.
  if (idleSince_ && now - *idleSince_ > kPause) {
    idleSince_.reset();
    printed_ = 0;
  }
  // The budget is checked before a line, not against its length, so a line goes out whole: at
  // 12287 characters a line of 500 is still written.
  while (printed_ < kCapacity && !queue_.empty()) {
    const QString line = std::move(queue_.front());
    queue_.pop_front();
    printed_ += line.size();
    write_(line);
  }
  if (!queue_.empty()) {
    // The budget is renewed now, for the drain that follows the pause.
    dueAt_ = now + kPause;
    printed_ = 0;
  } else if (!idleSince_) {
    idleSince_ = now;
  }
}

void ConsolePrint::flush() {
  while (!queue_.empty()) {
    const QString line = std::move(queue_.front());
    queue_.pop_front();
    write_(line);
  }
  // Ends the pause as well, so the next print writes at once if budget is left.
  dueAt_.reset();
}

namespace {

// The process's console: lines that must wait are written by a thread of its own. Never
// destroyed, so that a line logged while the process ends finds it still there.
class Console {
 public:
  static Console& instance() {
    static Console* console = [] {
      auto* made = new Console;
      // Registered once, with the creation of the console, so a normal exit writes what still
      // waits.
      std::atexit([] { flushConsole(); });
      return made;
    }();
    return *console;
  }
  void flush() {
    std::unique_lock lock(mutex_);
    print_.flush();
  }
  void print(const QString& line) {
    std::unique_lock lock(mutex_);
    // A due time means lines are waiting. The thread is started on the first such case, so a
    // process that stays within the budget has none.
    if (print_.print(line, std::chrono::steady_clock::now())) {
      if (!thread_) thread_.emplace([this] { run(); });
      wake_.notify_one();
    }
  }

 private:
  // Called with mutex_ held, so lines from different threads do not mix.
  static void write(const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); }
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto due = print_.pump(std::chrono::steady_clock::now());
      // Waiting releases the mutex, so other threads can go on printing. Any wake, timed or not,
      // leads back to pump, which checks the clock itself.
      if (due) wake_.wait_until(lock, *due);
      else wake_.wait(lock);
    }
  }
  // Guards print_ and thread_.
  std::mutex mutex_;
  std::condition_variable wake_;
  ConsolePrint print_{&Console::write};
  std::optional<std::jthread> thread_;
};

}  // namespace

void flushConsole() { Console::instance().flush(); }

void CommonPrint::log(const QString& text, LogLevel level) {
  // Addresses go before the redactor runs, and all three outputs get the same resulting line. The
  // level limits the console alone; the sink and the feed get each line with its level.
  QString body = filterUrls(text);
  if (redactor_) body = redactor_(body);
  const QString line = QStringLiteral("[APP] ") + body;
  if (int(level) >= int(consoleLevel_)) Console::instance().print(line);
  if (sink_) sink_(level, line);
  if (feed_) feed_(level, line);
}

// An empty function switches the output off. No lock guards these settings, so make them before
// other threads log.
void CommonPrint::setSink(Sink sink) { sink_ = std::move(sink); }
void CommonPrint::setFeed(Sink feed) { feed_ = std::move(feed); }
void CommonPrint::setRedactor(std::function<QString(const QString&)> redactor) { redactor_ = std::move(redactor); }
void CommonPrint::setConsoleLevel(LogLevel level) { consoleLevel_ = level; }

CommonPrint& commonPrint() {
  static CommonPrint instance;
  return instance;
}

}  // namespace ks
