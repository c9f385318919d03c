// Building ropes from text, and the UTF-8 conversions of the bridge's texts.
#include "native/hostlink/rope.h"
#include <algorithm>
#include <utility>

namespace hostlink {

using rope::isHighSurrogate;
using rope::isLowSurrogate;

Rope::Rope(std::u16string_view text) {
  RopeBuilder b;
  b.addUnits(text);
  b.finish(root_);
}

// Cuts one leaf off the front of pending_. If the cut would separate a surrogate pair, the high
// half stays behind and starts the next leaf, so pending_ may hold one unit afterwards.
void RopeBuilder::flushLeaf(size_t units) {
  // A pair stays in one leaf.
  if (units > 1 && isHighSurrogate(pending_[units - 1])) --units;
  leaves_.push_back(rope::makeLeaf(std::u16string_view(pending_).substr(0, units)));
  pending_.erase(0, units);
  // Judged afresh from the rest: a high half left behind keeps the next leaf wide, an empty rest
  // lets it start narrow.
  pendingWide_ = std::any_of(pending_.begin(), pending_.end(), [](char16_t u) { return u > 0xFF; });
}

void RopeBuilder::emit(char16_t u) {
  // The high half has already counted the pair, so a low half adds nothing.
  if (!isLowSurrogate(u)) ++chars_;
  if (u > 0xFF && !pendingWide_) {
    // The narrow units so far make a leaf of their own rather than doubling in a wide one.
    if (pending_.size() >= rope::kLeafBytes / 2) flushLeaf(pending_.size());
    // Must follow the flush, which recomputes the flag. With 3000 narrow units pending, those
    // become one leaf and this unit starts a wide one; with 100, they share its wide leaf.
    pendingWide_ = true;
  }
  pending_.push_back(u);
  size_t cap = pendingWide_ ? rope::kLeafBytes / 2 : rope::kLeafBytes;
  if (pending_.size() >= cap) flushLeaf(cap);
}

// CR LF becomes LF; a CR held back until the next unit shows which it is.
void RopeBuilder::put(char16_t u) {
  // For CR CR LF the second CR releases the first and is held in turn, then the LF drops it: the
  // result is CR LF.
  if (heldCr_) {
    heldCr_ = false;
    if (u != u'\n') emit(u'\r');
  }
  if (u == u'\r') {
    heldCr_ = true;
    return;
  }
  emit(u);
}

void RopeBuilder::addUnits(std::u16string_view units) {
  for (char16_t u : units) {
    // A high surrogate waits here, across calls too, until the next unit shows whether it is half
    // of a pair. If not, U+FFFD takes its place and the unit itself is still handled below.
    if (heldHigh_) {
      char16_t high = std::exchange(heldHigh_, 0);
      if (isLowSurrogate(u)) {
        put(high);
        put(u);
        continue;
      }
      put(u'\uFFFD');
    }
    if (isHighSurrogate(u)) heldHigh_ = u;
    else put(isLowSurrogate(u) ? u'\uFFFD' : u);
  }
  // There is no status to return, so the failure is kept for finish().
  if (chars_ > maxChars_) failed_ = true;
}

RopeBuilder::Status RopeBuilder::addUtf8(std::string_view bytes) {
  static const uint32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
  const size_t cap = rope::kLeafBytes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = uint8_t(bytes[i]);
    // A held CR must go through put(), since this byte may be its LF, and a wide leaf fills at
    // half as many units, which emit() watches. Full leaves are flushed at once, so there is room
    // for at least this byte.
    if (seqNeed_ == 0 && !heldCr_ && !pendingWide_ && b < 0x80 && b != '\r') {
      // A run of ASCII into a narrow leaf.
      size_t room = cap - pending_.size(), n = 0;
      while (n < room && i + n < bytes.size() && uint8_t(bytes[i + n]) < 0x80 && bytes[i + n] != '\r') ++n;
      size_t at = pending_.size();
      pending_.resize(at + n);
      std::copy(bytes.begin() + ptrdiff_t(i), bytes.begin() + ptrdiff_t(i + n), pending_.begin() + ptrdiff_t(at));
      chars_ += n;
      // The loop's own ++i steps over the last byte of the run.
      i += n - 1;
      if (pending_.size() >= cap) flushLeaf(cap);
      continue;
    }
    if (seqNeed_ == 0) {
      if (b < 0x80) {
        put(char16_t(b));
        continue;
      }
      if ((b & 0xE0) == 0xC0) seq_ = b & 0x1F, seqLen_ = 2;
      else if ((b & 0xF0) == 0xE0) seq_ = b & 0x0F, seqLen_ = 3;
      else if ((b & 0xF8) == 0xF0) seq_ = b & 0x07, seqLen_ = 4;
      else return Status::notUtf8;
      seqNeed_ = seqLen_ - 1;
      continue;
    }
    if ((b & 0xC0) != 0x80) return Status::notUtf8;
    seq_ = (seq_ << 6) | (b & 0x3F);
    // The sequence's state lives in members, so the next piece can go on in mid-character.
    if (--seqNeed_ > 0) continue;
    // Refuses overlong forms, values past Unicode's end and encoded surrogates: C0 80 decodes to
    // 0, below the 0x80 that two bytes must reach.
    if (seq_ < minOf[seqLen_] || seq_ > 0x10FFFF || (seq_ >= 0xD800 && seq_ <= 0xDFFF)) return Status::notUtf8;
    if (seq_ >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
      put(char16_t(0xD800 + ((seq_ - 0x10000) >> 10)));
      put(char16_t(0xDC00 + ((seq_ - 0x10000) & 0x3FF)));
    } else {
      put(char16_t(seq_));
    }
  }
  if (chars_ > maxChars_) return Status::tooLong;
  return Status::ok;
}

