#pragma once
// Small texts and views the connection views share: the texts of the context's language, a byte
// count as traffic, a tabular text style, a one-line text and a list's centred message row.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace tk {
class Text;
}

namespace ks {
class AppLocalizations;
}

namespace ks::features {

const AppLocalizations& l10nOf(tk::BuildContext& ctx);
// `bytes` as a traffic amount ("1.5 KB").
QString trafficText(int64_t bytes);
tk::TextStyle tabular(const tk::TextStyle& s);
// `text` on one line, cut with an ellipsis.
std::shared_ptr<tk::Text> oneLine(QString text, tk::TextStyle style = {});
// A list item holding `text` centred: the empty and failed states of a list.
tk::ViewPtr centredRow(const QString& text);

}  // namespace ks::features
