/*
 * Keeps generated colour schemes in a list ordered from least to most recently used, with a hash
 * index of iterators into that list. Both containers must change together.
 */
#include "tessel_ui/theme/scheme_cache.h"

namespace tessel {

ColorSchemeCache::ColorSchemeCache(Generate generate, size_t capacity)
    : generate_(generate ? std::move(generate)
                         : Generate([](const SchemeSeed& s) {
                             return ColorSchemeExtension::toPureBlack(
                                 seededColorScheme(s.brightness, colorOf(s.seed), s.style), s.pureBlack);
                           })),
      capacity_(capacity) {}

size_t ColorSchemeCache::Hash::operator()(const SchemeSeed& s) const {
  // Fields that overlap in the hash cost only collisions, since equality compares them all.
  return (size_t(s.seed) << 4) ^ (size_t(s.brightness) << 3) ^ (size_t(s.style) << 1) ^ size_t(s.pureBlack);
}

ColorSchemePtr ColorSchemeCache::get(const SchemeSeed& seed) {
  if (auto found = index_.find(seed); found != index_.end()) {
    // Splicing moves the node without invalidating its iterator, so the index needs no update.
    order_.splice(order_.end(), order_, found->second);
    return found->second->second;
  }
  order_.emplace_back(seed, generate_(seed));
  index_.emplace(seed, std::prev(order_.end()));
  if (order_.size() > capacity_) {
    // The index entry goes first, because its key is read from the list node about to be removed.
    index_.erase(order_.front().first);
    order_.pop_front();
  }
  return order_.back().second;
}

ColorSchemePtr cachedColorScheme(const SchemeSeed& seed) {
  static ColorSchemeCache cache;
  return cache.get(seed);
}

}  // namespace tessel
