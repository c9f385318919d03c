#pragma once
// The decoded-image cache, bounded by count and bytes.
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <list>
#include <optional>

namespace tk {

// The process-wide cache of decoded images by key, least recently used evicted first beyond its
// count or byte limit.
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

}  // namespace tk
