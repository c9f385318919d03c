#include "platform/base/record.h"
#include <gtest/gtest.h>
#include <cmath>

namespace demo {
enum class Kind { file, url };
KS_ENUM(Kind, KS_E(file), KS_EW(url, "remote-url"))

struct Inner {
  int64_t upload = 0;
  double ratio = 0.0;
  KS_RECORD(Inner, KS_F(upload), KS_F(ratio))
};

struct Outer {
  QString label;
  Kind kind = Kind::file;
  std::optional<bool> ipv6;
  QList<QString> tags;
  ks::OrderedMap<QString, QString> selected;
  ks::OrderedSet<QString> unfold;
  std::optional<Inner> inner;
  QString secret;
  int mixedPort = 7890;
  KS_RECORD(Outer, KS_F(label), KS_F(kind), KS_F(ipv6), KS_F(tags), KS_F(selected), KS_F(unfold), KS_F(inner),
            KS_F(secret).secret(), KS_F(mixedPort).key("mixed-port"))
};

struct Payload {
  QString type;
  ks::Json data;
  KS_RECORD(Payload, KS_F(type), KS_F(data))
};
}  // namespace demo

using namespace demo;

TEST(Record, TextFormFollowsDeclarationOrderAndMasksSecrets) {
  Outer o;
  o.label = "a";
  o.tags = {"x", "y"};
  o.selected.insert("g", "p");
  o.secret = "hunter2";
  EXPECT_EQ(o.toString(),
            "Outer(label: a, kind: Kind.file, ipv6: null, tags: [x, y], selected: {g: p}, unfold: {}, inner: null, "
            "secret: ***, mixedPort: 7890)");
  // An empty secret is shown as the empty text it is.
  o.secret.clear();
  EXPECT_TRUE(o.toString().endsWith("secret: , mixedPort: 7890)")) << o.toString().toStdString();
}

TEST(Record, JsonValuesPrintLikeTheOtherValues) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"("plain text")", "plain text"},
      {"null", "null"},
      {"42", "42"},
      {"2.5", "2.5"},
      {"1e20", "100000000000000000000.0"},
      {"1e21", "1e+21"},
      {R"([1, "x", true, null])", "[1, x, true, null]"},
      {R"({"b": {"c": []}, "a": "y"})", "{b: {c: []}, a: y}"},
      {"{}", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Payload p{QStringLiteral("t"), ks::Json::parse(c.json)};
    EXPECT_EQ(p.toString(), QStringLiteral("Payload(type: t, data: %1)").arg(QString::fromUtf8(c.text)));
  }
}

TEST(Record, MapsAndSetsCompareAsLookupsListsByPosition) {
  Outer a, b;
  a.selected.insert("1", "a");
  a.selected.insert("2", "b");
  b.selected.insert("2", "b");
  b.selected.insert("1", "a");
  a.unfold = {"x", "y"};
  b.unfold = {"y", "x"};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  a.tags = {"1", "2"};
  b.tags = {"2", "1"};
  EXPECT_NE(a, b);
}

TEST(Record, CopiesNeverShareMutations) {
  Outer a;
  a.selected.insert("g", "p");
  Outer b = a;
  b.selected.insert("g", "q");
  EXPECT_EQ(a.selected.value("g"), "p");
  EXPECT_NE(a, b);
}

// Write-through reaches every copy sharing the storage; a normal write by one of those copies
// still detaches it, and an own copy shares nothing.
TEST(Record, WriteThroughReachesTheCopiesThatShareTheStorage) {
  ks::OrderedMap<QString, QString> owner;
  owner.insertThrough("g", "p");
  const ks::OrderedMap<QString, QString> view = owner;
  const ks::OrderedMap<QString, QString> own = owner.ownCopy();
  ks::OrderedMap<QString, QString> writer = owner;
  writer.insert("w", "x");
  owner.insertThrough("g", "q");
  owner.insertThrough("h", "r");
  EXPECT_TRUE(view.sharesStorageWith(owner));
  EXPECT_EQ(view.value("g"), "q");
  EXPECT_EQ(view.value("h"), "r");
  EXPECT_FALSE(owner.contains("w")) << "the writing copy detached first";
  EXPECT_EQ(writer.value("g"), "p");
  EXPECT_FALSE(own.sharesStorageWith(owner));
  EXPECT_EQ(own.value("g"), "p");
  EXPECT_FALSE(own.contains("h"));
  const ks::OrderedMap<QString, QString> empty;
  EXPECT_FALSE(empty.sharesStorageWith(empty)) << "an empty map has no storage to share";
}

TEST(Record, RealsCompareBySameValueOrBits) {
  Inner a{0, 0.0}, b{0, -0.0};
  EXPECT_EQ(a, b);
  Inner n1{0, std::nan("")}, n2{0, std::nan("")};
  EXPECT_EQ(n1, n2);
}

TEST(Record, RealTextForms) {
  struct Case { double v; const char* text; };
  for (auto c : {Case{800.0, "800.0"}, Case{0.45, "0.45"}, Case{1e21, "1e+21"}, Case{1e-7, "1e-7"},
                 Case{-0.0, "-0.0"}, Case{123456.789, "123456.789"}, Case{0.000001, "0.000001"},
                 Case{1.5e300, "1.5e+300"}}) {
    EXPECT_EQ(ks::realText(c.v), c.text) << c.v;
  }
}

TEST(Record, JsonRoundTripWithKeysAndDefaults) {
  Outer o;
  o.label = "x";
  o.kind = Kind::url;
  o.inner = Inner{5, 1.5};
  o.mixedPort = 1;
  auto j = o.toJson();
  EXPECT_EQ(j.dump(),
            R"({"label":"x","kind":"remote-url","ipv6":null,"tags":[],"selected":{},"unfold":[],)"
            R"("inner":{"upload":5,"ratio":1.5},"secret":"","mixed-port":1})");
  EXPECT_EQ(Outer::fromJson(j), o);
  auto d = Outer::fromJson(ks::Json::parse(R"({"label":null})"));
  EXPECT_EQ(d.mixedPort, 7890);
}

TEST(Record, StrictReaderRejectsWrongKindsAndUnknownEnums) {
  EXPECT_THROW(Outer::fromJson(ks::Json::parse(R"({"label":3})")), ks::FormatError);
  EXPECT_THROW(Outer::fromJson(ks::Json::parse(R"({"kind":"url"})")), ks::ArgumentError);
  // A whole-valued real is the number.
  EXPECT_EQ(Inner::fromJson(ks::Json::parse(R"({"upload":1.0})")).upload, 1);
  EXPECT_THROW(Inner::fromJson(ks::Json::parse(R"({"upload":1.5})")), ks::FormatError);
}
