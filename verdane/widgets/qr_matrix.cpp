/*
 * Encodes text as a QR grid by picking the smallest version that holds it, packing the bits,
 * adding Reed-Solomon codewords and laying the result around the fixed patterns. The version is
 * the index into both tables and decides the grid size, so it must stay between 1 and 40
 * throughout. Builder marks the function patterns first, and that map then steers data placement
 * and masking. Format and version bits go in last, once the mask with the lowest penalty is known.
 */
#include "verdane/widgets/qr_matrix.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ks::widgets {

namespace {

// Level M block structure per version: EC codewords per block, then (blocks, data codewords) of
// the two groups.
struct BlockLayout {
  // Both groups share one ec length. Where a second group exists, its blocks hold exactly one data
  // codeword more than those of the first.
  int ec, blocks1, data1, blocks2, data2;
};

// Entry 0 is filler, so that a version indexes the table directly.
constexpr std::array<BlockLayout, 41> kBlocks{{
    {0, 0, 0, 0, 0},       {10, 1, 16, 0, 0},     {16, 1, 28, 0, 0},     {26, 1, 44, 0, 0},
    {18, 2, 32, 0, 0},     {24, 2, 43, 0, 0},     {16, 4, 27, 0, 0},     {18, 4, 31, 0, 0},
    {22, 2, 38, 2, 39},    {22, 3, 36, 2, 37},    {26, 4, 43, 1, 44},    {30, 1, 50, 4, 51},
    {22, 6, 36, 2, 37},    {22, 8, 37, 1, 38},    {24, 4, 40, 5, 41},    {24, 5, 41, 5, 42},
    {28, 7, 45, 3, 46},    {28, 10, 46, 1, 47},   {26, 9, 43, 4, 44},    {26, 3, 44, 11, 45},
    {26, 3, 41, 13, 42},   {26, 17, 42, 0, 0},    {28, 17, 46, 0, 0},    {28, 4, 47, 14, 48},
    {28, 6, 45, 14, 46},   {28, 8, 47, 13, 48},   {28, 19, 46, 4, 47},   {28, 22, 45, 3, 46},
    {28, 3, 45, 23, 46},   {28, 21, 45, 7, 46},   {28, 19, 47, 10, 48},  {28, 2, 46, 29, 47},
    {28, 10, 46, 23, 47},  {28, 14, 46, 21, 47},  {28, 14, 46, 23, 47},  {28, 12, 47, 26, 48},
    {28, 6, 47, 34, 48},   {28, 29, 46, 14, 47},  {28, 13, 46, 32, 47},  {28, 40, 47, 7, 48},
    {28, 18, 47, 31, 48},
}};

// Alignment pattern centre coordinates per version (zero-terminated).
constexpr std::array<std::array<uint8_t, 8>, 41> kAlignment{{
    {},
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
}};

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1, built once.
struct Galois {
  std::array<uint8_t, 256> exp{};
  std::array<uint8_t, 256> log{};
  Galois() {
    for (int i = 0; i < 8; ++i) exp[size_t(i)] = uint8_t(1 << i);
    // Multiplies the reduction x^8 = x^4 + x^3 + x^2 + 1 by x^(i - 8). For i = 8 this gives 16 ^ 8
    // ^ 4 ^ 1 = 29.
    for (int i = 8; i < 256; ++i) exp[size_t(i)] = exp[size_t(i - 4)] ^ exp[size_t(i - 5)] ^ exp[size_t(i - 6)] ^ exp[size_t(i - 8)];
    // Stops at 254 because exp[255] is 1 again and would overwrite log[1] = 0 with 255. Zero has
    // no logarithm, which is why mul tests for it first.
    for (int i = 0; i < 255; ++i) log[exp[size_t(i)]] = uint8_t(i);
  }
  uint8_t mul(uint8_t a, uint8_t b) const {
    if (!a || !b) return 0;
    // Adds exponents modulo 255, the order of the multiplicative group: mul(128, 2) looks up 7 + 1
    // = 8 and returns 29.
    return exp[size_t((log[a] + log[b]) % 255)];
  }
};

const Galois& galois() {
  static const Galois g;
  return g;
}

// The generator polynomial of degree e, highest coefficient first (leading 1 dropped).
std::vector<uint8_t> generator(int e) {
  const Galois& gf = galois();
  std::vector<uint8_t> poly{1};
  // Each round multiplies the polynomial by (x + root), where root is 2 to the power i. For e = 2,
  // {1} becomes {1, 1}, then {1, 3, 2}, and the function returns {3, 2}.
  for (int i = 0; i < e; ++i) {
    std::vector<uint8_t> next(poly.size() + 1, 0);
    uint8_t root = gf.exp[size_t(i)];
    for (size_t k = 0; k < poly.size(); ++k) {
      next[k] ^= poly[k];
      next[k + 1] ^= gf.mul(poly[k], root);
    }
    poly = std::move(next);
  }
  poly.erase(poly.begin());
  return poly;
}

// Polynomial long division done as a shift register, giving gen.size() error-correction bytes. The
// generator must not be empty, since rem[0] is read for the first data byte.
std::vector<uint8_t> remainder(const uint8_t* data, int count, const std::vector<uint8_t>& gen) {
  const Galois& gf = galois();
  std::vector<uint8_t> rem(gen.size(), 0);
  for (int i = 0; i < count; ++i) {
    uint8_t factor = data[i] ^ rem[0];
    // The leading term cancels by construction, so it is simply shifted out. That is why the
    // generator can omit its leading 1.
    std::rotate(rem.begin(), rem.begin() + 1, rem.end());
    rem.back() = 0;
    if (factor)
      for (size_t k = 0; k < gen.size(); ++k) rem[k] ^= gf.mul(gen[k], factor);
  }
  return rem;
}

// A byte buffer of a fixed capacity written most significant bit first.
class BitWriter {
 public:
  explicit BitWriter(int bytes) : buf_(size_t(bytes), 0) {}
  // Only sets bits, relying on the zeroed buffer, and does not check the capacity, so callers must
  // make sure the bits fit. Writing 0b0100 in 4 bits at position 0 makes the first byte 0x40.
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++pos_)
      if ((value >> i) & 1) buf_[size_t(pos_ >> 3)] |= uint8_t(0x80 >> (pos_ & 7));
  }
  int position() const { return pos_; }
  int capacity() const { return int(buf_.size()) * 8; }
  // Rounds up to the next multiple of 8: 20 becomes 24, and 24 stays.
  void padToByte() { pos_ = (pos_ + 7) & ~7; }
  std::vector<uint8_t> take() { return std::move(buf_); }

 private:
  std::vector<uint8_t> buf_;
  int pos_ = 0;
};

