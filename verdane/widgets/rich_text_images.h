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
// is known, else a spinner), the picture, and on a failure a row with the failure text and the
// alt text. On the notice page the picture sits in a thin rounded frame; in the pop-up (`inDialog`)
// it stands bare and a failure shows in a rounded error box.
class NoticeContentImage : public tk::StatelessView {
 public:
  NoticeContentImage(QString src, double width, QString alt, bool inDialog = false)
      : src(std::move(src)), width(width), alt(std::move(alt)), inDialog(inDialog) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString src;
  double width;
  QString alt;
  bool inDialog;
};

// The failure row's text of a notice image: on the page the one literal of every language and,
// when given, ": " and the alt text; in the pop-up "Failed to load data, please try again later",
// one space and the alt text.
QString noticeImageFailureText(tk::BuildContext& ctx, const QString& alt, bool inDialog = false);

}  // namespace ks::widgets
