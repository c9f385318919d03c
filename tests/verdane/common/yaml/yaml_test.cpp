/*
 * Pins down how Json values turn into YAML text through writeYamlUtf8, writeYaml and
 * encodeYamlTask, and how loadPlainYaml turns text back into Json or throws YamlSyntaxError.
 * Tables of exact texts fix the output format and the reading rules, while round trips send a
 * document through the writer and then the reader and compare it with the original. The round
 * trips tie the two sides together: a change to the writer's quoting has to stay within what the
 * reader understands. Pseudo-random cases use fixed seeds, so a failure comes back on the next
 * run.
 */
#include "verdane/common/yaml/yaml.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

using namespace ks;

namespace {
// Starts from an explicit empty object and assigns in the order given, so a key given twice keeps
// its last value. The order matters, because the layout tests expect keys to be written in the
// order they were inserted.
Json obj(std::initializer_list<std::pair<std::string, Json>> entries) {
  Json j = Json::object();
  for (const auto& [k, v] : entries) j[k] = v;
  return j;
}
std::string yamlOf(const Json& v) { return writeYamlUtf8(v); }
}  // namespace

TEST(YamlWriter, ScalarsUnderAKey) {
  struct Case { Json value; const char* text; };
  // String values are quoted even where plain text would do, so "true" and "1" do not come back as
  // a boolean and a number. Multi-line text becomes a literal block, |- without a final newline
  // and | with exactly one. It falls back to quotes when it starts with a space or newline, holds
  // a carriage return or ends in two newlines. 2.0 keeps its ".0" to stay a real, and the encoded
  // surrogate ED A0 80 becomes U+FFFD.
  const Case cases[] = {
      {"true", "k: \"true\"\n"}, {"1", "k: \"1\"\n"}, {"null", "k: \"null\"\n"}, {"", "k: \"\"\n"},
      {Json::object(), "k: {}\n"}, {Json::array(), "k: []\n"}, {true, "k: true\n"}, {nullptr, "k: null\n"},
      {42, "k: 42\n"}, {-7, "k: -7\n"}, {1.5, "k: 1.5\n"}, {2.0, "k: 2.0\n"},
      {NAN, "k: .nan\n"}, {INFINITY, "k: .inf\n"}, {-INFINITY, "k: -.inf\n"},
      {"a\tb", "k: \"a\\tb\"\n"}, {"\xC2\x85", "k: \"\\N\"\n"}, {"\xC2\xA0", "k: \"\xC2\xA0\"\n"},
      {"\xEF\xBB\xBF", "k: \"\\ufeff\"\n"}, {"\xED\xA0\x80", "k: \"\xEF\xBF\xBD\"\n"},
      {"say \"hi\" \\o/", "k: \"say \\\"hi\\\" \\\\o/\"\n"}, {"\x01\x7f", "k: \"\\x01\\x7f\"\n"},
      {"\xE2\x80\xA8", "k: \"\\L\"\n"}, {"\xF0\x9F\x98\x80", "k: \"\xF0\x9F\x98\x80\"\n"},
      {"a\nb", "k: |-\n  a\n  b\n"}, {"a\nb\n", "k: |\n  a\n  b\n"},
      {"a\nb\n\n", "k: \"a\\nb\\n\\n\"\n"}, {"\na", "k: \"\\na\"\n"}, {" a\nb", "k: \" a\\nb\"\n"},
      {"a\r\nb", "k: \"a\\r\\nb\"\n"}, {"a\n\nb", "k: |-\n  a\n\n  b\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(yamlOf(obj({{"k", c.value}})), c.text) << c.text;
}

TEST(YamlWriter, KeysQuotedOnlyWhereNeeded) {
  struct Case { const char* key; bool plain; };
  // A key needs quotes when its text could be taken for something else: a value of another type,
  // an indicator such as - or * at the start, a colon at the end or before a space, or a # after
  // white space. In "a#b" and "what?" the same characters sit where YAML gives them no meaning, so
  // those keys stay plain.
  const Case cases[] = {
      {"mixed-port", true}, {"proxy-groups", true}, {"a b", true}, {"true", false}, {"on", false}, {"1abc", false},
      {"a: b", false}, {"-x", false}, {"x ", false}, {"", false}, {"a #b", false}, {"a:", false}, {"~", false},
      {".inf", false}, {"+.5", false}, {"k\tv", false}, {"a#b", true}, {"what?", true}, {"*star", false},
      // White space beyond ASCII counts as white space: no-break, ideographic and thin spaces.
      {"\u00a0key", false}, {"key\u3000", false}, {"a\u2009#b", false}, {"a\u00a0b", true}, {"\u00e9t\u00e9", true},
  };
  for (const auto& c : cases) {
    const std::string text = yamlOf(obj({{c.key, 1}}));
    // Searching backwards from position 0 can match only at the start, so this tests whether the
    // text begins with a quote; the value 1 adds none of its own.
    const bool quoted = text.rfind("\"", 0) == 0;
    EXPECT_EQ(!quoted, c.plain) << c.key << " -> " << text;
  }
}

TEST(YamlWriter, BlockLayout) {
  // In a list of maps the first key shares the line with the dash and the later keys line up under
  // it, two columns in. A list inside a list puts both dashes on one line, as in "- - 2".
  Json doc = obj({{"mixed-port", 7890},
                  {"proxies", Json::array({obj({{"name", "a"}, {"type", "ss"}}), obj({{"name", "b"}})})},
                  {"nested", obj({{"list", Json::array({1, Json::array({2, 3})})}, {"text", "x\ny"}})},
                  {"empty", Json::object()}});
  EXPECT_EQ(yamlOf(doc),
            "mixed-port: 7890\n"
            "proxies:\n"
            "  - name: \"a\"\n"
            "    type: \"ss\"\n"
            "  - name: \"b\"\n"
            "nested:\n"
            "  list:\n"
            "    - 1\n"
            "    - - 2\n"
            "      - 3\n"
            "  text: |-\n"
            "    x\n"
            "    y\n"
            "empty: {}\n");
  // Empty containers have no block form, so they are written as {} and [] at the top as well as
  // under a key.
  EXPECT_EQ(yamlOf(Json::object()), "{}\n");
  EXPECT_EQ(yamlOf(Json::array()), "[]\n");
  EXPECT_EQ(yamlOf("top"), "\"top\"\n");
  EXPECT_EQ(yamlOf(Json::array({"a"})), "- \"a\"\n");
}

TEST(YamlWriter, OutputReadsBackToTheSameValue) {
  Json doc = obj({{"s", "line1\nline2\n"}, {"q", "it's: \"x\" #y"}, {"n", 3}, {"f", 0.25}, {"b", false},
                  {"z", nullptr}, {"l", Json::array({"true", "1", "", "  lead"})}, {"key: colon", "v"},
                  {"u", "caf\xC3\xA9 \xE4\xB8\xAD"}, {"e", "\x1b[0m"}});
  EXPECT_EQ(loadPlainYaml(writeYamlUtf8(doc)), doc);
}

TEST(YamlReader, PlainValues) {
  struct Case { const char* text; Json value; };
  // Only unquoted values are given a type: 0x1F is 16 + 15 = 31, 0o17 is 8 + 7 = 15, while '1' and
  // !!str 12 stay strings. "yes" is a string too, as in YAML 1.2. Keys are taken as text, so 1 and
  // null become "1" and "null". NaN cannot go in this table, since it does not compare equal to
  // itself.
  const Case cases[] = {
      {"", nullptr}, {"# only a comment\n", nullptr}, {"a: 1", obj({{"a", 1}})}, {"a: '1'", obj({{"a", "1"}})},
      {"a: ~", obj({{"a", nullptr}})}, {"a:", obj({{"a", nullptr}})}, {"a: True", obj({{"a", true}})},
      {"a: 0x1F", obj({{"a", 31}})}, {"a: 0o17", obj({{"a", 15}})}, {"a: 1.5e3", obj({{"a", 1500.0}})},
      {"a: yes", obj({{"a", "yes"}})}, {"a: !!str 12", obj({{"a", "12"}})}, {"1: x", obj({{"1", "x"}})},
      {"null: x", obj({{"null", "x"}})}, {"- a\n- 2", Json::array({"a", 2})}, {"a: [1, b]", obj({{"a", Json::array({1, "b"})}})},
      {"a: -.inf", obj({{"a", -INFINITY}})}, {"a: 9223372036854775807", obj({{"a", INT64_MAX}})},
  };
  for (const auto& c : cases) EXPECT_EQ(loadPlainYaml(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Reals are read as the C library reads them, out to the edges of a double's range and beyond.
TEST(YamlReader, RealsReadAsStrtodReadsThem) {
  // 400 zeros push the digits past a double's range, so the exponent has to be weighed together
  // with them. "0." + zeros + "1e402" is 1e-401 times 1e402, which is 10, although 1e402 alone
  // would overflow. With e800 the value is near -1e399 and becomes minus infinity.
  const std::string zeros(400, '0');
  const std::string texts[] = {
      "1.5", "+.5", "-0.0", "0.", ".1e1", "1e400", "-1e400", "1e-400", "-1e-400", "4.9e-324", "2.4e-324",
      "1.7976931348623157e308", "1.7976931348623159e308", "2.2250738585072011e-308", "1" + zeros + ".5",
      "0." + zeros + "1", "-0." + zeros + "1e400", "0." + zeros + "1e402", "1e+99999999999999999999",
      "1e-99999999999999999999", "123456789012345678901234567890.0", "-0." + zeros + "1e800", "1000e-400",
  };
  for (const std::string& t : texts) {
    const Json v = loadPlainYaml("a: " + t + "\n")["a"];
    ASSERT_TRUE(v.is_number_float()) << t;
    const double expected = std::strtod(t.c_str(), nullptr);
    EXPECT_EQ(v.get<double>(), expected) << t;
    // -0.0 equals 0.0, so the comparison above cannot see a lost sign; "-1e-400" underflows to a
    // negative zero and needs this check.
    EXPECT_EQ(std::signbit(v.get<double>()), std::signbit(expected)) << t;
  }
  // Near misses stay strings instead of failing: 8 is no octal digit, a hexadecimal number takes
  // no sign, and an exponent needs digits on both sides.
  for (const char* t : {"1.5.1", "1e", "e5", ".", "-.", "1_000.5", "0x", "0o8", "+0x1", "-.nan", ".infx"})
    EXPECT_EQ(loadPlainYaml("a: " + std::string(t) + "\n")["a"], t);
}

TEST(YamlReader, MergeKeys) {
  const char* text =
      "base1: &b1 {k: one, x: 1}\n"
      "base2: &b2 {k: two, y: 2}\n"
      "own:\n  <<: [*b1, *b2]\n  k: mine\n"
      "merged:\n  <<: [*b1, *b2]\n"
      "single:\n  <<: *b2\n";
  const Json v = loadPlainYaml(QString::fromUtf8(text));
  // A map's own key beats a merged one even when << comes first, so k is "mine". Between merged
  // maps the earlier in the list wins, which gives k "one" in the next check.
  EXPECT_EQ(v["own"], obj({{"k", "mine"}, {"x", 1}, {"y", 2}}));
  EXPECT_EQ(v["merged"], obj({{"k", "one"}, {"x", 1}, {"y", 2}}));
  EXPECT_EQ(v["single"], obj({{"k", "two"}, {"y", 2}}));
}

// A key given again keeps its first place and takes its last value, in block and flow maps, small
// and large, and among keys alike in length and ends.
TEST(YamlReader, RepeatedKeysKeepTheirPlaceAndTakeTheLastValue) {
  // The last two entries are quoted spellings of a and ab, so a repeat has to be found by the
  // key's text and not by how it was written. That leaves nine distinct keys, and a document of
  // ten or more entries is bound to repeat one.
  const char* keys[] = {"a", "b", "ab", "ba", "aab", "abb", "acb", "x", "xx", "\"a\"", "'ab'"};
  std::mt19937 rng(11);
  for (int doc = 0; doc < 200; ++doc) {
    const int n = 1 + int(rng() % 40);
    std::string block, flow = "{";
    Json expected = Json::object();
    for (int i = 0; i < n; ++i) {
      std::string key = keys[rng() % std::size(keys)];
      block += key + ": " + std::to_string(i) + "\n";
      flow += (i ? ", " : "") + key + ": " + std::to_string(i);
      if (key[0] == '"' || key[0] == '\'') key = key.substr(1, key.size() - 2);
      // Assigning to a key that exists replaces its value in place: a: 0, b: 1, "a": 2 gives a =
      // 2, still ahead of b.
      expected[key] = i;
    }
    EXPECT_EQ(loadPlainYaml(block), expected) << block;
    EXPECT_EQ(loadPlainYaml(flow + "}"), expected) << flow;
  }
}

TEST(YamlReader, BadInputIsASyntaxError) {
  // The fourth text is a valid YAML stream, but the reader takes a single document. The last one
  // uses an alias inside the very node it names, which could not be expanded to an end.
  for (const char* text : {"a: [1, 2", "a: b: c", "- a\nb: c", "a: 1\n---\nb: 2\n", "a: &x [*x]"})
    EXPECT_THROW(loadPlainYaml(QString::fromUtf8(text)), YamlSyntaxError) << text;
}

TEST(YamlReader, AliasExpansionIsBounded) {
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level holds ten of the one before, so a1 stands for 100 items and a8 for 10^9, all from a
  // few hundred bytes.
  for (int i = 1; i < 9; ++i)
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + ", *a" +
            std::to_string(i - 1) + ", *a" + std::to_string(i - 1) + ", *a" + std::to_string(i - 1) + ", *a" +
            std::to_string(i - 1) + ", *a" + std::to_string(i - 1) + ", *a" + std::to_string(i - 1) + ", *a" +
            std::to_string(i - 1) + ", *a" + std::to_string(i - 1) + ", *a" + std::to_string(i - 1) + "]\n";
  EXPECT_THROW(loadPlainYaml(text), YamlSyntaxError);
}

TEST(YamlWriter, TrickyTextsSurviveAsKeysAndValues) {
  // A fixed pseudo-random walk over characters that YAML treats specially.
  const std::vector<std::string> pieces = {"a", " ", ":", "#", "-", "?", "'", "\"", "\\", "\n", "\t", "\r", "{", "}",
                                           "[", "]", ",", "&", "*", "!", "|", ">", "%", "@", "`", "~", "0", "1.5",
                                           "true", "null", "\xC3\xA9", "\xE2\x80\xA8", "\xC2\x85", "\xEF\xBB\xBF",
                                           "\xF0\x9F\x98\x80", "\x7f", "---", "..."};
  uint32_t seed = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps at 32 bits by definition, so the walk is the same on every
    // platform. The next line drops the low 16 bits, which repeat after short periods in such a
    // generator.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  Json doc = Json::object();
  Json list = Json::array();
  for (int i = 0; i < 400; ++i) {
    std::string s;
    const int n = int(next() % 6);
    for (int k = 0; k < n; ++k) s += pieces[next() % pieces.size()];
    // The number after the last # differs each time, so no two keys collide even when the texts
    // are equal or empty, and none can equal "list".
    doc[s + "#" + std::to_string(i)] = s;
    list.push_back(s);
  }
  doc["list"] = list;
  const std::string text = writeYamlUtf8(doc);
  const Json back = loadPlainYaml(text);
  ASSERT_EQ(back.size(), doc.size());
  // Escapes everything beyond ASCII, so that invisible characters can be told apart in a failure
  // message.
  auto show = [](const std::string& s) { return Json(s).dump(-1, ' ', true, Json::error_handler_t::replace); };
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    ASSERT_TRUE(back.contains(it.key())) << show(it.key());
    // The one value that is not a string is "list"; its items are compared by index further down.
    if (it.value().is_string()) {
      EXPECT_EQ(back[it.key()].get<std::string>(), it.value().get<std::string>()) << show(it.key());
    }
  }
  for (size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(back["list"][i].get<std::string>(), list[i].get<std::string>()) << show(list[i].get<std::string>());
}

namespace {
struct Sample {
  // Having this method is enough for writeYaml to take a record; the braces make an object because
  // the pair starts with a string.
  ks::Json toJson() const { return ks::Json{{"a", 1}}; }
};
}  // namespace

TEST(YamlWriter, RecordsAndBackgroundEncoding) {
  EXPECT_EQ(writeYaml(Sample{}), "a: 1\n");
  EXPECT_EQ(encodeYamlTask(ks::Json{{"k", "v"}}).result(), "k: \"v\"\n");
}

namespace {
// Counts pieces, not bytes: 700 times a two-byte character is 1,400 bytes but 700 characters.
std::string repeat(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}
}  // namespace

TEST(YamlWriter, KeysThatReadersWouldMisread) {
  const std::string k1024 = repeat("k", 1024), k1025 = repeat("k", 1025);
  const std::string e700 = repeat("\xC3\xA9", 700), e1025 = repeat("\xC3\xA9", 1025);
  // 1023 characters that need quotes: with the quotes and the escape the key is 1026 long.
  const std::string tabbed = repeat("t", 511) + "\t" + repeat("t", 511);
  struct Case {
    const char* name;
    Json doc;
    std::string text;
  };
  // YAML lets a key on one line with its value run to 1024 characters, counted as characters and
  // not bytes, so 700 two-byte ones still fit. Longer keys take the "? key" form with the colon on
  // a line of its own. "... x" is quoted only at column 0, where it would end the document; "...:
  // 1" is no such marker because a colon follows the dots.
  const Case cases[] = {
      {"merge key", obj({{"<<", 1}}), "\"<<\": 1\n"},
      {"document end at the top", obj({{"... x", 1}}), "\"... x\": 1\n"},
      {"document end text when nested", obj({{"m", obj({{"... x", 1}})}}), "m:\n  ... x: 1\n"},
      {"three dots alone", obj({{"...", 1}}), "...: 1\n"},
      {"1024 characters", obj({{k1024, 1}}), k1024 + ": 1\n"},
      {"1025 characters", obj({{k1025, 1}}), "? " + k1025 + "\n: 1\n"},
      {"700 two-byte characters", obj({{e700, 1}}), e700 + ": 1\n"},
      {"1025 two-byte characters", obj({{e1025, 1}}), "? " + e1025 + "\n: 1\n"},
      {"long once quoted", obj({{tabbed, 1}}),
       "? \"" + repeat("t", 511) + "\\t" + repeat("t", 511) + "\"\n: 1\n"},
      {"long with a map value in a list", Json::array({obj({{k1025, obj({{"a", 1}})}, {"b", 2}})}),
       "- ? " + k1025 + "\n  :\n    a: 1\n  b: 2\n"},
      {"long with a list value", obj({{"m", obj({{k1025, Json::array({1})}})}}), "m:\n  ? " + k1025 + "\n  :\n    - 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(yamlOf(c.doc), c.text);
    // Reads the expected text and not the writer's output, so a change on one side does not hide
    // the other. It also shows that a quoted "<<" is an ordinary key and not a merge.
    EXPECT_EQ(loadPlainYaml(c.text), c.doc);
  }
}

TEST(YamlReader, ReadsBackWhatTheWriterWrites) {
  const std::vector<std::string> texts = {
      repeat("\xC3\xA9", 700), repeat("\xE4\xB8\xAD", 1024), repeat("\xC3\xA9", 1025), repeat("a", 2000),
      "<<", "... x", "--- x", "...", "---", ".inf", "1e400", "~", "null", "", std::string("a\0b", 3),
      "\xC2\x85\xC2\xA0", "# x", "? x", "x\n", "a\nb", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "'\"", "\\N",
  };
  Json doc = Json::object();
  Json list = Json::array();
  for (const auto& t : texts) {
    doc[t] = t;
    list.push_back(obj({{"k", t}}));
    // Each text now also stands as an indented key and as a list item, since quoting can depend on
    // the place as well as on the text.
    list.back()[t] = Json::array({t});
  }
  doc["nested"] = obj({{"list", list}});
  EXPECT_EQ(loadPlainYaml(writeYamlUtf8(doc)), doc);
  for (const auto& t : texts) {
    SCOPED_TRACE(Json(t).dump());
    // Alone at the top a text starts at column 0, where "---" or "# x" would be a marker or a
    // comment without quotes.
    EXPECT_EQ(loadPlainYaml(writeYamlUtf8(Json(t))), Json(t));
  }
}

TEST(YamlReader, RefusesUnreadableText) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The strings with a NUL carry an explicit length, because a plain literal would be cut at the
  // NUL. C0 AF is a two-byte spelling of "/", and F4 90 80 80 encodes 0x110000, one past the last
  // code point.
  const Case cases[] = {
      {"NUL", std::string("a: x\0y\n", 7)},
      {"NUL in quotes", std::string("a: \"x\0y\"\n", 9)},
      {"stray byte", "a: \xFF\n"},
      {"cut sequence", "a: \xC3"},
      {"overlong form", "a: \xC0\xAF\n"},
      {"encoded surrogate", "a: \xED\xA0\x80\n"},
      {"beyond U+10FFFF", "a: \xF4\x90\x80\x80\n"},
      {"escaped surrogate", "a: \"\\ud800\"\n"},
      {"nested too deep", repeat("[", kJsonMaxDepth + 1) + repeat("]", kJsonMaxDepth + 1)},
      {"nested too deep in blocks", [] {
         std::string s;
         // The bound is inclusive, so this opens kJsonMaxDepth + 1 maps, one more than allowed.
         for (int i = 0; i <= kJsonMaxDepth; ++i) s += std::string(size_t(i) * 2, ' ') + "k:\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(loadPlainYaml(c.text), YamlSyntaxError);
  }
  EXPECT_THROW(loadPlainYaml(QStringLiteral("a: x") + QChar(0)), YamlSyntaxError);
  // Escapes still give any character, NUL included, as UTF-8.
  const Json read = loadPlainYaml(std::string_view("a: \"x\\0y\\N\\_\\x80\\U0001F600\"\n"));
  // 13 bytes: three for x, NUL and y, two each for U+0085, U+00A0 and U+0080, and four for the
  // emoji.
  EXPECT_EQ(read["a"], std::string("x\0y\xC2\x85\xC2\xA0\xC2\x80\xF0\x9F\x98\x80", 13));
  // dump throws on invalid UTF-8, so this would catch \x80 being stored as a single raw byte.
  EXPECT_NO_THROW((void)read.dump());
  // Also under a tag.
  EXPECT_EQ(loadPlainYaml(std::string_view("a: !!str \"\\N\"\nb: !x \"\\_\"\n")),
            obj({{"a", "\xC2\x85"}, {"b", "\xC2\xA0"}}));
  // Exactly the greatest depth is still accepted, which pins the limit from the other side.
  EXPECT_EQ(loadPlainYaml(repeat("[", kJsonMaxDepth) + repeat("]", kJsonMaxDepth)).is_array(), true);
}

TEST(YamlReader, AliasesExpandOnlyWithinBudget) {
  // About 300 bytes that ask for a million values.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 6; ++i) {
    const std::string prev = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev;
    // Starts at 1 because prev is already in the list once, making ten references a level; a5 then
    // stands for 10^6 items.
    for (int k = 1; k < 10; ++k) bomb += ", " + prev;
    bomb += "]\n";
  }
  EXPECT_THROW(loadPlainYaml(bomb), YamlSyntaxError);

  // A shared list of 1,000 names used by 40 groups stays readable.
  std::string shared = "all: &all [";
  for (int i = 0; i < 1000; ++i) shared += (i ? ", p" : "p") + std::to_string(i);
  shared += "]\ngroups:\n";
  // The aliases add 40 times 1,000 names, so a budget has to let some 40,000 expanded values
  // through and still refuse the million above.
  for (int g = 0; g < 40; ++g) shared += "  - {name: g" + std::to_string(g) + ", proxies: *all}\n";
  const Json read = loadPlainYaml(shared);
  ASSERT_EQ(read["groups"].size(), 40u);
  EXPECT_EQ(read["groups"][39]["proxies"], read["all"]);
}
