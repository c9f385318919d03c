#include "cidr.h"
#include "platform/base/ip_address.h"
#include "platform/base/background.h"
#include <algorithm>
#include <vector>

namespace ks {

namespace {
using U128 = unsigned __int128;

struct Range {
  U128 lo, hi;  // inclusive
};

struct Parsed {
  bool v6;
  Range r;
};

std::optional<Parsed> parseCidr(const QString& text) {
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0) return std::nullopt;
  const QStringView addr = QStringView(text).left(slash);
  const QStringView len = QStringView(text).mid(slash + 1);
  bool ok = false;
  if (len.isEmpty()) return std::nullopt;
  for (QChar c : len)
    if (!c.isDigit()) return std::nullopt;
  const int prefix = len.toInt(&ok);
  if (!ok) return std::nullopt;
  if (auto v4 = parseIpv4(addr)) {
    if (prefix > 32) return std::nullopt;
    U128 v = (U128((*v4)[0]) << 24) | (U128((*v4)[1]) << 16) | (U128((*v4)[2]) << 8) | U128((*v4)[3]);
    const int host = 32 - prefix;
    const U128 mask = host == 0 ? 0 : ((U128(1) << host) - 1);
    return Parsed{false, {v & ~mask, (v & ~mask) | mask}};
  }
  if (auto v6 = parseIpv6(addr)) {
    if (prefix > 128) return std::nullopt;
    U128 v = 0;
    for (uint8_t b : *v6) v = (v << 8) | b;
    const int host = 128 - prefix;
    const U128 mask = host == 0 ? 0 : host == 128 ? ~U128(0) : ((U128(1) << host) - 1);
    return Parsed{true, {v & ~mask, (v & ~mask) | mask}};
  }
  return std::nullopt;
}

std::vector<Range> merged(std::vector<Range> rs) {
  std::sort(rs.begin(), rs.end(), [](const Range& a, const Range& b) { return a.lo < b.lo; });
  std::vector<Range> out;
  for (const auto& r : rs) {
    if (!out.empty() && (r.lo <= out.back().hi || r.lo == out.back().hi + 1)) {
      out.back().hi = std::max(out.back().hi, r.hi);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

std::vector<Range> subtract(const std::vector<Range>& base, const std::vector<Range>& cut) {
  std::vector<Range> out;
  for (Range r : base) {
    bool alive = true;
    for (const auto& c : cut) {
      if (!alive) break;
      if (c.hi < r.lo || c.lo > r.hi) continue;
      if (c.lo > r.lo) out.push_back({r.lo, c.lo - 1});
      if (c.hi >= r.hi) alive = false;
      else r.lo = c.hi + 1;
    }
    if (alive) out.push_back(r);
  }
  return out;
}

QString format(U128 v, int prefix, bool v6) {
  if (!v6) {
    std::array<uint8_t, 4> a{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return formatIpv4(a) + QLatin1Char('/') + QString::number(prefix);
  }
  std::array<uint8_t, 16> a{};
  for (int i = 15; i >= 0; --i) {
    a[size_t(i)] = uint8_t(v & 0xff);
    v >>= 8;
  }
  return formatIpv6(a) + QLatin1Char('/') + QString::number(prefix);
}

void blocks(const Range& r, int bits, bool v6, QStringList& out) {
  U128 lo = r.lo;
  const U128 hi = r.hi;
  while (true) {
    // Largest aligned block starting at lo that stays within hi.
    int size = 0;  // log2 of block size
    while (size < bits) {
      const U128 blockMask = (size + 1 == 128) ? ~U128(0) : (U128(1) << (size + 1)) - 1;
      if ((lo & blockMask) != 0) break;
      const U128 end = lo + blockMask;
      if (end > hi || end < lo) break;
      ++size;
    }
    out << format(lo, bits - size, v6);
    const U128 last = size == 128 ? ~U128(0) : lo + ((U128(1) << size) - 1);
    if (last >= hi) break;
    lo = last + 1;
  }
}
}  // namespace

QStringList subtractCidrs(const QStringList& routes, const QStringList& excludes) {
  std::vector<Range> r4, r6, x4, x6;
  for (const auto& t : routes)
    if (auto p = parseCidr(t)) (p->v6 ? r6 : r4).push_back(p->r);
  for (const auto& t : excludes)
    if (auto p = parseCidr(t)) (p->v6 ? x6 : x4).push_back(p->r);
  if (r4.empty()) r4.push_back({0, (U128(1) << 32) - 1});
  if (r6.empty()) r6.push_back({0, ~U128(0)});
  QStringList out;
  for (const auto& r : subtract(merged(r4), merged(x4))) blocks(r, 32, false, out);
  for (const auto& r : subtract(merged(r6), merged(x6))) blocks(r, 128, true, out);
  return out;
}

QFuture<QStringList> subtractCidrsTask(QStringList routes, QStringList excludes) {
  return runInBackground([r = std::move(routes), x = std::move(excludes)] { return subtractCidrs(r, x); });
}

}  // namespace ks