// Division over GF(2): wherever a bit at or above polyDegree is set, the aligned polynomial is
// XORed in to clear it. The result has at most polyDegree bits. For value 1 with 0x537 and degree
// 10, 0x400 ^ 0x537 leaves 0x137.
int bchRemainder(int value, int valueBits, int poly, int polyDegree) {
  int v = value << polyDegree;
  for (int bit = valueBits + polyDegree - 1; bit >= polyDegree; --bit)
    if ((v >> bit) & 1) v ^= poly << (bit - polyDegree);
  return v;
}

// The function patterns of one version (0 = free, 1 = reserved light, 2 = reserved dark).
class Builder {
 public:
  // The order matters: finders come first so that alignment patterns can detect a collision with
  // them, and timing lines come after alignment patterns so that they fill only the gaps.
  explicit Builder(int version) : version_(version), n_(4 * version + 17), fn_(size_t(n_) * size_t(n_), 0) {
    finder(0, 0);
    finder(0, n_ - 7);
    finder(n_ - 7, 0);
    const auto& centres = kAlignment[size_t(version)];
    for (uint8_t r : centres) {
      if (!r) break;
      for (uint8_t c : centres) {
        if (!c) break;
        // Skips centres under a finder. Version 7 has 3 x 3 centre pairs, of which (6, 6), (6, 38)
        // and (38, 6) are dropped. Were the timing lines already drawn, valid centres on row or
        // column 6 would be skipped too.
        if (at(r, c)) continue;
        for (int dr = -2; dr <= 2; ++dr)
          for (int dc = -2; dc <= 2; ++dc)
            set(r + dr, c + dc, std::max(std::abs(dr), std::abs(dc)) == 1 ? QrMatrix::light : QrMatrix::dark);
      }
    }
    for (int k = 8; k <= n_ - 9; ++k) {
      uint8_t v = k % 2 == 0 ? QrMatrix::dark : QrMatrix::light;
      if (!at(6, k)) set(6, k, v);
      if (!at(k, 6)) set(k, 6, v);
    }
    // Format areas and the dark module, light until the mask is known.
    for (int k = 0; k <= 8; ++k) {
      // The checks spare the timing modules at (8, 6) and (6, 8), which the loop above has already
      // set.
      if (!at(8, k)) set(8, k, QrMatrix::light);
      if (!at(k, 8)) set(k, 8, QrMatrix::light);
    }
    for (int k = 0; k < 8; ++k) {
      set(8, n_ - 1 - k, QrMatrix::light);
      set(n_ - 1 - k, 8, QrMatrix::light);
    }
    // From version 7 on, two 18-module areas beside the finders are reserved for the version
    // number, one the transpose of the other.
    if (version >= 7)
      for (int i = 0; i < 18; ++i) {
        set(i / 3, n_ - 11 + i % 3, QrMatrix::light);
        set(n_ - 11 + i % 3, i / 3, QrMatrix::light);
      }
  }

