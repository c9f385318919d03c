#pragma once
// Contrast ratios between tones (L*). -1 means the request cannot be met.

namespace tessel::Contrast {

double ratioOfTones(double toneA, double toneB);
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

}  // namespace tessel::Contrast
