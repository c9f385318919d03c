#pragma once
// The kit's cache of generated colour schemes, because generating one is costly.
#include "tessel_ui/theme/color_scheme.h"

#include <functional>
#include <list>
#include <unordered_map>

namespace tessel {

// What one generated scheme is made from.
struct SchemeSeed {
  Argb seed = 0;
  Brightness brightness = Brightness::light;
  ColorStyle style = ColorStyle::vivid;
  bool pureBlack = false;
  friend bool operator==(const SchemeSeed&, const SchemeSeed&) = default;
};

// Generated schemes by seed, at most `capacity`; a lookup makes its entry the most recent and the
// least recent goes first. UI thread only.
class ColorSchemeCache {
 public:
  using Generate = std::function<ColorSchemePtr(const SchemeSeed&)>;
  // The default generates the seeded scheme with its pure-black choice.
  explicit ColorSchemeCache(Generate generate = {}, size_t capacity = 64);
  ColorSchemePtr get(const SchemeSeed& seed);
  size_t size() const { return order_.size(); }

 private:
  struct Hash {
    size_t operator()(const SchemeSeed& s) const;
  };
  using Entry = std::pair<SchemeSeed, ColorSchemePtr>;
  Generate generate_;
  size_t capacity_;
  std::list<Entry> order_;
  std::unordered_map<SchemeSeed, std::list<Entry>::iterator, Hash> index_;
};

// The process's one cache of generated schemes (64): every seeded scheme is taken from it (the
// kit's default theme included), because generating one is costly. UI thread only.
ColorSchemePtr cachedColorScheme(const SchemeSeed& seed);

}  // namespace tessel