  int size() const { return n_; }
  const std::vector<uint8_t>& functions() const { return fn_; }
  int freeModules() const { return int(std::count(fn_.begin(), fn_.end(), uint8_t(0))); }

  QrMatrixPtr build(const std::vector<uint8_t>& codewords) const {
    // The walk below gives a value to all cells that are still 0, so the grids passed to masking
    // and scoring hold only light and dark.
    std::vector<uint8_t> data = fn_;
    const size_t total = codewords.size() * 8;
    size_t bit = 0;
    bool upward = true;
    for (int right = n_ - 1; right >= 1; right -= 2) {
      // Column 6 is the vertical timing line. Stepping over it shifts the remaining pairs to 5-4,
      // 3-2 and 1-0, so column 0 is still reached.
      if (right == 6) right = 5;
      for (int step = 0; step < n_; ++step) {
        int row = upward ? n_ - 1 - step : step;
        for (int c = 0; c < 2; ++c) {
          int col = right - c;
          size_t idx = size_t(row) * size_t(n_) + size_t(col);
          if (fn_[idx]) continue;
          // Modules left after the last codeword count as light before masking. Version 2 has 359
          // free modules for 44 codewords, or 352 bits, so seven end up here.
          bool on = bit < total && ((codewords[bit >> 3] >> (7 - (bit & 7))) & 1);
          data[idx] = on ? QrMatrix::dark : QrMatrix::light;
          ++bit;
        }
      }
      upward = !upward;
    }
    std::array<double, 8> scores{};
    std::array<std::vector<uint8_t>, 8> grids;
    // Each mask is tried on its own copy while the format and version areas are still light. Those
    // bits are written only into the winner, because the format bits depend on the chosen mask.
    for (int mask = 0; mask < 8; ++mask) {
      grids[size_t(mask)] = data;
      applyMask(grids[size_t(mask)], mask);
      scores[size_t(mask)] = qr_detail::penalty(grids[size_t(mask)], n_);
    }
    int best = qr_detail::chooseMask(scores.data());
    std::vector<uint8_t> grid = std::move(grids[size_t(best)]);
    writeFormat(grid, best);
    if (version_ >= 7) writeVersion(grid);
    return std::make_shared<const QrMatrix>(version_, std::move(grid));
  }

 private:
  uint8_t at(int r, int c) const { return fn_[size_t(r) * size_t(n_) + size_t(c)]; }
  void set(int r, int c, uint8_t v) { fn_[size_t(r) * size_t(n_) + size_t(c)] = v; }
  static void put(std::vector<uint8_t>& g, int n, int r, int c, bool on) {
    g[size_t(r) * size_t(n) + size_t(c)] = on ? QrMatrix::dark : QrMatrix::light;
  }

  void finder(int top, int left) {
    for (int dr = -1; dr <= 7; ++dr)
      for (int dc = -1; dc <= 7; ++dc) {
        int r = top + dr, c = left + dc;
        if (r < 0 || c < 0 || r >= n_ || c >= n_) continue;
        // Distance from the finder's centre: 0 and 1 are the dark core, 2 a light ring, 3 the dark
        // frame and 4 the light separator. The separator's outer sides fall off the grid and are
        // skipped above.
        int ring = std::max(std::abs(dr - 3), std::abs(dc - 3));
        set(r, c, ring == 2 || ring == 4 ? QrMatrix::light : QrMatrix::dark);
      }
  }

  // In the conditions i is the row and j the column. The case numbers are written into the format
  // bits, so reordering them would make readers undo the wrong mask.
  void applyMask(std::vector<uint8_t>& g, int mask) const {
    switch (mask) {
      case 0: return invertWhere(g, [](int i, int j) { return (i + j) % 2 == 0; });
      case 1: return invertWhere(g, [](int i, int) { return i % 2 == 0; });
      case 2: return invertWhere(g, [](int, int j) { return j % 3 == 0; });
      case 3: return invertWhere(g, [](int i, int j) { return (i + j) % 3 == 0; });
      case 4: return invertWhere(g, [](int i, int j) { return (i / 2 + j / 3) % 2 == 0; });
      case 5: return invertWhere(g, [](int i, int j) { return (i * j) % 2 + (i * j) % 3 == 0; });
      case 6: return invertWhere(g, [](int i, int j) { return ((i * j) % 2 + (i * j) % 3) % 2 == 0; });
      default: return invertWhere(g, [](int i, int j) { return (((i + j) % 2) + (i * j) % 3) % 2 == 0; });
    }
  }

