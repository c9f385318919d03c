#include "cidr.h"
#include "platform/base/background.h"
#include "platform/base/ip_address.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

namespace ks {

namespace {

// 128 bits hold every value of both families; a block end plus one that overflows is handled
// where it can happen (the last block of IPv6).
using U128 = unsigned __int128;

struct Range {
  U128 start, end;  // inclusive
};

struct Parsed {
  int width;  // 32 or 128
  Range range;
};

U128 familyMax(int width) { return width == 128 ? ~U128(0) : (U128(1) << width) - 1; }

std::optional<Parsed> parseEntry(const QString& text) {
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0) return std::nullopt;
  const QString address = text.left(slash).trimmed();
  bool ok = false;
  const int prefix = text.mid(slash + 1).trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  int width = 0;
  U128 value = 0;
  if (auto v4 = parseIpv4(address)) {
    width = 32;
    for (uint8_t b : *v4) value = (value << 8) | b;
  } else if (auto v6 = parseIpv6(address)) {
    width = 128;
    for (uint8_t b : *v6) value = (value << 8) | b;
  } else {
    return std::nullopt;
  }
  if (prefix < 0 || prefix > width) return std::nullopt;
  const int host = width - prefix;
  const U128 mask = host == 0 ? 0 : host == 128 ? ~U128(0) : (U128(1) << host) - 1;
  return Parsed{width, {value & ~mask, (value & ~mask) | mask}};
}

struct RangeTable {
  std::vector<Range> v4, v6;
  std::vector<Range>& of(int width) { return width == 32 ? v4 : v6; }
};

RangeTable parseAll(const QStringList& texts) {
  RangeTable out;
  for (const QString& t : texts) {
    // An entry that is no address range is left out, without a word.
    if (auto p = parseEntry(t)) out.of(p->width).push_back(p->range);
  }
  return out;
}

// Sorted by start; overlapping and touching ranges joined.
std::vector<Range> merge(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::vector<Range> out;
  for (const Range& r : ranges) {
    // The end + 1 test is written as start - 1 <= end so that an end of the family's top cannot wrap.
    if (!out.empty() && (r.start <= out.back().end || r.start - 1 <= out.back().end)) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Both sorted and merged. One cursor into the exclusions moves forward across all ranges.
std::vector<Range> subtract(const std::vector<Range>& ranges, const std::vector<Range>& excludes) {
  std::vector<Range> out;
  size_t cursor = 0;
  for (const Range& r : ranges) {
    while (cursor < excludes.size() && excludes[cursor].end < r.start) ++cursor;
    U128 current = r.start;
    bool rest = true;  // false once the range is used up (also where end + 1 would wrap)
    for (size_t i = cursor; i < excludes.size(); ++i) {
      const Range& x = excludes[i];
      if (x.start > r.end) break;
      if (x.start > current) out.push_back({current, x.start - 1});
      if (x.end >= r.end) {
        rest = false;
        break;
      }
      current = x.end + 1;
    }
    if (rest && current <= r.end) out.push_back({current, r.end});
  }
  return out;
}

QString format(int width, U128 value) {
  if (width == 32) return formatIpv4({uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
  std::array<uint8_t, 16> bytes{};
  for (int i = 15; i >= 0; --i) {
    bytes[size_t(i)] = uint8_t(value & 0xff);
    value >>= 8;
  }
  return formatIpv6(bytes);
}

int trailingZeros(U128 v, int width) {
  if (v == 0) return width;
  const uint64_t low = uint64_t(v);
  return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(uint64_t(v >> 64));
}

int floorLog2(U128 v) {  // v > 0
  const uint64_t high = uint64_t(v >> 64);
  return high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(uint64_t(v));
}

// The shortest exact cover of the range, largest aligned block first, ascending.
void toCidrs(int width, const Range& r, QStringList& out) {
  U128 current = r.start;
  for (;;) {
    // end - current + 1 overflows only for the whole IPv6 space, which is one block.
    const U128 span = r.end - current;
    const int fit = span == ~U128(0) ? 128 : floorLog2(span + 1);
    const int size = std::min(trailingZeros(current, width), fit);
    out << format(width, current) + QLatin1Char('/') + QString::number(width - size);
    const U128 last = size == 128 ? ~U128(0) : current + ((U128(1) << size) - 1);
    if (last >= r.end) break;
    current = last + 1;
  }
}

}  // namespace

QStringList subtractCidrs(const QStringList& routes, const QStringList& excludes) {
  RangeTable include = parseAll(routes);
  RangeTable exclude = parseAll(excludes);
  QStringList out;
  for (int width : {32, 128}) {
    std::vector<Range> in = include.of(width);
    if (in.empty()) in.push_back({0, familyMax(width)});
    for (const Range& r : subtract(merge(std::move(in)), merge(exclude.of(width)))) toCidrs(width, r, out);
  }
  return out;
}

QFuture<QStringList> subtractCidrsTask(QStringList routes, QStringList excludes) {
  return runInBackground([r = std::move(routes), x = std::move(excludes)] { return subtractCidrs(r, x); });
}

}  // namespace ks
