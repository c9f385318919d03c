#pragma once
// A captured request or response body in the exchange detail: its section (size and type, the
// preview, image or binary rows and the notes), the hex dump page with its Base64 copy, and long
// text opened read-only in the editor page. Bodies arrive decoded; nothing here decodes text.
#include "platform/toolkit/widgets/element.h"
#include "verdane/common/modules/mitm_body.h"

namespace ks {
class AppLocalizations;
}

namespace ks::features {

// "Protobuf", "Binary data", "Image", "JSON", "JavaScript", "HTML", "XML" or "Text".
QString mitmBodyTypeLabel(const AppLocalizations& l, const MitmBodyContent& content, const QString& contentType);
// The undecoded-encoding note, else the truncation note; then the Protobuf guess note.
QStringList mitmBodyNotes(const AppLocalizations& l, const MitmBodyContent& content);
// 16, 12 or 8 bytes per line, the first whose line fits `width` in characters of `charWidth`; else 4.
int mitmHexBytesPerLine(double width, double charWidth, qint64 byteCount);
// Lines of a dump of `byteCount` bytes at `perLine` bytes each.
qint64 mitmHexLineCount(qint64 byteCount, int perLine);

// The body's section of a Request or Response tab. Immutable; holds a copy of the content.
class MitmBodySection : public tk::StatelessView {
 public:
  MitmBodySection(QString label, MitmBodyContent content, int64_t size, QString contentType, bool atTop)
      : label(std::move(label)), content(std::move(content)), size(size), contentType(std::move(contentType)),
        atTop(atTop) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString label;  // "Request body" or "Response body"
  MitmBodyContent content;
  int64_t size = 0;  // as the exchange reported it
  QString contentType;
  bool atTop = false;

  // Pushes the read-only editor page with the full text.
  void open(tk::BuildContext& ctx) const;
};

// The full-window hex dump of a body, laid out for its width, with "Copy as Base64" in its menu
// (after the private-data question).
class MitmHexPage : public tk::StatelessView {
 public:
  MitmHexPage(QString title, MitmBodyContent content) : title(std::move(title)), content(std::move(content)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString title;
  MitmBodyContent content;
};

}  // namespace ks::features
