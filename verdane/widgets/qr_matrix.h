#pragma once
// The app's QR encoder: a text into a module grid at error-correction level M, byte mode only.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ks::widgets {

class QrMatrix;
using QrMatrixPtr = std::shared_ptr<const QrMatrix>;

// An immutable square grid of modules; owns its bytes (row-major, 1 = light, 2 = dark).
class QrMatrix {
 public:
  static constexpr uint8_t light = 1;
  static constexpr uint8_t dark = 2;
  // The largest byte counts that fit version 40 at level M, without and with the UTF-8 ECI header.
  static constexpr int maxBytes = 2331;
  static constexpr int maxBytesWithEci = 2330;

  // The code of `text`, or null when it does not fit version 40: ISO 8859-1 bytes without ECI
  // when every character is at most U+00FF, else UTF-8 bytes behind an ECI 26 header.
  static QrMatrixPtr encode(const QString& text);

  QrMatrix(int version, std::vector<uint8_t> modules);
  // Modules per side: 4 × version + 17.
  int size() const { return size_; }
  int version() const { return version_; }
  bool isDark(int row, int column) const { return modules_[size_t(row) * size_t(size_) + size_t(column)] == dark; }
  const std::vector<uint8_t>& modules() const { return modules_; }

 private:
  int version_;
  int size_;
  std::vector<uint8_t> modules_;
};

namespace qr_detail {
// The encoder's parts, open to tests: the level-M codeword counts of a version, the number of
// modules its function patterns leave for data, and the mask score of a grid (values 1 and 2).
int dataCodewords(int version);
int totalCodewords(int version);
int dataModuleCount(int version);
double penalty(const std::vector<uint8_t>& grid, int n);
// The lowest-numbered mask of the smallest score among `scores` (eight of them).
int chooseMask(const double* scores);
}  // namespace qr_detail

}  // namespace ks::widgets
