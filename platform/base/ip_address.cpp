/*
 * Turns IPv4 and IPv6 text into bytes in network order and back, and answers yes or no for address
 * and prefix text. The parsers report bad input as an empty optional, and the IPv6 parser hands a
 * trailing dotted quad to the IPv4 one. The yes/no checks are built on the parsers and add rules
 * of their own, such as refusing leading zeros in dotted quads. Nothing here keeps state between
 * calls.
 */
#include "ip_address.h"
#include <QStringList>
#include <vector>

namespace ks {

std::optional<std::array<uint8_t, 4>> parseIpv4(QStringView text) {
  std::array<uint8_t, 4> out{};
  int part = 0;
  int digits = 0;
  int value = 0;
  // Runs one step past the last character, so the end of the text closes the fourth number just as
  // a dot closes the others.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == QLatin1Char('.')) {
      // No digits means an empty part, as in "1..2.3" or "1.2.3."; the part check also keeps a
      // fifth number from being written past the array.
      if (digits == 0 || part > 3) return std::nullopt;
      out[size_t(part++)] = uint8_t(value);
      digits = 0;
      value = 0;
      continue;
    }
    const char16_t c = text[i].unicode();
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked at each digit, so value stays small however long the text is. Leading zeros pass up
    // to three digits: "010" reads as decimal 10.
    if (++digits > 3 || value > 255) return std::nullopt;
  }
  if (part != 4) return std::nullopt;
  return out;
}

std::optional<std::array<uint8_t, 16>> parseIpv6(QStringView text) {
  if (text.size() < 2) return std::nullopt;
  // Groups before "::" go to head and those after it to tail, because the gap's length is known
  // only once both are counted.
  std::vector<uint16_t> head, tail;
  bool sawGap = false;
  std::vector<uint16_t>* cur = &head;
  qsizetype i = 0;
  if (text.startsWith(QLatin1String("::"))) {
    sawGap = true;
    cur = &tail;
    i = 2;
    if (i == text.size()) return std::array<uint8_t, 16>{};
  } else if (text[0] == QLatin1Char(':')) {
    return std::nullopt;
  }
  std::optional<std::array<uint8_t, 4>> v4;
  while (i < text.size()) {
    qsizetype j = i;
    while (j < text.size() && text[j] != QLatin1Char(':')) ++j;
    QStringView piece = text.mid(i, j - i);
    if (piece.isEmpty()) return std::nullopt;
    // A dotted quad is accepted only as the last piece, where it stands for two groups.
    if (j == text.size() && piece.contains(QLatin1Char('.'))) {
      v4 = parseIpv4(piece);
      if (!v4) return std::nullopt;
      i = j;
      break;
    }
    if (piece.size() > 4) return std::nullopt;
    uint16_t v = 0;
    for (QChar ch : piece) {
      const char16_t c = ch.unicode();
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::nullopt;
      v = uint16_t(v * 16 + d);
    }
    cur->push_back(v);
    if (j == text.size()) { i = j; break; }
    // j is at ':'
    if (j + 1 < text.size() && text[j + 1] == QLatin1Char(':')) {
      if (sawGap) return std::nullopt;
      sawGap = true;
      cur = &tail;
      i = j + 2;
      if (i == text.size()) break;
    } else {
      if (j + 1 == text.size()) return std::nullopt;  // trailing single ':'
      i = j + 1;
    }
  }
  const size_t groups = head.size() + tail.size() + (v4 ? 2 : 0);
  // A "::" must stand for at least one group, so at most 7 may be written beside it. "1::2" has 2
  // groups and gets 6 zeros between them.
  if (sawGap ? groups > 7 : groups != 8) return std::nullopt;
  std::vector<uint16_t> all = head;
  if (sawGap) all.insert(all.end(), 8 - groups, 0);
  all.insert(all.end(), tail.begin(), tail.end());
  if (v4) {
    all.push_back(uint16_t(((*v4)[0] << 8) | (*v4)[1]));
    all.push_back(uint16_t(((*v4)[2] << 8) | (*v4)[3]));
  }
  std::array<uint8_t, 16> out{};
  for (size_t g = 0; g < 8; ++g) {
    out[2 * g] = uint8_t(all[g] >> 8);
    out[2 * g + 1] = uint8_t(all[g] & 0xff);
  }
  return out;
}

QString formatIpv4(const std::array<uint8_t, 4>& a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

QString formatIpv6(const std::array<uint8_t, 16>& a) {
  uint16_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = uint16_t((a[size_t(2 * i)] << 8) | a[size_t(2 * i + 1)]);
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) { ++i; continue; }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    // The strict comparison keeps the first of equally long runs.
    if (j - i > bestLen) { bestLen = j - i; bestStart = i; }
    i = j;
  }
  // A lone zero group is written as "0", not shortened.
  if (bestLen < 2) bestStart = -1;
  QString out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += QStringLiteral("::");
      // The loop's own increment takes the last step: a run of 5 from group 2 sets i to 6, and the
      // loop goes on at 7.
      i += bestLen - 1;
      continue;
    }
    // The "::" already ends in a colon, so the group after it gets no separator.
    if (!out.isEmpty() && !out.endsWith(QLatin1Char(':'))) out += QLatin1Char(':');
    out += QString::number(g[i], 16);
  }
  return out;
}

namespace {

// "0", or 1 to 3 digits not starting with 0.
bool plainDecimal(QStringView t) {
  if (t.isEmpty() || t.size() > 3) return false;
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return t.size() == 1 || t[0] != QLatin1Char('0');
}

}  // namespace

bool isIpv4Text(QStringView text) {
  if (!parseIpv4(text)) return false;
  for (QStringView part : text.split(QLatin1Char('.')))
    if (!plainDecimal(part)) return false;
  return true;
}

bool isIpv6Text(QStringView text) { return text.contains(QLatin1Char(':')) && parseIpv6(text).has_value(); }

bool isCidrText(QStringView text) {
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return false;
  const QStringView address = text.left(slash), prefix = text.mid(slash + 1);
  // Limits the prefix to three digits before conversion, so toInt cannot fail and signs or spaces
  // are refused.
  if (!plainDecimal(prefix)) return false;
  const int bits = prefix.toInt();
  if (address.contains(QLatin1Char(':'))) return isIpv6Text(address) && bits <= 128;
  return isIpv4Text(address) && bits <= 32;
}

}  // namespace ks
