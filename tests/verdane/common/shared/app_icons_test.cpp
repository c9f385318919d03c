// The owner icon's identifier and size.
#include "verdane/common/shared/app_icons.h"
#include "verdane/models/app/core_records.h"
#include <gtest/gtest.h>

using namespace ks;

TEST(AppIcons, IdentifierAndPixelSize) {
  Metadata m;
  m.process = "chrome.exe";
  EXPECT_EQ(appIconIdOf(m), "chrome.exe");
  m.processPath = "C:\\Program Files\\Chrome\\chrome.exe";
  // The full path takes precedence over the process name once it is known.
  EXPECT_EQ(appIconIdOf(m), m.processPath);

  // 52 times the largest ratio, with 1 as the least, rounded up: 1.01 gives 52.52 and so 53, 0.5
  // stays at 52.
  const std::pair<QList<double>, int> sizes[] = {{{1.5}, 78},  {{1.0, 2.25}, 117}, {{}, 52},    {{0.5}, 52},
                                                 {{1.01}, 53}, {{1}, 52},          {{1.25}, 65}, {{2.1}, 110}};
  for (const auto& [ratios, pixels] : sizes) EXPECT_EQ(appIconPixelSize(ratios), pixels);
}
