// The block reader against libyaml: whatever it reads, it reads as libyaml does; what it does not
// know it leaves to libyaml; and the YAML configurations are written in is its to read.
#include "verdane/common/yaml/yaml_builder.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace ks;
using namespace ks::yaml_detail;

namespace {

std::optional<Json> blockRead(std::string_view text) {
  if (!plainLinesOnly(text)) return std::nullopt;
  Builder b(false);
  if (!readBlockYaml(text, b)) return std::nullopt;
  return b.take();
}

// What libyaml makes of the text, or none when it refuses it.
std::optional<Json> libyamlRead(std::string_view text) {
  try {
    return readWithLibyaml(text, false);
  } catch (const YamlSyntaxError&) {
    return std::nullopt;
  }
}

std::string show(std::string_view text) { return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace); }

// The block reader either leaves the text or reads exactly libyaml's value; true when it read it.
bool agrees(std::string_view text) {
  const std::optional<Json> block = blockRead(text);
  if (!block) return false;
  const std::optional<Json> lib = libyamlRead(text);
  EXPECT_TRUE(lib.has_value()) << "libyaml refuses what the block reader read: " << show(text);
  if (lib) {
    EXPECT_EQ(*block, *lib) << show(text);
  }
  return true;
}

std::vector<QString> sharedFiles(const char* folder, const QStringList& patterns) {
  std::vector<QString> out;
  QDirIterator it(QStringLiteral(KS_SHARED_DATA_DIR "/") + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out.push_back(it.next());
  return out;
}

std::string readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

}  // namespace

TEST(YamlBlockReader, ReadsTheCommonFormsAsLibyamlDoes) {
  const char* texts[] = {
      "a: 1\nb: two\n",
      "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\n",
      "proxies:\n  - name: \"HK 01 | premium \xE2\x9C\x88\"\n    type: ss\n    server: a.example.com\n    port: 443\n"
      "    cipher: aes-128-gcm\n    password: 'p@ss''w0rd'\n    udp: true\n    ws-opts:\n      path: /ws?ed=2048\n"
      "      headers:\n        Host: cdn.example.com\n    alpn:\n      - h2\n      - http/1.1\n",
      "proxies:\n- {name: a, type: ss, server: 1.2.3.4, port: 8388, cipher: aes-256-gcm, password: \"x y\"}\n"
      "- {name: 'b c', type: vmess, alpn: [h2, 'http/1.1'], ws-opts: {path: /p, headers: {Host: h.example}}}\n",
      "rules:\n  - DOMAIN-SUFFIX,example.com,Proxy\n  - IP-CIDR,10.0.0.0/8,DIRECT,no-resolve\n  - MATCH,Proxy\n",
      "# head\n\n---\na: 1 # trailing\n# between\n\nb:   spaced   \n",
      "k:\n- a\n- b\nnext: [1, 2.5, -3, 0x1F, 0o17, ~, null, true, False, .inf, -.inf]\n",
      "script: |\n  function main(config) {\n    return config;\n  }\nafter: 1\n",
      "a: |-\n  one\n\n  two\n\n\nb: |+\n  kept\n\n\nc: x\n",
      "list:\n  - |\n    text\n  - - nested\n    - more\n  -\n    deep: 1\n  - # comment\n    k: v\n  -\n",
      "\"quoted key\": \"esc \\\" \\\\ \\n \\t \\x41 \\u00e9 \\U0001F600 \\N \\_ \\0\"\n'single': ''\n",
      "url: http://a.example/b?c=d#e\nhash: a#b\nnum: 1_000\ndate: 2024-01-01\nver: 1.2.3\nsign: +5\n",
      "<<: {a: 1}\nb: 2\nmerged:\n  <<: {k: base, x: 1}\n  k: own\n",
      "empty: {}\nnone: []\nnothing:\ntilde: ~\n",
      "dup: 1\ndup: 2\n",
      "  indented: document\n  second: key\n",
      "- top\n- list\n",
      "just a scalar\n",
      "\"quoted top\"\n",
      "a: 'it''s: \"x\" #y'\n",
      "k: v\n\n\n",
      "---\n",
      "1: one\n2.5: two\nnull: three\ntrue: four\n",
      "base: &b {type: http, interval: 86400}\nuse:\n  <<: *b\n  url: x\nlist: [&i one, *i, two]\nagain: *b\n",
      "a: &blk\n  k: v\nb: *blk\nc: &l\n- x\nd: *l\ne:\n- &s s\n- *s\n",
      "listen: :53\nip: ::1/128\nq: ?x\nhijack: [any:53, tcp://8.8.8.8:53]\nopts: {u: http://x/y, 'k': v}\n",
  };
  for (const char* t : texts) EXPECT_TRUE(agrees(t)) << "left to libyaml: " << show(t);
}

