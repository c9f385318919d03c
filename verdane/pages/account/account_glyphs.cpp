/*
 * Draws the account pages' icons from path strings and circles. A macro turns each entry into a
 * function that builds its glyph through one shared helper on the first call and hands out that
 * same glyph from then on. The helpers are private to this file, so a new icon needs an entry here
 * and a declaration in the header.
 */
#include "verdane/pages/account/account_glyphs.h"

namespace ks::pages::AccountGlyphs {

namespace {

// Paths come first and the extra shapes after them, whatever their order in the entry's drawing.
// The extra shapes are taken by value, so they can be moved into the glyph without touching the
// caller's.
tessel::GlyphPtr paths(std::initializer_list<const char*> list, std::vector<tessel::GlyphShapePtr> extra = {}) {
  std::vector<tessel::GlyphShapePtr> shapes;
  for (const char* p : list) shapes.push_back(std::make_shared<tessel::GlyphPath>(QString::fromLatin1(p)));
  for (auto& s : extra) shapes.push_back(std::move(s));
  return std::make_shared<tessel::Glyph>(std::move(shapes));
}
tessel::GlyphShapePtr ring(double x = 12, double y = 12, double r = 8.5) { return std::make_shared<tessel::GlyphCircle>(x, y, r); }

}  // namespace

// The variadic part is needed because the preprocessor splits braced lists at their commas;
// __VA_ARGS__ puts them back together. The static is initialised once, even with several threads
// calling, and callers share the resulting glyph.
#define KS_GLYPH(name, ...)          \
  tessel::GlyphPtr name() {          \
    static auto g = paths(__VA_ARGS__); \
    return g;                        \
  }

// Capital letters in a path are absolute positions and small ones are relative steps: "M4 7.5a2 2
// 0 0 1 2-2" starts at 4, 7.5 and its arc ends at 6, 5.5.
KS_GLYPH(wallet, {"M4 7.5a2 2 0 0 1 2-2h11.5v3", "M4 7.5v10a2 2 0 0 0 2 2h13.5v-11h-13.5a2 2 0 0 1-2-2",
                  "M15.5 14h1.5"})
KS_GLYPH(bank, {"M3.5 9.5l8.5-5 8.5 5z", "M6 10v7", "M10 10v7", "M14 10v7", "M18 10v7", "M3.5 19.5h17"})
KS_GLYPH(swap, {"M4.5 8.5h14", "M15 5l3.5 3.5-3.5 3.5", "M19.5 15.5h-14", "M9 12l-3.5 3.5 3.5 3.5"})
KS_GLYPH(barChart, {"M4 20h16", "M6.5 16.5v-5", "M11 16.5v-10", "M15.5 16.5v-7", "M20 16.5v-3"})
KS_GLYPH(people, {"M3.5 19a5.5 5.5 0 0 1 11 0", "M15.5 13.5a4.5 4.5 0 0 1 5 5.5"},
         {ring(9, 8.5, 3.3), ring(16.5, 8.5, 2.6)})
KS_GLYPH(percent, {"M18 6l-12 12"}, {ring(7.5, 7.5, 2.3), ring(16.5, 16.5, 2.3)})
KS_GLYPH(receipt, {"M6 3.5h12v17l-2-1.4-2 1.4-2-1.4-2 1.4-2-1.4-2 1.4z", "M9 8.5h6", "M9 12h6", "M9 15.5h3.5"})
KS_GLYPH(qr, {"M4 4h6v6h-6z", "M14 4h6v6h-6z", "M4 14h6v6h-6z", "M14 14h2.5v2.5", "M20 14v6h-6", "M17.5 17.5v2.5"})
KS_GLYPH(copy, {"M8.5 8.5h11v11h-11z", "M15.5 8.5v-4h-11v11h4"})
KS_GLYPH(inbox, {"M4 13.5l2.5-8h11l2.5 8v5.5h-16z", "M4 13.5h4.5l1 2h5l1-2h4.5"})
KS_GLYPH(codeBrackets, {"M8.5 7l-5 5 5 5", "M15.5 7l5 5-5 5", "M13.5 5l-3 14"})
KS_GLYPH(plus, {"M12 5v14", "M5 12h14"})
KS_GLYPH(calendar, {"M4.5 6.5h15v13h-15z", "M4.5 10.5h15", "M8.5 4v4", "M15.5 4v4"})
KS_GLYPH(upload, {"M12 19.5v-14", "M6.5 11l5.5-5.5 5.5 5.5"})
KS_GLYPH(pie, {"M12 3.5v8.5h8.5", "M12 3.5a8.5 8.5 0 1 0 8.5 8.5"})
KS_GLYPH(shield, {"M12 3.5l7 2.8v5.2c0 4.4-3 7.8-7 9-4-1.2-7-4.6-7-9v-5.2z", "M9 12l2.2 2.2 4-4.2"})
KS_GLYPH(eye, {"M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5-9.5-6.5-9.5-6.5z"}, {ring(12, 12, 2.8)})
KS_GLYPH(eyeOff, {"M2.5 12s3.5-6.5 9.5-6.5 9.5 6.5 9.5 6.5-3.5 6.5-9.5 6.5-9.5-6.5-9.5-6.5z", "M4 4l16 16"},
         {ring(12, 12, 2.8)})
KS_GLYPH(devices, {"M3.5 5.5h13v9h-13z", "M1.5 17.5h17", "M17.5 9.5h5v10h-5z"})
KS_GLYPH(bag, {"M5 8h14l-1 12h-12z", "M9 10v-3a3 3 0 0 1 6 0v3"})
KS_GLYPH(renew, {"M19.5 12a7.5 7.5 0 1 1-2.2-5.3", "M19.5 4.5v3.5h-3.5"})
KS_GLYPH(card, {"M3.5 6h17v12h-17z", "M3.5 10h17", "M7 14.5h3"})
KS_GLYPH(emptyCircle, {}, {ring()})
KS_GLYPH(cloudOff, {"M7 18.5h10.5a3.5 3.5 0 0 0 .6-6.95 6 6 0 0 0-11.4-1.3 4.2 4.2 0 0 0 .3 8.25z", "M4 4l16 16"})
KS_GLYPH(orders, {"M5.5 3.5h13v17h-13z", "M8.5 8h7", "M8.5 12h7", "M8.5 16h4"})
KS_GLYPH(ticket, {"M3.5 7h17v3a2 2 0 0 0 0 4v3h-17v-3a2 2 0 0 0 0-4z", "M14 7v10"})
KS_GLYPH(globe, {"M3.5 12h17", "M12 3.5c2.5 2.5 3.5 5.5 3.5 8.5s-1 6-3.5 8.5", "M12 3.5c-2.5 2.5-3.5 5.5-3.5 8.5s1 6 3.5 8.5"},
         {ring()})
KS_GLYPH(gift, {"M4 9h16v4h-16z", "M5.5 13v7h13v-7", "M12 9v11", "M12 9c-1-3-5-4-5-1.5s5 1.5 5 1.5",
                "M12 9c1-3 5-4 5-1.5s-5 1.5-5 1.5"})
KS_GLYPH(key, {"M10.5 13.5l8-8", "M16 8l2.5 2.5", "M13.5 10.5l2 2"}, {ring(7.5, 16.5, 3.5)})
KS_GLYPH(gear, {"M12 3.5v2.5", "M12 18v2.5", "M3.5 12h2.5", "M18 12h2.5", "M6 6l1.8 1.8", "M16.2 16.2l1.8 1.8",
                "M6 18l1.8-1.8", "M16.2 7.8l1.8-1.8"},
         {ring(12, 12, 5.5), ring(12, 12, 2.2)})
KS_GLYPH(logout, {"M10 4.5h-5.5v15h5.5", "M9.5 12h10.5", "M16.5 8.5l3.5 3.5-3.5 3.5"})
KS_GLYPH(chevronDown, {"M6.5 9.5l5.5 5.5 5.5-5.5"})

#undef KS_GLYPH

}  // namespace ks::pages::AccountGlyphs
