#pragma once
// Image decoding at a target size and a cache limited by count and bytes.
#include "platform/toolkit/boxes.h"
#include <QByteArray>
#include <list>

namespace tk {

// Decodes `bytes` (any format Qt reads); scales down to fit the target width and/or height,
// keeping the aspect ratio. Throws ks::FormatError on bad data; a width outside 1..4096 is refused.
QImage decodeImage(const QByteArray& bytes, std::optional<int> targetWidth = {}, std::optional<int> targetHeight = {});
QImage decodeImageFile(const QString& path, std::optional<int> targetWidth = {}, std::optional<int> targetHeight = {});
// PNG bytes of an image.
QByteArray encodePng(const QImage& img);

class ImageCache {
 public:
  static ImageCache& instance();
  int maximumSize = 100;
  qint64 maximumSizeBytes = 64ll * 1024 * 1024;
  std::optional<QImage> get(const QString& key);
  void put(const QString& key, const QImage& img);
  void evict(const QString& key);
  void clear();
  int count() const { return int(entries_.size()); }
  qint64 bytes() const { return bytes_; }

 private:
  void trim();
  struct Entry {
    QString key;
    QImage image;
  };
  std::list<Entry> entries_;  // most recent first
  qint64 bytes_ = 0;
};

// An image from a file, decoded at the size it is shown and kept in the cache.
class FileImage : public StatelessView {
 public:
  FileImage(QString path, std::optional<double> width = {}, std::optional<double> height = {})
      : path(std::move(path)), width(width), height(height) {}
  QString path;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::optional<Color> color;
  std::function<ViewPtr(BuildContext&)> errorBuilder;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
