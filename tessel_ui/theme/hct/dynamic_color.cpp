/*
 * Resolves colour roles to concrete colours. getHct looks for the scheme's serial in the role's
 * cache; on a miss getTone settles the tone and the scheme's palette supplies the colour. getTone
 * starts from the role's raw tone, asks the background role for its own adjusted tone and moves
 * the raw tone if the contrast falls short; paired roles are settled together, so both arrive at
 * the same two tones. The role definitions in the second half refer to one another through
 * functions, so creation order does not matter, and each chain of backgrounds ends at a role that
 * has none.
 */
#include "tessel_ui/theme/hct/dynamic_color.h"

#include "tessel_ui/theme/hct/contrast.h"

#include <algorithm>
#include <cmath>

namespace tessel {

Hct DynamicColor::getHct(const DynamicScheme& scheme) const {
  for (const auto& [serial, hct] : cache_)
    if (serial == scheme.serial()) return hct;
  double t = getTone(scheme);
  Hct answer = palette(scheme)->getHct(t);
  // With five entries held, a sixth scheme empties the cache and becomes its only entry.
  if (cache_.size() > 4) cache_.clear();
  cache_.emplace_back(scheme.serial(), answer);
  return answer;
}

// Three cases: a paired role, a role on one background and a role on two. Backgrounds are asked
// through getTone, so contrast is measured against the tone really drawn, while pair partners are
// asked through tone(), because getTone on a partner would come back here without end.
double DynamicColor::getTone(const DynamicScheme& scheme) const {
  using Contrast::ratioOfTones;
  if (s_.toneDeltaPair) {
    ToneDeltaPair pair = s_.toneDeltaPair(scheme);
    // A role with a pair must also have a background, as this call is made without a test.
    double bgTone = s_.background(scheme).getTone(scheme);
    // With polarity lighter, primaryFixed (90) is the nearer role in a light scheme and
    // primaryFixedDim (80) in a dark one. With polarity nearer, the first role is nearer in both.
    bool firstIsNearer =
        pair.polarity == TonePolarity::nearer || (pair.polarity == TonePolarity::lighter && !scheme.isDark());
    const DynamicColor& nearer = firstIsNearer ? *pair.first : *pair.second;
    const DynamicColor& farther = firstIsNearer ? *pair.second : *pair.first;
    // The farther role lies on the lighter side in a dark scheme and on the darker side in a light
    // one; multiplying by direction lets one comparison serve both.
    double direction = scheme.isDark() ? 1.0 : -1.0;
    double delta = pair.delta;

    double nContrast = nearer.s_.contrast.value_or(1.0);
    double fContrast = farther.s_.contrast.value_or(1.0);
    double nTone = nearer.tone(scheme);
    // Each tone is first corrected for contrast on its own; the gap between the two is settled
    // afterwards.
    if (ratioOfTones(bgTone, nTone) < nContrast) nTone = foregroundTone(bgTone, nContrast);
    double fTone = farther.tone(scheme);
    if (ratioOfTones(bgTone, fTone) < fContrast) fTone = foregroundTone(bgTone, fContrast);

    // The farther role gives way first. In a light content scheme with source tone 35,
    // primaryContainer is 35 and primary 40, so the signed gap is -5 and primary moves to 25.
    if ((fTone - nTone) * direction < delta) {
      fTone = std::clamp(nTone + delta * direction, 0.0, 100.0);
      // Reached when the clamp cut the gap short, so the nearer role gives way too. With nearer
      // tone 5 in a light scheme, the farther stops at 0 and the nearer moves to 10.
      if ((fTone - nTone) * direction < delta) nTone = std::clamp(fTone - delta * direction, 0.0, 100.0);
    }

    // Puts the nearer role at the edge of the 50 to 60 band on the side where the farther role
    // lies, and moves the farther only if the gap would be under delta.
    auto moveBoth = [&] {
      if (scheme.isDark()) {
        nTone = 60.0;
        fTone = std::max(fTone, 60.0 + delta);
      } else {
        nTone = 49.0;
        fTone = std::min(fTone, 49.0 - delta);
      }
    };
    // Tones from 50 up to 60 are avoided. For a light content scheme with source tone 55,
    // primaryContainer goes from 55 to 49 and primary from 40 to 39, which restores the gap of 10.
    if (50.0 <= nTone && nTone < 60.0) {
      moveBoth();
    } else if (50.0 <= fTone && fTone < 60.0) {
      // The nearer tone is already outside the band here, so the farther may cross the band alone
      // unless the pair has to stay on one side.
      if (pair.keepTogether) moveBoth();
      else fTone = scheme.isDark() ? 60.0 : 49.0;
    }
    // The role recognises itself by address. It must be one of the two in its own pair, since
    // anything but the nearer gets the farther tone.
    return this == &nearer ? nTone : fTone;
  }

  double answer = tone(scheme);
  // Ends the recursion: surfaces, shadow, scrim and inverseSurface return their raw tone here.
  if (!s_.background) return answer;
  double bgTone = s_.background(scheme).getTone(scheme);
  double ratio = s_.contrast.value_or(1.0);
  if (ratioOfTones(bgTone, answer) < ratio) answer = foregroundTone(bgTone, ratio);
  // 49 is taken if it keeps the ratio against the background, otherwise 60.
  if (s_.isBackground && 50.0 <= answer && answer < 60.0)
    answer = ratioOfTones(49.0, bgTone) >= ratio ? 49.0 : 60.0;
  if (!s_.secondBackground) return answer;

  double bg1 = bgTone;
  double bg2 = s_.secondBackground(scheme).getTone(scheme);
  double upper = std::max(bg1, bg2);
  double lower = std::min(bg1, bg2);
  // The raw or once corrected tone stays if it suits both backgrounds.
  if (ratioOfTones(upper, answer) >= ratio && ratioOfTones(lower, answer) >= ratio) return answer;
  // Measured from the lighter background upwards and from the darker one downwards, so that either
  // result meets the ratio against both. -1 marks a side with no such tone.
  double light = Contrast::lighter(upper, ratio);
  double dark = Contrast::darker(lower, ratio);
  // One background that prefers light text decides for both. For onPrimaryFixed in monochrome, the
  // backgrounds are 30 and 40; tone 100 on 40 gives 105 / 16.25 = 6.5, short of 7, lighter returns
  // -1, and the answer is still 100.
  if (tonePrefersLightForeground(bg1) || tonePrefersLightForeground(bg2)) return light < 0 ? 100.0 : light;
  int available = (light >= 0 ? 1 : 0) + (dark >= 0 ? 1 : 0);
  // If only one side can meet the ratio it wins; with both or neither, the dark side is used, down
  // to 0.
  if (available == 1) return light >= 0 ? light : dark;
  return dark < 0 ? 0.0 : dark;
}

// Picks a light or a dark tone for the given background. On tone 87 with ratio 4.5, no lighter
// tone is enough, while the dark one comes to about 40.3 and is chosen. On tone 30, the light one
// comes to about 73.7.
double DynamicColor::foregroundTone(double bgTone, double ratio) {
  double light = Contrast::lighterUnsafe(bgTone, ratio);
  double dark = Contrast::darkerUnsafe(bgTone, ratio);
  double rLight = Contrast::ratioOfTones(light, bgTone);
  double rDark = Contrast::ratioOfTones(dark, bgTone);
  if (tonePrefersLightForeground(bgTone)) {
    // When both sides miss the ratio by nearly the same amount, the preferred light side is kept
    // even if dark is slightly better.
    bool negligible = std::abs(rLight - rDark) < 0.1 && rLight < ratio && rDark < ratio;
    return rLight >= ratio || rLight >= rDark || negligible ? light : dark;
  }
  return rDark >= ratio || rDark >= rLight ? dark : light;
}

// Rounds first, so 59.4 prefers light and 59.5 does not. This is where the tones 49 and 60 used in
// getTone fall on opposite sides.
bool DynamicColor::tonePrefersLightForeground(double tone) { return std::round(tone) < 60.0; }

namespace MaterialDynamicColors {

namespace {
using S = const DynamicScheme&;
using Config = DynamicColor::Config;

bool isMono(S s) { return s.variant() == Variant::monochrome; }
bool isContent(S s) { return s.variant() == Variant::content; }
double ld(S s, double light, double dark) { return s.isDark() ? dark : light; }

// These return the scheme's own pointer by reference. PaletteFn also returns a reference, so
// returning a copy here would leave it dangling.
const TonalPalettePtr& primaryP(S s) { return s.primaryPalette(); }
const TonalPalettePtr& secondaryP(S s) { return s.secondaryPalette(); }
const TonalPalettePtr& tertiaryP(S s) { return s.tertiaryPalette(); }
const TonalPalettePtr& neutralP(S s) { return s.neutralPalette(); }
const TonalPalettePtr& neutralVariantP(S s) { return s.neutralVariantPalette(); }
const TonalPalettePtr& errorP(S s) { return s.errorPalette(); }

const DynamicColor& hs(S s) { return highestSurface(s); }

// Stores the two functions and calls them only when a tone is resolved. Calling them here would
// re-enter a role's static while it is being initialised, because each role is a member of its own
// pair.
DynamicColor::PairFn pairOf(const DynamicColor& (*first)(), const DynamicColor& (*second)(), TonePolarity polarity,
                            bool keepTogether) {
  return [=](S) { return ToneDeltaPair{&first(), &second(), 10.0, polarity, keepTogether}; };
}

Config surfaceRole(const char* name, double light, double dark) {
  return Config{name, neutralP, [=](S s) { return ld(s, light, dark); }, true, {}, {}, std::nullopt, {}};
}

// The tone, moving away from the start until the palette's chroma can be shown.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
  double answer = tone;
  Hct closest = Hct::from(hue, chroma, tone);
  if (closest.chroma() >= chroma) return answer;
  // Hct::from can return less chroma than asked for, so the loop tries one tone at a time. If 40
  // is wanted and tones 90, 89 and 88 give 30, 35 and 39.7, it stops at 88, within 0.4.
  double peak = closest.chroma();
  while (closest.chroma() < chroma) {
    // The ends of the tone range hold only greys: stop there rather than walk on.
    if (byDecreasingTone ? answer <= 0.0 : answer >= 100.0) break;
    answer += byDecreasingTone ? -1.0 : 1.0;
    Hct candidate = Hct::from(hue, chroma, answer);
    // Chroma has started to fall, so further steps in this direction are given up. The tone
    // returned is the one just tried.
    if (peak > candidate.chroma()) break;
    if (std::abs(candidate.chroma() - chroma) < 0.4) break;
    if (std::abs(candidate.chroma() - chroma) < std::abs(closest.chroma() - chroma)) closest = candidate;
    peak = std::max(peak, candidate.chroma());
  }
  return answer;
}

double secondaryContainerTone(S s) {
  double initial = ld(s, 90, 30);
  if (isMono(s)) return ld(s, 85, 30);
  if (!isContent(s)) return initial;
  // Searches towards the middle of the range: down from 90 in a light scheme, up from 30 in a dark
  // one.
  return findDesiredChromaByTone(s.secondaryPalette()->hue(), s.secondaryPalette()->chroma(), initial,
                                 !s.isDark());
}

double tertiaryContainerTone(S s) {
  if (isMono(s)) return ld(s, 49, 60);
  if (!isContent(s)) return ld(s, 90, 30);
  // Uses the source's tone, except that a dark yellow-green at that tone is lifted to 70.
  return fixIfDisliked(s.tertiaryPalette()->getHct(s.source().tone())).tone();
}
}  // namespace

// Surface tones run from 87 to 100 in light schemes and from 4 to 24 in dark ones. This picks 87
// or 24, the hardest surface for dark or light content respectively, so a ratio met here also
// holds on the other surfaces.
const DynamicColor& highestSurface(const DynamicScheme& s) { return s.isDark() ? surfaceBright() : surfaceDim(); }

// Each role is created on first use and shared by all schemes.
#define KS_ROLE(fn, ...)                          \
  const DynamicColor& fn() {                      \
    static const DynamicColor role{__VA_ARGS__};  \
    return role;                                  \
  }

// Config values below are positional: name, palette, tone, isBackground, background,
// secondBackground, contrast, toneDeltaPair. A misplaced {} can still compile and silently drop a
// rule.
KS_ROLE(surface, surfaceRole("surface", 98, 6))
KS_ROLE(surfaceDim, surfaceRole("surface_dim", 87, 6))
KS_ROLE(surfaceBright, surfaceRole("surface_bright", 98, 24))
KS_ROLE(surfaceContainerLowest, surfaceRole("surface_container_lowest", 100, 4))
KS_ROLE(surfaceContainerLow, surfaceRole("surface_container_low", 96, 10))
KS_ROLE(surfaceContainer, surfaceRole("surface_container", 94, 12))
KS_ROLE(surfaceContainerHigh, surfaceRole("surface_container_high", 92, 17))
KS_ROLE(surfaceContainerHighest, surfaceRole("surface_container_highest", 90, 22))

KS_ROLE(onSurface, Config{"on_surface", neutralP, [](S s) { return ld(s, 10, 90); }, false, hs, {}, 7.0, {}})
KS_ROLE(onSurfaceVariant, Config{"on_surface_variant", neutralVariantP, [](S s) { return ld(s, 30, 80); }, false, hs, {}, 4.5, {}})
KS_ROLE(outline, Config{"outline", neutralVariantP, [](S s) { return ld(s, 50, 60); }, false, hs, {}, 3.0, {}})
KS_ROLE(outlineVariant, Config{"outline_variant", neutralVariantP, [](S s) { return ld(s, 80, 30); }, false, hs, {}, 1.0, {}})
KS_ROLE(shadow, Config{"shadow", neutralP, [](S) { return 0.0; }, false, {}, {}, std::nullopt, {}})
KS_ROLE(scrim, Config{"scrim", neutralP, [](S) { return 0.0; }, false, {}, {}, std::nullopt, {}})
KS_ROLE(inverseSurface, Config{"inverse_surface", neutralP, [](S s) { return ld(s, 20, 90); }, false, {}, {}, std::nullopt, {}})
KS_ROLE(inverseOnSurface, Config{"inverse_on_surface", neutralP, [](S s) { return ld(s, 95, 20); }, false,
                           [](S) -> const DynamicColor& { return inverseSurface(); }, {}, 7.0, {}})
KS_ROLE(inversePrimary, Config{"inverse_primary", primaryP, [](S s) { return ld(s, 80, 40); }, false,
                         [](S) -> const DynamicColor& { return inverseSurface(); }, {}, 4.5, {}})

KS_ROLE(primary, Config{"primary", primaryP, [](S s) { return isMono(s) ? ld(s, 0, 100) : ld(s, 40, 80); }, true, hs, {},
                  4.5, pairOf(primaryContainer, primary, TonePolarity::nearer, false)})
KS_ROLE(onPrimary, Config{"on_primary", primaryP, [](S s) { return isMono(s) ? ld(s, 90, 10) : ld(s, 100, 20); }, false,
                    [](S) -> const DynamicColor& { return primary(); }, {}, 7.0, {}})
KS_ROLE(primaryContainer, Config{"primary_container", primaryP,
                           [](S s) {
                             // The container starts at the source's own tone; the pair rule in
                             // getTone may still move it.
                             if (isContent(s)) return s.source().tone();
                             return isMono(s) ? ld(s, 25, 85) : ld(s, 90, 30);
                           },
                           true, hs, {}, 1.0, pairOf(primaryContainer, primary, TonePolarity::nearer, false)})
KS_ROLE(primaryFixed, Config{"primary_fixed", primaryP, [](S s) { return isMono(s) ? 40.0 : 90.0; }, true, hs, {}, 1.0,
                       pairOf(primaryFixed, primaryFixedDim, TonePolarity::lighter, true)})
KS_ROLE(primaryFixedDim, Config{"primary_fixed_dim", primaryP, [](S s) { return isMono(s) ? 30.0 : 80.0; }, true, hs, {},
                          1.0, pairOf(primaryFixed, primaryFixedDim, TonePolarity::lighter, true)})
KS_ROLE(onPrimaryFixed, Config{"on_primary_fixed", primaryP, [](S s) { return isMono(s) ? 100.0 : 10.0; }, false,
                         [](S) -> const DynamicColor& { return primaryFixedDim(); },
                         [](S) -> const DynamicColor& { return primaryFixed(); }, 7.0, {}})
KS_ROLE(onPrimaryFixedVariant, Config{"on_primary_fixed_variant", primaryP, [](S s) { return isMono(s) ? 90.0 : 30.0; },
                                false, [](S) -> const DynamicColor& { return primaryFixedDim(); },
                                [](S) -> const DynamicColor& { return primaryFixed(); }, 4.5, {}})

KS_ROLE(secondary, Config{"secondary", secondaryP, [](S s) { return ld(s, 40, 80); }, true, hs, {}, 4.5,
                    pairOf(secondaryContainer, secondary, TonePolarity::nearer, false)})
KS_ROLE(onSecondary, Config{"on_secondary", secondaryP, [](S s) { return isMono(s) ? ld(s, 100, 10) : ld(s, 100, 20); },
                      false, [](S) -> const DynamicColor& { return secondary(); }, {}, 7.0, {}})
KS_ROLE(secondaryContainer, Config{"secondary_container", secondaryP, secondaryContainerTone, true, hs, {}, 1.0,
                             pairOf(secondaryContainer, secondary, TonePolarity::nearer, false)})
KS_ROLE(onSecondaryContainer, Config{"on_secondary_container", secondaryP,
                               [](S s) {
                                 if (isMono(s)) return ld(s, 10, 90);
                                 if (!isContent(s)) return ld(s, 30, 90);
                                 // Starts from the container's raw tone. getTone then checks the
                                 // result against the container's adjusted tone and corrects it
                                 // again if the pair rule moved the container.
                                 return DynamicColor::foregroundTone(secondaryContainer().tone(s), 4.5);
                               },
                               false, [](S) -> const DynamicColor& { return secondaryContainer(); }, {}, 4.5, {}})
KS_ROLE(secondaryFixed, Config{"secondary_fixed", secondaryP, [](S s) { return isMono(s) ? 80.0 : 90.0; }, true, hs, {},
                         1.0, pairOf(secondaryFixed, secondaryFixedDim, TonePolarity::lighter, true)})
KS_ROLE(secondaryFixedDim, Config{"secondary_fixed_dim", secondaryP, [](S s) { return isMono(s) ? 70.0 : 80.0; }, true,
                            hs, {}, 1.0, pairOf(secondaryFixed, secondaryFixedDim, TonePolarity::lighter, true)})
KS_ROLE(onSecondaryFixed, Config{"on_secondary_fixed", secondaryP, [](S) { return 10.0; }, false,
                           [](S) -> const DynamicColor& { return secondaryFixedDim(); },
                           [](S) -> const DynamicColor& { return secondaryFixed(); }, 7.0, {}})
KS_ROLE(onSecondaryFixedVariant, Config{"on_secondary_fixed_variant", secondaryP,
                                  [](S s) { return isMono(s) ? 25.0 : 30.0; }, false,
                                  [](S) -> const DynamicColor& { return secondaryFixedDim(); },
                                  [](S) -> const DynamicColor& { return secondaryFixed(); }, 4.5, {}})

KS_ROLE(tertiary, Config{"tertiary", tertiaryP, [](S s) { return isMono(s) ? ld(s, 25, 90) : ld(s, 40, 80); }, true, hs,
                   {}, 4.5, pairOf(tertiaryContainer, tertiary, TonePolarity::nearer, false)})
KS_ROLE(onTertiary, Config{"on_tertiary", tertiaryP, [](S s) { return isMono(s) ? ld(s, 90, 10) : ld(s, 100, 20); },
                     false, [](S) -> const DynamicColor& { return tertiary(); }, {}, 7.0, {}})
KS_ROLE(tertiaryContainer, Config{"tertiary_container", tertiaryP, tertiaryContainerTone, true, hs, {}, 1.0,
                            pairOf(tertiaryContainer, tertiary, TonePolarity::nearer, false)})
KS_ROLE(onTertiaryContainer, Config{"on_tertiary_container", tertiaryP,
                              [](S s) {
                                // On the light container tone of 49, 100 gives 105 / 22.6 = 4.6,
                                // just over the required 4.5.
                                if (isMono(s)) return ld(s, 100, 0);
                                if (!isContent(s)) return ld(s, 30, 90);
                                return DynamicColor::foregroundTone(tertiaryContainer().tone(s), 4.5);
                              },
                              false, [](S) -> const DynamicColor& { return tertiaryContainer(); }, {}, 4.5, {}})
KS_ROLE(tertiaryFixed, Config{"tertiary_fixed", tertiaryP, [](S s) { return isMono(s) ? 40.0 : 90.0; }, true, hs, {},
                        1.0, pairOf(tertiaryFixed, tertiaryFixedDim, TonePolarity::lighter, true)})
KS_ROLE(tertiaryFixedDim, Config{"tertiary_fixed_dim", tertiaryP, [](S s) { return isMono(s) ? 30.0 : 80.0; }, true, hs,
                           {}, 1.0, pairOf(tertiaryFixed, tertiaryFixedDim, TonePolarity::lighter, true)})
KS_ROLE(onTertiaryFixed, Config{"on_tertiary_fixed", tertiaryP, [](S s) { return isMono(s) ? 100.0 : 10.0; }, false,
                          [](S) -> const DynamicColor& { return tertiaryFixedDim(); },
                          [](S) -> const DynamicColor& { return tertiaryFixed(); }, 7.0, {}})
KS_ROLE(onTertiaryFixedVariant, Config{"on_tertiary_fixed_variant", tertiaryP,
                                 [](S s) { return isMono(s) ? 90.0 : 30.0; }, false,
                                 [](S) -> const DynamicColor& { return tertiaryFixedDim(); },
                                 [](S) -> const DynamicColor& { return tertiaryFixed(); }, 4.5, {}})

KS_ROLE(error, Config{"error", errorP, [](S s) { return ld(s, 40, 80); }, true, hs, {}, 4.5,
                pairOf(errorContainer, error, TonePolarity::nearer, false)})
KS_ROLE(onError, Config{"on_error", errorP, [](S s) { return ld(s, 100, 20); }, false,
                  [](S) -> const DynamicColor& { return error(); }, {}, 7.0, {}})
KS_ROLE(errorContainer, Config{"error_container", errorP, [](S s) { return ld(s, 90, 30); }, true, hs, {}, 1.0,
                         pairOf(errorContainer, error, TonePolarity::nearer, false)})
KS_ROLE(onErrorContainer, Config{"on_error_container", errorP, [](S s) { return isMono(s) ? ld(s, 10, 90) : ld(s, 30, 90); },
                           false, [](S) -> const DynamicColor& { return errorContainer(); }, {}, 4.5, {}})

#undef KS_ROLE

const std::vector<const DynamicColor*>& allRoles() {
  // The first call creates every role not yet in use. The pointers refer to the statics
  // themselves, so they match the addresses used in pairs; a new role has to be added here as well
  // as defined.
  static const std::vector<const DynamicColor*> roles{
      &surface(), &surfaceDim(), &surfaceBright(), &surfaceContainerLowest(), &surfaceContainerLow(),
      &surfaceContainer(), &surfaceContainerHigh(), &surfaceContainerHighest(), &onSurface(), &onSurfaceVariant(),
      &outline(), &outlineVariant(), &shadow(), &scrim(), &inverseSurface(), &inverseOnSurface(), &inversePrimary(),
      &primary(), &onPrimary(), &primaryContainer(), &primaryFixed(), &primaryFixedDim(), &onPrimaryFixed(),
      &onPrimaryFixedVariant(), &secondary(), &onSecondary(), &secondaryContainer(), &onSecondaryContainer(),
      &secondaryFixed(), &secondaryFixedDim(), &onSecondaryFixed(), &onSecondaryFixedVariant(), &tertiary(),
      &onTertiary(), &tertiaryContainer(), &onTertiaryContainer(), &tertiaryFixed(), &tertiaryFixedDim(),
      &onTertiaryFixed(), &onTertiaryFixedVariant(), &error(), &onError(), &errorContainer(), &onErrorContainer()};
  return roles;
}

}  // namespace MaterialDynamicColors
}  // namespace tessel
