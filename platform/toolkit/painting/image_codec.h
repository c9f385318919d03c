#pragma once
// Decoding images at a target size and encoding PNG.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace tk {

// Decodes `bytes` (any format Qt reads); scales down to fit the target width and/or height,
// keeping the aspect ratio. Throws ks::FormatError on bad data; a width outside 1..4096 is refused.
QImage decodeImage(const QByteArray& bytes, std::optional<int> targetWidth = {}, std::optional<int> targetHeight = {});

// The same for a file.
QImage decodeImageFile(const QString& path, std::optional<int> targetWidth = {}, std::optional<int> targetHeight = {});

// PNG bytes of an image.
QByteArray encodePng(const QImage& img);

}  // namespace tk