  template <class Condition>
  void invertWhere(std::vector<uint8_t>& g, Condition holds) const {
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j) {
        size_t idx = size_t(i) * size_t(n_) + size_t(j);
        // XOR with 1 ^ 2 = 3 swaps light and dark. The free test must use fn_, since g has no
        // zeros left after placement.
        if (!fn_[idx] && holds(i, j)) g[idx] ^= QrMatrix::light ^ QrMatrix::dark;
      }
  }

  void writeFormat(std::vector<uint8_t>& g, int mask) const {
    int value = mask;  // level M: bits 00
    // Five value bits are followed by ten check bits. The final XOR keeps the field from being
    // blank: for mask 0 both parts are zero and the result is 0x5412 itself.
    int bits = ((value << 10) | bchRemainder(value, 5, 0x537, 10)) ^ 0x5412;
    for (int i = 0; i < 15; ++i) {
      bool on = (bits >> i) & 1;
      // One copy runs down column 8, jumping from row 5 to 7 to miss the timing line and
      // continuing at row n - 7 for bit 8. The other runs along row 8 from the right edge and
      // skips column 6 in the same way.
      int row = i <= 5 ? i : i == 6 ? 7 : i == 7 ? 8 : n_ - 15 + i;
      put(g, n_, row, 8, on);
      int col = i <= 7 ? n_ - 1 - i : i == 8 ? 7 : 14 - i;
      put(g, n_, 8, col, on);
    }
    put(g, n_, n_ - 8, 8, true);
  }

  void writeVersion(std::vector<uint8_t>& g) const {
    // Six version bits and twelve check bits. Version 7 gives 0x7000 with remainder 0xC94, so
    // 0x7C94 is written, lowest bit first, to both areas.
    int bits = (version_ << 12) | bchRemainder(version_, 6, 0x1F25, 12);
    for (int i = 0; i < 18; ++i) {
      bool on = (bits >> i) & 1;
      put(g, n_, i / 3, n_ - 11 + i % 3, on);
      put(g, n_, n_ - 11 + i % 3, i / 3, on);
    }
  }

  int version_;
  int n_;
  std::vector<uint8_t> fn_;
};

// Splits the data into consecutive blocks, computes check bytes per block and interleaves both
// parts. The data must hold exactly the codewords the layout describes, as the spans are not
// checked against its size.
std::vector<uint8_t> withErrorCorrection(const std::vector<uint8_t>& data, const BlockLayout& layout) {
  int blocks = layout.blocks1 + layout.blocks2;
  std::vector<uint8_t> gen = generator(layout.ec);
  std::vector<std::pair<int, int>> spans;  // start, length of each block's data
  std::vector<std::vector<uint8_t>> ecs;
  int start = 0;
  for (int b = 0; b < blocks; ++b) {
    int len = b < layout.blocks1 ? layout.data1 : layout.data2;
    spans.emplace_back(start, len);
    ecs.push_back(remainder(data.data() + start, len, gen));
    start += len;
  }
  std::vector<uint8_t> out;
  out.reserve(data.size() + size_t(blocks * layout.ec));
  int longest = std::max(layout.data1, layout.data2);
  // Takes the j-th byte of each block in turn. Version 8 has blocks of 38, 38, 39 and 39 bytes, so
  // in the last round, j = 38, only the two longer ones contribute.
  for (int j = 0; j < longest; ++j)
    for (const auto& [s, len] : spans)
      if (j < len) out.push_back(data[size_t(s + j)]);
  for (int j = 0; j < layout.ec; ++j)
    for (const auto& ec : ecs) out.push_back(ec[size_t(j)]);
  return out;
}

}  // namespace