RopeBuilder::Status RopeBuilder::finish(rope::NodeRef& root) {
  if (seqNeed_ > 0) return Status::notUtf8;
  if (heldHigh_) {
    heldHigh_ = 0;
    put(u'\uFFFD');
  }
  if (heldCr_) {
    heldCr_ = false;
    emit(u'\r');
  }
  // Checked again because a held CR or high surrogate is counted only above. On failure `root` is
  // left untouched.
  if (failed_ || chars_ > maxChars_) return Status::tooLong;
  while (!pending_.empty()) flushLeaf(pending_.size());
  // Empty text leaves no leaves and so a null root, which Rope reads as length 0. chars_ is not
  // reset, so a finished builder is not ready for another text.
  root = rope::packTree(std::move(leaves_));
  leaves_.clear();
  return Status::ok;
}

// Unlike RopeBuilder, this keeps CR LF as it is and treats a sequence cut at the end as malformed.
std::optional<std::u16string> from8(std::string_view b) {
  std::u16string out;
  out.reserve(b.size());
  size_t i = 0;
  while (i < b.size()) {
    uint8_t c = uint8_t(b[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else return std::nullopt;
    if (i + n > b.size()) return std::nullopt;
    for (size_t k = 1; k < n; ++k) {
      uint8_t cc = uint8_t(b[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const uint32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minOf[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

std::string to8(std::u16string_view u) {
  // At most three bytes per unit (a pair's four bytes come from two units).
  std::string out(u.size() * 3, '\0');
  char* o = out.data();
  for (size_t i = 0; i < u.size(); ++i) {
    uint32_t cp = u[i];
    if (cp < 0x80) {
      *o++ = char(cp);
      continue;
    }
    // Joins a pair into one code point; a half without its partner becomes U+FFFD below, so the
    // output is well-formed UTF-8.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x800) {
      *o++ = char(0xC0 | (cp >> 6));
      *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *o++ = char(0xE0 | (cp >> 12));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
    } else {
      *o++ = char(0xF0 | (cp >> 18));
      *o++ = char(0x80 | ((cp >> 12) & 0x3F));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
    }
  }
  out.resize(size_t(o - out.data()));
  return out;
}

}  // namespace hostlink
