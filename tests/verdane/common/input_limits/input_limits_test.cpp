// What each formatter list makes of a typed or pasted text.
#include "verdane/common/input_limits/input_limits.h"
#include <gtest/gtest.h>

using namespace ks;

namespace {

QString typed(const std::vector<tk::FormatterPtr>& fs, const QString& text) {
  tk::TextEditingValue before;
  tk::TextEditingValue after;
  after.text = text;
  after.selection = tk::TextSelection::collapsed(int(text.size()));
  return tk::applyFormatters(fs, before, after).text;
}

}  // namespace

TEST(InputLimits, Formatters) {
  struct Case {
    std::vector<tk::FormatterPtr> formatters;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {TextInputLimits::digitsOnly(6), "12a345678", "123456"},
      {TextInputLimits::digitsOnly(10), "-1.5e3", "153"},
      {TextInputLimits::limit(3), "abcdef", "abc"},
      {TextInputLimits::limit(3), "ab", "ab"},
      {TextInputLimits::policyName(4), "a,b,c,d,e", "abcd"},
      {TextInputLimits::policyName(64), "HK, JP", "HK JP"},
  };
  for (const auto& c : cases) EXPECT_EQ(typed(c.formatters, c.in), QString::fromUtf8(c.out)) << c.in;
}
