/*
 * Makes the identifiers and sort keys of stored items. Numeric ids pack a millisecond stamp and a
 * per-millisecond counter, both kept under one mutex, so a generator's ids keep rising across
 * threads. Text names join the current microsecond with random letters. An order key is an integer
 * part, whose first letter fixes its length, plus an optional fraction, and keys compare as plain
 * strings. generateKeyBetween() validates its bounds, tries a whole integer step first and
 * lengthens the fraction only when no integer fits.
 */
#include "ids.h"
#include "platform/base/errors.h"
#include <QDateTime>
#include <QRandomGenerator>
#include <chrono>

namespace ks {

namespace {
int64_t systemMillis() {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  // Rounds down for times before 1970 as well: -1 us gives -1 ms and -1001 us gives -2, where
  // plain division would give 0 and -1.
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}
}  // namespace

// Calling an empty std::function throws, so the system clock takes its place.
Snowflake::Snowflake(Clock clock) : clock_(clock ? std::move(clock) : Clock(&systemMillis)) {}

int64_t Snowflake::id() {
  std::lock_guard lock(mutex_);
  int64_t now = clock_();
  // Ids already handed out carry later stamps: going on could repeat one of them.
  if (now < lastTimestamp_)
    throw ArgumentError(QStringLiteral("Clock moved backwards. Refusing to generate id for %1 milliseconds")
                            .arg(lastTimestamp_ - now));
  if (now == lastTimestamp_) {
    // Twelve bits: 4095 + 1 masks to 0, so at most 4096 ids share a millisecond. The wait below
    // keeps the mutex, so other callers wait as well.
    sequence_ = (sequence_ + 1) & 0xFFF;
    // The millisecond is full: wait for the next one.
    if (sequence_ == 0)
      while (now <= lastTimestamp_) now = clock_();
  } else {
    sequence_ = 0;
  }
  lastTimestamp_ = now;
  // Bit 12 is set in every id, just above the 12 sequence bits; the time starts at bit 22. One
  // millisecond after kEpochMs with sequence 0 this is 4194304 + 4096 = 4198400.
  return ((now - kEpochMs) << 22) | 0x1000 | sequence_;
}

Snowflake& snowflake() {
  static Snowflake instance;
  return instance;
}

QString uniqueId() {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  QString out = QString::number(us);
  auto* rng = QRandomGenerator::global();
  for (int i = 0; i < 8; ++i) out += QLatin1Char(char('a' + rng->bounded(26)));
  return out;
}

namespace Indexing {
namespace {
// The digits stand in character-code order, so comparing two keys as strings also compares their
// digit values.
const QString kDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
const QString kSmallestInteger = QStringLiteral("A00000000000000000000000000");

int digitValue(QChar c) { return int(kDigits.indexOf(c)); }

[[noreturn]] void fail(const QString& msg) { throw ArgumentError(msg); }

// The length counts the head itself: 'a' gives 2 and 'z' 27, while 'Z' gives 2 and 'A' 27. Longer
// integers thus lie further from the middle on both sides.
int integerLength(QChar head) {
  const char16_t c = head.unicode();
  if (c >= 'a' && c <= 'z') return c - 95;
  if (c >= 'A' && c <= 'Z') return 92 - c;
  fail(QStringLiteral("Invalid order key head: ") + head);
}

QString integerPart(const QString& key) {
  if (key.isEmpty()) fail(QStringLiteral("Invalid order key: ") + key);
  const int len = integerLength(key[0]);
  if (len > key.size()) fail(QStringLiteral("Invalid order key: ") + key);
  return key.left(len);
}

// The bare smallest integer is refused because no key could go before it. A fraction ending in 0
// is refused because nothing sorts between "a1" and "a10".
void validateOrderKey(const QString& key) {
  if (key == kSmallestInteger) fail(QStringLiteral("Invalid order key: ") + key);
  const QString i = integerPart(key);
  const QString f = key.mid(i.size());
  if (!f.isEmpty() && f.endsWith(QLatin1Char('0'))) fail(QStringLiteral("Invalid order key: ") + key);
}

void validateInteger(const QString& i) {
  if (i.isEmpty() || i.size() != integerLength(i[0])) fail(QStringLiteral("Invalid integer part of order key: ") + i);
}

// Adds one with carry: "a9" becomes "aA". A carry out of the last digit moves the head on and
// changes the length: "az" becomes "b00", "Yzz" becomes "Z0" and "Zz" becomes "a0". None after the
// largest integer.
std::optional<QString> incrementInteger(const QString& x) {
  validateInteger(x);
  QChar head = x[0];
  QString digs = x.mid(1);
  bool carry = true;
  for (qsizetype i = digs.size() - 1; carry && i >= 0; --i) {
    int d = digitValue(digs[i]) + 1;
    if (d == 62) {
      digs[i] = QLatin1Char('0');
    } else {
      digs[i] = kDigits[d];
      carry = false;
    }
  }
  if (!carry) return QString(head) + digs;
  if (head == QLatin1Char('Z')) return QStringLiteral("a0");
  if (head == QLatin1Char('z')) return std::nullopt;
  QChar h(char16_t(head.unicode() + 1));
  if (h > QLatin1Char('a')) digs += QLatin1Char('0');
  else digs.chop(1);
  return QString(h) + digs;
}

// The mirror of incrementInteger(): "b00" becomes "az", "a0" becomes "Zz" and "Z0" becomes "Yzz".
// None before the smallest integer.
std::optional<QString> decrementInteger(const QString& x) {
  validateInteger(x);
  QChar head = x[0];
  QString digs = x.mid(1);
  bool borrow = true;
  for (qsizetype i = digs.size() - 1; borrow && i >= 0; --i) {
    int d = digitValue(digs[i]) - 1;
    if (d == -1) {
      digs[i] = QLatin1Char('z');
    } else {
      digs[i] = kDigits[d];
      borrow = false;
    }
  }
  if (!borrow) return QString(head) + digs;
  if (head == QLatin1Char('a')) return QStringLiteral("Zz");
  if (head == QLatin1Char('A')) return std::nullopt;
  QChar h(char16_t(head.unicode() - 1));
  if (h < QLatin1Char('Z')) digs += QLatin1Char('z');
  else digs.chop(1);
  return QString(h) + digs;
}

// Works on fractions only; an absent b means no upper limit. An empty a with no b gives "V", digit
// 31 of 62.
QString midpoint(const QString& a, const std::optional<QString>& b) {
  if (b && a >= *b) fail(QStringLiteral("Second order key must be greater than the first: ") + a + QStringLiteral(", ") + *b);
  if (a.endsWith(QLatin1Char('0')) || (b && b->endsWith(QLatin1Char('0'))))
    fail(QStringLiteral("Trailing zeros are not allowed: ") + a + QStringLiteral(", ") + b.value_or(QStringLiteral("null")));
  if (b) {
    qsizetype n = 0;
    while (n < b->size() && (n < a.size() ? a[n] : QLatin1Char('0')) == (*b)[n]) ++n;
    // A shared prefix is kept and the rest solved alone, with a read as if padded by zeros: "1"
    // and "1V" give "1" plus the midpoint of "" and "V", so "1G".
    if (n > 0) return b->left(n) + midpoint(a.mid(n), b->mid(n));
  }
  const int da = a.isEmpty() ? 0 : digitValue(a[0]);
  const int db = b ? digitValue((*b)[0]) : 62;
  if (db - da > 1) return QString(kDigits[(da + db + 1) / 2]);
  // Adjacent first digits leave no digit between them. With "1" and "25" the shorter "2" already
  // fits; with "1" and "2" the line below extends a to "1V".
  if (b && b->size() > 1) return b->left(1);
  return QString(kDigits[da]) + midpoint(a.mid(1), std::nullopt);
}
}  // namespace

std::optional<QString> generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b) {
  if (a) validateOrderKey(*a);
  if (b) validateOrderKey(*b);
  if (a && b && *a >= *b)
    fail(QStringLiteral("Second order key must be greater than the first: ") + *a + QStringLiteral(", ") + *b);
  if (!a && !b) return QStringLiteral("a0");
  if (!a) {
    const QString ib = integerPart(*b);
    const QString fb = b->mid(ib.size());
    // The fraction is not empty here, since validateOrderKey() refused the bare smallest integer.
    if (ib == kSmallestInteger) return ib + midpoint(QString(), fb);
    // Dropping the fraction is enough to go lower: "a1V" gives "a1". Without a fraction the
    // integer itself steps down.
    if (ib < *b) return ib;
    return decrementInteger(ib);
  }
  const QString ia = integerPart(*a);
  const QString fa = a->mid(ia.size());
  if (!b) {
    if (auto i = incrementInteger(ia)) return i;
    return ia + midpoint(fa, std::nullopt);
  }
  const QString ib = integerPart(*b);
  const QString fb = b->mid(ib.size());
  if (ia == ib) return ia + midpoint(fa, fb);
  auto i = incrementInteger(ia);
  // "a1" and "a3" give "a2"; for "a1" and "a2" the next integer is not below b, so a's fraction
  // grows to "a1V".
  if (!i || *i < *b) return i;
  return ia + midpoint(fa, std::nullopt);
}

// Keys come back in ascending order; the list is shorter than n if a step finds no key.
QStringList generateNKeysBetween(const std::optional<QString>& a, const std::optional<QString>& b, int n) {
  QStringList out;
  if (n < 1) return out;
  if (n == 1) {
    if (auto k = generateKeyBetween(a, b)) out << *k;
    return out;
  }
  if (!b) {
    std::optional<QString> prev = generateKeyBetween(a, b);
    for (int i = 0; i < n && prev; ++i) {
      out << *prev;
      if (i + 1 < n) prev = generateKeyBetween(prev, b);
    }
    return out;
  }
  std::optional<QString> prev = generateKeyBetween(a, b);
  for (int i = 0; i < n && prev; ++i) {
    // With an upper bound, each new key lies between a and the previous one, so it goes in front:
    // two keys between "a1" and "a2" are made as "a1V", then "a1G".
    out.prepend(*prev);
    if (i + 1 < n) prev = generateKeyBetween(a, prev);
  }
  return out;
}
}  // namespace Indexing

}  // namespace ks
