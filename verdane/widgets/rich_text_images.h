#pragma once
// The image views of panel rich text: one per `img` of a body, loading over http, https or data:.
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace ks::widgets {

// An article image `width` wide: a 140-high spinner while it loads, then the picture fitted
// inside with rounded corners; on a failure a panel with the alt text and a "Retry" button that
// loads again under a new key (no automatic retry). An empty source shows nothing.
class RichHtmlNetworkImage : public tk::StatefulView {
 public:
  RichHtmlNetworkImage(QString src, double width, QString alt) : src(std::move(src)), width(width), alt(std::move(alt)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString src;   // as the tag writes it
  double width;  // logical pixels
  QString alt;
};

// A notice image as wide as offered: its download progress while it loads (a bar when the size
// is known, else a spinner), the picture in a thin rounded frame, and on a failure a row with the
// catalogue's image failure text and the alt text.
class NoticeContentImage : public tk::StatelessView {
 public:
  NoticeContentImage(QString src, double width, QString alt) : src(std::move(src)), width(width), alt(std::move(alt)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString src;
  double width;
  QString alt;
};

// The failure row of a notice image: "Image failed to load" and, when given, ": " and the alt text.
QString noticeImageFailureText(tk::BuildContext& ctx, const QString& alt);

}  // namespace ks::widgets
