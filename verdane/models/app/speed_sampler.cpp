/*
 * Turns successive polls of tracker counters into speeds and picks out the records the caller
 * needs afresh. Each poll takes the previous TrackerSamples and returns new ones, so the state
 * travels through the arguments and no globals are kept. Records are matched between polls by id
 * hash, while a content hash without counters and speeds tells whether the rest changed. pollAfter
 * packs the previous state into a function that needs only the new list.
 */
#include "verdane/models/app/speed_sampler.h"
#include <QHash>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace ks {

// Works on whole UTF-16 units with arithmetic wrapping at 64 bits, and the order of the characters
// counts. An empty id gives the starting value.
uint64_t trackerIdHash(const QString& id) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (QChar c : id) {
    h ^= uint64_t(c.unicode());
    h *= 0x100000001b3ULL;
  }
  return h;
}

namespace {
// A cheap deterministic hash for the per-poll content comparison: every field of the record,
// lists element by element; texts by their UTF-16 units, eight bytes at a time.
inline uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdULL;
}

// The byte length goes into the seed, so zero padding in the tail cannot make texts of different
// length look alike by itself. Five characters are 10 bytes: one full word, then a tail of 2.
// Words are read in the machine's byte order, so the result is for comparison within a process,
// not for storage.
uint64_t textHash(const QString& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.constData());
  const size_t n = size_t(s.size()) * sizeof(QChar);
  uint64_t h = 0xcbf29ce484222325ULL ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = mix(h, w);
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p + i, n - i);
  return mix(h, tail);
}

template <class T>
uint64_t fieldHash(const T& v) {
  if constexpr (std::is_same_v<T, QString>) {
    return textHash(v);
  } else if constexpr (std::is_same_v<T, QDateTime>) {
    // The offset is part of the hash, so the same instant in another time zone counts as changed.
    // An invalid time gets a fixed value.
    return v.isValid() ? uint64_t(v.toMSecsSinceEpoch()) * 31 + uint64_t(v.offsetFromUtc()) : 0x5a5a;
  } else if constexpr (IsOptional<T>::value) {
    return v ? mix(1, fieldHash(*v)) : 0x1234567ULL;
  } else if constexpr (IsList<T>::value) {
    uint64_t h = uint64_t(v.size());
    for (const auto& e : v) h = mix(h, fieldHash(e));
    return h;
  } else if constexpr (Record<T>) {
    uint64_t h = 0x84222325ULL;
    forEachField<T>([&](const auto& f) { h = mix(h, fieldHash(v.*(f.ptr))); });
    return h;
  } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    return uint64_t(v);
  } else {
    return uint64_t(valueHash(v));
  }
}
}  // namespace

uint64_t trackerContentHash(const TrackerInfo& t) {
  // Every field except the counters and speeds, without a copy.
  uint64_t h = 0x84222325ULL;
  forEachField<TrackerInfo>([&](const auto& f) {
    const auto& v = t.*(f.ptr);
    // Fields are recognised by their address within the record. The four skipped ones mix in a
    // constant, so traffic alone leaves the hash unchanged.
    const void* p = &v;
    if (p == &t.upload || p == &t.download || p == &t.uploadSpeed || p == &t.downloadSpeed) {
      h = mix(h, 0);
      return;
    }
    h = mix(h, fieldHash(v));
  });
  return h;
}

namespace {
constexpr int64_t kMinInterval = 500000;  // half a second, in microseconds

// Units per second, with dt in microseconds: 3000 against 1000 over 2000000 gives 1000. A counter
// that went backwards gives 0. The caller must pass a positive dt.
int64_t speedOf(int64_t now, int64_t ref, int64_t dt) {
  const double delta = double(std::max<int64_t>(0, now - ref));
  return int64_t(std::llround(delta / (double(dt) / 1e6)));
}
}  // namespace

