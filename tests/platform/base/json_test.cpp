#include "platform/base/errors.h"
#include "platform/base/json.h"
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
