/*
 * Checks the colours that records and traffic figures get from a colour scheme, and the blend
 * beneath them. A seeded light scheme serves the first two tests, and expected values are read
 * back from it instead of being written as literals. The blend test works on bare colours with
 * hand-computed results.
 */
#include "verdane/models/app/colors/record_colors.h"
#include <gtest/gtest.h>

using namespace ks;
using tessel::Color;
namespace ext = tessel::ColorSchemeExtension;

namespace {

const tessel::ColorSchemePtr kScheme =
    tessel::seededColorScheme(tessel::Brightness::light, Color::fromARGB32(0xFF007AFF));

TEST(RecordColors, ToneColoursFollowTheScheme) {
  const tessel::ColorScheme& s = *kScheme;
  // Only the neutral tone hands this colour back as its container; the other three take theirs
  // from the scheme.
  const Color raised = Color::fromARGB32(0xFFEEEEEE);
  struct Case {
    RecordTone tone;
    std::optional<Color> accent;
    Color label, container;
  };
  const QList<Case> cases = {
      {RecordTone::neutral, std::nullopt, s.onSurfaceVariant, raised},
      {RecordTone::success, ext::success(s), ext::onSuccessContainer(s), ext::successContainer(s)},
      {RecordTone::warning, ext::warning(s), ext::onWarningContainer(s), ext::warningContainer(s)},
      {RecordTone::error, s.error, s.onErrorContainer, s.errorContainer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(enumName(c.tone).toStdString());
    EXPECT_EQ(RecordToneExt::accentColor(c.tone, s), c.accent);
    EXPECT_EQ(RecordToneExt::labelColor(c.tone, s), c.label);
    EXPECT_EQ(RecordToneExt::labelContainerColor(c.tone, s, raised), c.container);
  }
  // The tones are told apart: success and warning do not share their accent.
  EXPECT_NE(*RecordToneExt::accentColor(RecordTone::success, s), *RecordToneExt::accentColor(RecordTone::warning, s));
}

TEST(RecordColors, TrafficDirections) {
  const tessel::ColorScheme& s = *kScheme;
  const Color card{1, 1, 1, 1};
  const Color up = TrafficDirectionColors::colorOf(TrafficDirection::upload, s, card);
  EXPECT_DOUBLE_EQ(up.a, 1.0);
  // Upload is the primary colour at 45 % over the white card, so a channel of 0.2 becomes 0.2 *
  // 0.45 + 0.55 = 0.64.
  EXPECT_NEAR(up.r, s.primary.r * 0.45 + 0.55, 1e-12);
  EXPECT_NEAR(up.g, s.primary.g * 0.45 + 0.55, 1e-12);
  EXPECT_NEAR(up.b, s.primary.b * 0.45 + 0.55, 1e-12);
  EXPECT_EQ(TrafficDirectionColors::colorOf(TrafficDirection::download, s, card), s.primary);
  EXPECT_EQ(TrafficDirectionColors::glyphColorOf(TrafficDirection::upload, s), s.onSurfaceVariant);
  EXPECT_EQ(TrafficDirectionColors::glyphColorOf(TrafficDirection::download, s), s.primary);
}

TEST(RecordColors, AlphaBlend) {
  struct Case {
    Color fg, bg, want;
  };
  // Members run alpha, red, green, blue, not premultiplied. In the fourth row alpha is 0.5 + 0.5 *
  // 0.5 = 0.75, red 0.5 / 0.75 = 2/3 and blue 0.25 / 0.75 = 1/3. The last row has total alpha 0,
  // where that division must not yield NaN.
  const QList<Case> cases = {
      {{1, 1, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}},          // opaque covers
      {{0, 1, 0, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}},          // transparent leaves the ground
      {{0.5, 1, 0, 0}, {0, 0, 0, 1}, {0.5, 1, 0, 0}},      // nothing beneath
      {{0.5, 1, 0, 0}, {0.5, 0, 0, 1}, {0.75, 2.0 / 3, 0, 1.0 / 3}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Color got = alphaBlend(c.fg, c.bg);
    EXPECT_NEAR(got.a, c.want.a, 1e-12);
    EXPECT_NEAR(got.r, c.want.r, 1e-12);
    EXPECT_NEAR(got.g, c.want.g, 1e-12);
    EXPECT_NEAR(got.b, c.want.b, 1e-12);
  }
}

}  // namespace
