// Reading a large module of mixed sections, and the protobuf text view of a 1 MB message.
#include "verdane/common/modules/mitm_body.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/common/modules/mitm_protobuf.h"
#include <benchmark/benchmark.h>

using namespace ks;

namespace {

// About 5,000 lines: a header, then rounds of rules, rewrites, scripts, map-local, host and
// MITM lines, with a Loon conditional line and a few lines that are skipped.
QString mixedModule(int lines) {
  // Each round adds 103 lines to these three. For 5000 lines that makes 49 rounds and 5050 lines,
  // so the resize at the end drops the last 50 and the text stops inside a [Rule] section.
  QStringList out{"#!name=Bench", "#!desc=Mixed sections", "#!arguments=region:us"};
  int i = 0;
  while (out.size() < lines) {
    out << "[Rule]";
    // i runs on across rounds and grows by 20 in each, while the later loops add at most 9 to it.
    // The first round's rewrites therefore use 20 to 29 and the second's 40 to 49, with no host
    // repeated between rounds.
    for (int k = 0; k < 20; ++k, ++i) {
      out << QStringLiteral("DOMAIN-SUFFIX,host%1.example.com,Proxy").arg(i);
      // The modulo keeps the second octet at 249 or less, however far i has run.
      out << QStringLiteral("IP-CIDR,10.%1.%2.0/24,DIRECT,no-resolve").arg(i % 250).arg(k);
      out << QStringLiteral("AND,((DOMAIN,a%1.com),(DST-PORT,443)),REJECT").arg(i);
    }
    out << QStringLiteral("RULE-SET,https://rules.example.com/%1.list,Proxy").arg(i);
    out << "[URL Rewrite]";
    for (int k = 0; k < 10; ++k) out << QStringLiteral("^https?://r%1\\.example\\.com/(.*) https://s.example.com/$1 302").arg(i + k);
    out << "[Rewrite]";
    for (int k = 0; k < 10; ++k) out << QStringLiteral("^https?://ad%1\\.example\\.com/ reject-img").arg(i + k);
    out << QStringLiteral("request if ${url} ~= /^https:\\/\\/q%1\\.example\\.com\\/(\\d+)/ as m then url.replace(\"https://r.example.com/${m.1}\")").arg(i);
    out << "[Script]";
    for (int k = 0; k < 5; ++k)
      out << QStringLiteral("s%1 = type=http-response,pattern=^https?://api%1\\.example\\.com/,requires-body=1,script-path=https://scripts.example.com/a.js").arg(i + k);
    out << "[Map Local]";
    for (int k = 0; k < 5; ++k) out << QStringLiteral("^https?://m%1\\.example\\.com/ data-type=text data=\"ok\" status-code=200").arg(i + k);
    out << "[Host]" << QStringLiteral("h%1.example.com = 192.0.2.%2").arg(i).arg(i % 250);
    // arg() replaces only a percent sign followed by a digit, so %APPEND% stays as written while
    // both %1 markers take the same number.
    out << "[MITM]" << QStringLiteral("hostname = %APPEND% api%1.example.com, *.cdn%1.example.com").arg(i);
    out << "[Proxy]" << "Skipped = http, 127.0.0.1, 8080";
  }
  out.resize(lines);
  return out.join('\n');
}

// Text, resources and environment are built before the loop, leaving only the parse in the timing.
// An item is one input line, so the item rate reads as lines per second.
void BM_ReadMixedModule(benchmark::State& state) {
  const QString text = mixedModule(5000);
  OrderedMap<QString, QString> resources;
  // Every generated script line names this one URL, so a single entry covers them all.
  resources.insert("https://scripts.example.com/a.js", "a.js");
  const auto env = MitmRequirementEnvironment::withLocale("en_US");
  qsizetype rules = 0;
  for (auto _ : state) {
    auto c = parseMitmModule(text, {}, resources, env);
    rules = c.rules.size();
    benchmark::DoNotOptimize(c);
  }
  state.counters["rules"] = double(rules);
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ReadMixedModule)->Unit(benchmark::kMillisecond);

// Base-128 encoding, low seven bits first, with the high bit set on each byte that has a
// successor: 300 becomes AC 02. The do-while makes zero yield one byte instead of none.
QByteArray varint(quint64 v) {
  QByteArray out;
  do {
    uchar b = v & 0x7f;
    v >>= 7;
    if (v) b |= 0x80;
    out.append(char(b));
  } while (v);
  return out;
}

// The key packs the number above three bits of wire type. Only wire type 2 gets a length prefix,
// so field(2, 2, "deep") gives 12 04 and the four letters; for other types the caller must pass a
// payload already encoded to the right width.
QByteArray field(int number, int wire, const QByteArray& payload) {
  QByteArray out = varint(quint64(number) << 3 | quint64(wire));
  if (wire == 2) out += varint(quint64(payload.size()));
  return out + payload;
}

// A 1 MB message of repeated records: numbers, texts, nested messages and raw bytes.
QByteArray oneMegabyteMessage() {
  QByteArray msg;
  int i = 0;
  // Whole records are appended until the size reaches 1 MiB, so the message ends slightly above it
  // and never in the middle of a record.
  while (msg.size() < 1024 * 1024) {
    QByteArray inner = field(1, 0, varint(quint64(i) * 7919)) + field(2, 2, QStringLiteral("item %1 name").arg(i).toUtf8()) +
                       field(3, 1, QByteArray(8, char(i))) + field(4, 2, field(1, 0, varint(42)) + field(2, 2, "deep"));
    QByteArray blob(48, '\0');
    // With i = 1 and k = 2 this is 31 + 34 = 65, or 0x41. As 17 is odd, the 48 bytes of one blob
    // all differ.
    for (int k = 0; k < blob.size(); ++k) blob[k] = char((i * 31 + k * 17) & 0xff);
    inner += field(5, 2, blob);
    msg += field(1, 2, inner);
    ++i;
  }
  return msg;
}

void BM_ProtobufTextView(benchmark::State& state) {
  const QByteArray msg = oneMegabyteMessage();
  const MitmBodyRead input{MitmBody{QString::fromLatin1(msg.toBase64()), false, {}}, "application/x-protobuf", "note"};
  qsizetype chars = 0;
  for (auto _ : state) {
    auto view = readMitmBody(input);
    chars = view.text.size();
    benchmark::DoNotOptimize(view);
  }
  state.counters["text_chars"] = double(chars);
  // Counted in raw message bytes, not in the longer base64 text passed in, which keeps the rate
  // comparable with BM_ProtobufTextOnly.
  state.SetBytesProcessed(state.iterations() * msg.size());
}
BENCHMARK(BM_ProtobufTextView)->Unit(benchmark::kMillisecond);

void BM_ProtobufTextOnly(benchmark::State& state) {
  const QByteArray msg = oneMegabyteMessage();
  for (auto _ : state) benchmark::DoNotOptimize(mitmProtobufText(msg));
  state.SetBytesProcessed(state.iterations() * msg.size());
}
BENCHMARK(BM_ProtobufTextOnly)->Unit(benchmark::kMillisecond);

}  // namespace