TrackerPollResult pollTrackerInfos(const QList<TrackerInfo>& polled, const TrackerSamples& previous,
                                   int64_t t, const std::vector<int32_t>& generations) {
  constexpr int H = TrackerSamples::kHistory;
  std::unordered_map<uint64_t, size_t> index;
  index.reserve(previous.size());
  for (size_t p = 0; p < previous.size(); ++p) index[previous.idHashes[p]] = p;  // the later wins

  const size_t n = size_t(polled.size());
  TrackerPollResult out;
  TrackerSamples& s = out.samples;
  s.idHashes.resize(n);
  s.contentHashes.resize(n);
  // A row holds the current counters in 0 and 1, the speeds in 2 and 3, and the reference counters
  // and their time in 4 to 6. Row i belongs to polled record i, as in the other arrays.
  s.history.assign(n * H, 0);
  s.slotOf.assign(n, -1);
  s.generations.assign(n, 0);

  for (size_t i = 0; i < n; ++i) {
    const TrackerInfo& rec = polled[qsizetype(i)];
    const uint64_t h = trackerIdHash(rec.id);
    const uint64_t c = trackerContentHash(rec);
    auto it = index.find(h);
    const bool known = it != index.end();
    const size_t p = known ? it->second : 0;
    s.idHashes[i] = h;
    s.contentHashes[i] = c;

    int64_t* cur = &s.history[i * H];
    cur[0] = rec.upload;
    cur[1] = rec.download;
    bool carried = false;
    if (known) {
      const int64_t* prev = &previous.history[p * H];
      const int64_t dt = t - prev[6];
      // Keeps the old speeds and the old reference, so short gaps add up: with polls at 0, 0.3 and
      // 0.6 s, the second carries everything over and the third measures across the full 0.6 s. A
      // clock set back gives a negative dt and lands here too.
      if (dt < kMinInterval) {
        for (int k = 2; k < H; ++k) cur[k] = prev[k];
        carried = true;
      } else {
        cur[2] = speedOf(rec.upload, prev[4], dt);
        cur[3] = speedOf(rec.download, prev[5], dt);
      }
    }
    // A new tracker or a finished measurement starts the next interval here. A new one keeps speed
    // 0 until a poll at least half a second later.
    if (!carried) {
      cur[4] = rec.upload;
      cur[5] = rec.download;
      cur[6] = t;
    }

    bool slotKnown = false;
    if (known) {
      const int32_t slot = previous.slotOf[p];
      // A slot is reused only while its generation is still the one noted last time; otherwise it
      // stays -1 and the record is sent again.
      if (slot >= 0 && size_t(slot) < generations.size() && generations[size_t(slot)] == previous.generations[p]) {
        s.slotOf[i] = slot;
        s.generations[i] = previous.generations[p];
        slotKnown = true;
      }
    }
    // A skipped record still has its new counters and speeds in samples.history. The slot test
    // comes first because p means something only for a known tracker.
    if (slotKnown && c == previous.contentHashes[p]) continue;
    TrackerInfo f = rec;
    f.uploadSpeed = cur[2];
    f.downloadSpeed = cur[3];
    out.fresh.append(std::move(f));
    // Parallel to fresh: the position in polled, which also indexes the sample arrays.
    out.freshAt.push_back(int32_t(i));
  }
  return out;
}

TrackerPollResult pollTrackerInfos(const QList<TrackerInfo>& polled, const TrackerSamples& previous,
                                   const QDateTime& pollTime, const std::vector<int32_t>& generations) {
  // Milliseconds become the microseconds that the interval arithmetic expects.
  return pollTrackerInfos(polled, previous, pollTime.toMSecsSinceEpoch() * 1000, generations);
}

std::function<TrackerPollResult(const QList<TrackerInfo>&)> pollAfter(TrackerSamples previous,
                                                                      std::vector<int32_t> generations,
                                                                      std::optional<QDateTime> pollTime) {
  // The closure owns its copies of the samples and generations, so it can run after the caller's
  // are gone. Without a pollTime the clock is read when the closure runs, not when it is made.
  return [previous = std::move(previous), generations = std::move(generations),
          pollTime](const QList<TrackerInfo>& polled) {
    return pollTrackerInfos(polled, previous, pollTime.value_or(QDateTime::currentDateTime()), generations);
  };
}

}  // namespace ks
