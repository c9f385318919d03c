/*
 * Pins the exact results of three ways to make ids: text keys that sort between two neighbours,
 * 64-bit numbers built from a clock and a counter, and digits followed by letters. The key tests
 * compare with fixed answers and error messages. The number tests pass in their own clock, so they
 * can fill a millisecond, stall or step back at will. A generator remembers its last time and
 * count, so the order of calls within that test matters.
 */
#include "platform/base/errors.h"
#include "verdane/common/storage/ids.h"
#include <gtest/gtest.h>

using namespace ks;
using Key = std::optional<QString>;

// A missing bound means that side is open. Keys compare by character code, where capitals come
// before small letters, which is why "Zz" can stand before "a0".
TEST(Indexing, KeysBetween) {
  struct Case { Key a, b; const char* key; };
  // The digits are 0-9, A-Z, a-z, so there are 62. Between "a0" and "a1" the middle digit 31 is V,
  // giving "a0V"; halfway from 0 to 31, rounded up, is 16, or G, giving "a0G". After "az" the
  // one-digit keys are used up, and the head b brings two digits: "b00".
  const Case cases[] = {
      {std::nullopt, std::nullopt, "a0"}, {QString("a0"), std::nullopt, "a1"}, {std::nullopt, QString("a0"), "Zz"},
      {QString("a0"), QString("a1"), "a0V"}, {QString("az"), std::nullopt, "b00"},
      {QString("Zz"), QString("a0"), "ZzV"}, {QString("a0"), QString("a0V"), "a0G"},
  };
  for (const auto& c : cases) EXPECT_EQ(Indexing::generateKeyBetween(c.a, c.b).value_or("none"), c.key) << c.key;
}

TEST(Indexing, RejectsBadKeys) {
  struct Case { Key a, b; const char* message; };
  // "a10" is a one-digit key followed by a fraction that ends in 0, "b1" lacks the second digit
  // its head calls for, and "0a" does not begin with a letter.
  const Case cases[] = {
      {QString("a1"), QString("a0"), "Second order key must be greater than the first: a1, a0"},
      {QString("a10"), std::nullopt, "Invalid order key: a10"},
      {QString("b1"), std::nullopt, "Invalid order key: b1"},
      {QString("0a"), std::nullopt, "Invalid order key head: 0"},
  };
  for (const auto& c : cases) {
    try {
      Indexing::generateKeyBetween(c.a, c.b);
      ADD_FAILURE() << c.message;
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(Indexing, SeveralKeys) {
  EXPECT_EQ(Indexing::generateNKeys(3), (QStringList{"a0", "a1", "a2"}));
  // The range is halved again and again: V splits "a0" and "a1", then G splits "a0" and "a0V", as
  // in the table of single keys.
  EXPECT_EQ(Indexing::generateNKeysBetween(QString("a0"), QString("a1"), 2), (QStringList{"a0G", "a0V"}));
  EXPECT_EQ(Indexing::generateNKeysBetween(std::nullopt, QString("a0"), 3), (QStringList{"Zx", "Zy", "Zz"}));
  EXPECT_TRUE(Indexing::generateNKeys(0).isEmpty());
  // Many keys in a row stay ordered.
  Key prev;
  // The first 62 keys run from "a0" to "az", so 500 rounds also cover the step to the two-digit
  // keys from "b00" on.
  for (int i = 0; i < 500; ++i) {
    Key next = Indexing::generateKeyBetween(prev, std::nullopt);
    if (prev) { EXPECT_LT(*prev, *next); }
    prev = next;
  }
}

TEST(Snowflake, LayoutSequenceAndClockChecks) {
  int64_t now = Snowflake::kEpochMs + 1000;
  int calls = 0;
  Snowflake gen([&] {
    ++calls;
    return now;
  });
  // The time since the epoch sits above the low 22 bits. The lowest 12 bits count the ids within
  // one millisecond, and 0x1000 is the bit just above that count.
  EXPECT_EQ(gen.id(), (int64_t(1000) << 22) | 0x1000);
  // 4096 ids fill the millisecond; the next one waits for the clock to move on.
  for (int i = 1; i < 4096; ++i) EXPECT_EQ(gen.id() & 0xFFF, i);
  // Advance the clock after a few reads.
  int reads = 0;
  // The first 4100 reads return the epoch and later ones a millisecond more. The 4097th id finds
  // its millisecond full, keeps reading until the time changes, and so ends up with time 1 and
  // count 0.
  Snowflake ticking([&] { return reads++ < 4097 + 3 ? Snowflake::kEpochMs : Snowflake::kEpochMs + 1; });
  int64_t last = 0;
  for (int i = 0; i < 4097; ++i) last = ticking.id();
  EXPECT_EQ(last & 0xFFF, 0);
  EXPECT_EQ(last >> 22, 1);
  // A clock that steps back refuses ids until it has passed the last timestamp again.
  int64_t t = Snowflake::kEpochMs + 10;
  Snowflake back([&] { return t; });
  const int64_t before = back.id();
  t -= 5;
  try {
    back.id();
    ADD_FAILURE() << "an id was made on a clock that went back";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Clock moved backwards. Refusing to generate id for 5 milliseconds"));
  }
  EXPECT_THROW(back.id(), ArgumentError) << "every call is refused while the clock is behind";
  t += 5;
  // The clock is back at the last timestamp, not past it: the time part is still 10, so only a
  // higher count can make this id larger than the one before.
  const int64_t caughtUp = back.id();
  EXPECT_GT(caughtUp, before);
  EXPECT_EQ(caughtUp >> 22, 10);
  t += 1;
  EXPECT_EQ(back.id() >> 22, 11);
  // A given id comes back unchanged; without one the shared generator makes a new id, which is
  // therefore smaller than the next one it hands out.
  EXPECT_EQ(snowflake().buildId(42), 42);
  const int64_t built = snowflake().buildId(std::nullopt);
  EXPECT_LT(built, snowflake().id());
}

TEST(UniqueId, DigitsThenEightLetters) {
  const QString id = uniqueId();
  // More than eight characters means that at least one is left for the number in front of the
  // letters.
  ASSERT_GT(id.size(), 8);
  for (QChar c : id.right(8)) EXPECT_TRUE(c >= 'a' && c <= 'z');
  bool ok = false;
  id.left(id.size() - 8).toLongLong(&ok);
  EXPECT_TRUE(ok);
}
