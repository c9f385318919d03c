#pragma once
// The picture of a QR code on a white rounded card, or the text itself when it is too long.
#include "platform/toolkit/widgets/element.h"
#include "verdane/widgets/qr_matrix.h"

#include <QString>

namespace ks::widgets {

// A square code of `data` at most `size` logical pixels wide, with a quiet zone of four modules;
// an image for assistive tools labelled with the data. Text that does not fit shows as
// selectable, centred text.
class QrCodeView : public tk::StatelessView {
 public:
  QrCodeView(QString data, double size) : data(std::move(data)), size(size) {}
  // Whether `text` encodes at all (runs the whole encoding).
  static bool fits(const QString& text) { return QrMatrix::encode(text) != nullptr; }
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString data;
  double size;
};

}  // namespace ks::widgets
