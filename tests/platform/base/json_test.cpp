#include "platform/base/errors.h"
#include "platform/base/json.h"
#include "platform/base/json_fill.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {
std::string nested(int depth, std::string_view inner = "1") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += i % 2 ? "{\"k\":" : "[";
  s += inner;
  for (int i = depth - 1; i >= 0; --i) s += i % 2 ? "}" : "]";
  return s;
}
}  // namespace

TEST(JsonReader, NestingIsLimited) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const std::string brackets = "\"" + std::string(2000, '[') + "\"";
  const Case cases[] = {
      {"at the limit", nested(kJsonMaxDepth), true},
      {"one deeper", nested(kJsonMaxDepth + 1), false},
      {"far deeper", nested(200'000), false},
      {"brackets in a string", nested(10, brackets), true},
      {"escaped quote before brackets", nested(10, "\"\\\"" + std::string(2000, '{') + "\""), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accepted) {
      EXPECT_NO_THROW((void)parseJson(c.text));
      EXPECT_TRUE(tryParseJson(c.text));
    } else {
      EXPECT_THROW((void)parseJson(c.text), FormatError);
      EXPECT_FALSE(tryParseJson(c.text));
    }
  }
  // The deepest accepted value can be copied and written.
  const Json deep = parseJson(nested(kJsonMaxDepth));
  EXPECT_EQ(Json(deep).dump(), nested(kJsonMaxDepth));
  try {
    (void)parseJson(nested(kJsonMaxDepth + 1));
    ADD_FAILURE() << "accepted";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Invalid JSON: nested deeper than 512 levels"));
  }
}

TEST(JsonReader, ObjectsKeepOrderAndTheLastOfARepeatedKey) {
  // Small objects and ones past the indexed size read alike: first place, last value.
  std::string big = "{";
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  big += "\"k3\":\"again\",\"k39\":[1,{\"k3\":null}]}";
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"order kept", R"({"b":1,"a":{"z":[true,null,1.5],"y":"t"}})", R"({"b":1,"a":{"z":[true,null,1.5],"y":"t"}})"},
      {"repeated key", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"scalar root", "-7", "-7"},
      {"empty containers", R"({"a":{},"b":[]})", R"({"a":{},"b":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseJson(c.text).dump(), c.written);
  }
  const Json read = parseJson(big);
  ASSERT_EQ(read.size(), 40u);
  EXPECT_EQ(read.begin().key(), "k0");
  EXPECT_EQ(read["k3"], "again");
  EXPECT_EQ(std::next(read.begin(), 3).key(), "k3");
  EXPECT_EQ(read["k39"].dump(), R"([1,{"k3":null}])");
  EXPECT_EQ(read, Json::parse(big));
  for (const char* bad : {"{\"a\":", "[1,]", "{\"a\" 1}", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)parseJson(std::string_view(bad)), FormatError);
  }
}

TEST(JsonObjectFiller, LargeObjectsMatchOperatorIndex) {
  Json filled = Json::object(), indexed = Json::object();
  JsonObjectFiller fill(filled);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 50; ++i) {
      const std::string key = "n" + std::to_string((i * 7) % 50);
      fill.slot(key) = round * 100 + i;
      indexed[key] = round * 100 + i;
    }
  EXPECT_EQ(filled.dump(), indexed.dump());
}