namespace qr_detail {

int dataCodewords(int version) {
  const BlockLayout& s = kBlocks[size_t(version)];
  return s.blocks1 * s.data1 + s.blocks2 * s.data2;
}

// Version 8: 2 x 38 + 2 x 39 = 154 data codewords plus 4 x 22 = 88 for error correction make 242.
int totalCodewords(int version) {
  const BlockLayout& s = kBlocks[size_t(version)];
  return dataCodewords(version) + (s.blocks1 + s.blocks2) * s.ec;
}

int dataModuleCount(int version) { return Builder(version).freeModules(); }

// Sums four terms, lower being better: crowded neighbourhoods, 2 x 2 blocks of one colour,
// finder-like sequences and dark/light imbalance. Indexing assumes n x n cells.
double penalty(const std::vector<uint8_t>& g, int n) {
  constexpr uint8_t D = QrMatrix::dark, L = QrMatrix::light;
  const uint8_t* m = g.data();
  const size_t w = size_t(n);
  double score = 0;
  long darkCount = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* row = m + size_t(i) * w;
    for (int j = 0; j < n; ++j) {
      const uint8_t b = row[j];
      // Modules on the edge have at most five neighbours, so only inner ones can be crowded.
      if (i > 0 && j > 0 && i < n - 1 && j < n - 1) {
        const uint8_t* up = row - w;
        const uint8_t* down = row + w;
        int same = (up[j - 1] == b) + (up[j] == b) + (up[j + 1] == b) + (row[j - 1] == b) + (row[j + 1] == b) +
                   (down[j - 1] == b) + (down[j] == b) + (down[j + 1] == b);
        // Six like neighbours add 4, and all eight add 6.
        if (same > 5) score += same - 2;
      }
      // Blocks may overlap, so a uniform 3 x 3 area holds four of them and adds 12.
      if (i < n - 1 && j < n - 1 && row[j + 1] == b && row[w + size_t(j)] == b && row[w + size_t(j) + 1] == b) score += 3;
      if (b != D) continue;
      ++darkCount;
      // Looks for dark, light, three dark, light, dark, starting here. The bound on j keeps the
      // seventh module inside the row.
      if (j < n - 6 && row[j + 1] == L && row[j + 2] == D && row[j + 3] == D && row[j + 4] == D && row[j + 5] == L &&
          row[j + 6] == D)
        score += 40;
      if (i < n - 6) {
        const uint8_t* c = row + j;
        if (c[w] == L && c[2 * w] == D && c[3 * w] == D && c[4 * w] == D && c[5 * w] == L && c[6 * w] == D) score += 40;
      }
    }
  }
  // Costs 2 points per percentage point away from an even split, without rounding: 60% dark adds
  // 20.
  score += std::abs(double(darkCount) * 100.0 / (double(n) * n) - 50) / 5 * 10;
  return score;
}

int chooseMask(const double* scores) {
  int best = 0;
  for (int m = 1; m < 8; ++m)
    if (scores[m] < scores[best]) best = m;
  return best;
}

}  // namespace qr_detail

QrMatrix::QrMatrix(int version, std::vector<uint8_t> modules)
    : version_(version), size_(4 * version + 17), modules_(std::move(modules)) {}

QrMatrixPtr QrMatrix::encode(const QString& text) {
  // Byte mode without an ECI header is ISO 8859-1 by the standard, so a text that fits it is
  // written so; anything wider goes as UTF-8 behind the UTF-8 ECI header.
  const bool eci = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
  const QByteArray bytes = eci ? text.toUtf8() : text.toLatin1();
  const int count = int(bytes.size());
  int version = 0;
  for (int v = 1; v <= 40; ++v) {
    // The header is the 4-bit mode, preceded by 12 bits when ECI is used, plus a length field that
    // widens at version 10. Without ECI, 14 bytes need 112 + 12 = 124 bits and fit version 1's
    // 128, while 15 need 132 and move to version 2. Empty text takes version 1.
    int needed = 8 * count + (eci ? 16 : 4) + (v <= 9 ? 8 : 16);
    if (qr_detail::dataCodewords(v) * 8 >= needed) {
      version = v;
      break;
    }
  }
  if (!version) return nullptr;

  BitWriter w(qr_detail::dataCodewords(version));
  if (eci) w.put(0b0111'00011010, 12);
  w.put(0b0100, 4);
  // The length counts encoded bytes, not characters, and its width must match the one used when
  // choosing the version.
  w.put(uint32_t(count), version <= 9 ? 8 : 16);
  for (char c : bytes) w.put(uint8_t(c), 8);
  // Without ECI the data ends half way through a byte, so the terminator always fits and completes
  // it. With ECI it ends on a byte boundary, and a full symbol has no room for a terminator.
  if (w.capacity() - w.position() >= 4) w.put(0, 4);
  w.padToByte();
  // Fills the remaining data codewords with alternating pad bytes, starting with 236.
  for (bool first = true; w.position() < w.capacity(); first = !first) w.put(first ? 236 : 17, 8);

  std::vector<uint8_t> codewords = withErrorCorrection(w.take(), kBlocks[size_t(version)]);
  return Builder(version).build(codewords);
}

}  // namespace ks::widgets