TEST(YamlBlockReader, LeavesWhatItDoesNotKnowToLibyaml) {
  // Each of these either means something the block reader does not read (anchors, tags, folded
  // and multi-line scalars, keys written with "?", more documents, tabs, line breaks other than
  // the line feed) or is an error that libyaml words.
  const char* texts[] = {
      "a: *unknown\n", "a: &x [*x]\n", "a: !!str 12\n", "a: >\n  folded\n", "a: plain\n  continued\n", "a: \"multi\n  line\"\n",
      "? complex\n: key\n", "a: 1\n---\nb: 2\n", "a: 1\n...\n", "a:\tb\n", "a: b\r\nc: d\r\n", "a: x\xC2\x85y\n",
      "a: x\xE2\x80\xA8y\n", "a: b: c\n", "- a\nb: c\n", "a: [1, 2\n", "a: {b: 1,\n  c: 2}\n", "a: [1,, 2]\n",
      "a: [b: c]\n", "a: {b, c}\n", "a: |2\n   x\n", "a: |\n  x", "a: \"\\/\"\n", "a: \"\\ud800\"\n", "a: @x\n",
      "a: `x`\n", "%YAML 1.2\n---\na: 1\n", "\xEF\xBB\xBF" "a: 1\n", "a: - b\n", "a:\n  b: 1\n   c: 2\n",
      "a: [x:]\n", "k: [a]x\n", "&a k: v\n", "a: &x\n  - y\n  &z b: 1\n", "a: \"x\"y\n", "a: |\n\n    x\n  y\n", "|\nx\n",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(show(t));
    EXPECT_FALSE(blockRead(t).has_value());
    // The reader as a whole still gives libyaml's answer.
    const std::optional<Json> lib = libyamlRead(t);
    if (lib) EXPECT_EQ(loadPlainYaml(std::string_view(t)), *lib);
    else EXPECT_THROW(loadPlainYaml(std::string_view(t)), YamlSyntaxError);
  }
}

// Real configurations and Stash modules, and each of them damaged at random places many times
// over: wherever the block reader reads one, its value is libyaml's.
TEST(YamlBlockReader, AgreesWithLibyamlOnRealConfigurationsAndTheirDamagedCopies) {
  auto files = sharedFiles("configs", {"*.yaml", "*.yml"});
  for (const QString& f : sharedFiles("modules/stash", {"*.stoverride", "*.yaml"})) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no shared configurations";
  std::mt19937 rng(20261229);
  const std::string noise[] = {" ", ":", ": ", "-", "- ", "#", " #", "'", "\"", "\\", "[", "]", "{", "}", ",", "|",
                               "|-", "\n", "\n  ", "  ", "&a ", "*a", "!", "?", "\xC3\xA9", "---", "..."};
  int read = 0, damagedRead = 0;
  for (const QString& path : files) {
    const std::string text = readAll(path);
    ASSERT_FALSE(text.empty()) << path.toStdString();
    read += agrees(text) ? 1 : 0;
    for (int round = 0; round < 150; ++round) {
      std::string copy = text;
      const int edits = 1 + int(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        const size_t at = rng() % (copy.size() + 1);
        switch (rng() % 3) {
          case 0: copy.insert(at, noise[rng() % std::size(noise)]); break;
          case 1: if (at < copy.size()) copy.erase(at, 1 + rng() % 3); break;
          default: if (at < copy.size()) copy[at] = noise[rng() % std::size(noise)][0]; break;
        }
      }
      damagedRead += agrees(copy) ? 1 : 0;
    }
  }
  // The block reader is worth having only if it reads what people write.
  EXPECT_GE(read, int(files.size()) / 2) << "of " << files.size();
  EXPECT_GT(damagedRead, 0);
}

// Text the app's own writer wrote (every key and text form it quotes or blocks) reads the same.
TEST(YamlBlockReader, ReadsWhatTheWriterWritesAsLibyamlDoes) {
  const std::vector<std::string> pieces = {"a", " ", ":", "#", "-", "?", "'", "\"", "\\", "\n", "\t", "{", "}", "[",
                                           "]", ",", "&", "*", "!", "|", ">", "%", "@", "~", "0", "1.5", "true",
                                           "null", "\xC3\xA9", "\xF0\x9F\x98\x80", "---", "...", "  ", "\n\n"};
  std::mt19937 rng(7);
  for (int doc = 0; doc < 40; ++doc) {
    Json value = Json::object();
    Json list = Json::array();
    for (int i = 0; i < 60; ++i) {
      std::string s;
      const int n = int(rng() % 6);
      for (int k = 0; k < n; ++k) s += pieces[rng() % pieces.size()];
      value[s + std::to_string(i)] = s;
      Json entry = Json::object();
      entry["k"] = s;
      entry["n"] = int(rng() % 1000) - 500;
      entry["l"] = Json::array({s, 1.25, nullptr, true});
      list.push_back(entry);
    }
    value["list"] = list;
    const std::string text = writeYamlUtf8(value);
    agrees(text);
    EXPECT_EQ(loadPlainYaml(text), value);
  }
}

// Every ASCII byte at every place of a word, beside line feeds: only printable ones and the line
// feed are plain lines.
TEST(YamlBlockReader, PlainLinesAreFoundByteByByte) {
  for (int c = 0; c < 0x80; ++c) {
    for (size_t at = 0; at < 16; ++at) {
      std::string text = "ab\ncd: ef\ngh\nij: kl\nmn\n";
      text[at] = char(c);
      const bool plain = c == '\n' || (c >= 0x20 && c < 0x7F);
      EXPECT_EQ(plainLinesOnly(text), plain) << "byte " << c << " at " << at;
    }
  }
}
