#pragma once
// One log line as a record row: its time and a level label in the line's tone (a tap on the label
// narrows the list to that level), the parsed payload below; on its own (`selectable`) the text
// is selectable and a tap does nothing, else a tap opens the line's detail sheet. Also the detail
// sheet itself and the text a copy puts on the clipboard.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/app/log_payload.h"

#include <optional>

namespace ks::views {

// warning and error have their tones; debug, info and silent are neutral.
RecordTone logTone(LogLevel level);
// The date-time text, " [", the level name, "] " and the raw payload.
QString logCopyText(const Log& log);

// The body of a log row: the payload (and its tag), or for a routed line the destination, the
// error, the rule and chain, and the source line. `selectable` rows wrap it in a selection area.
class LogBody : public tk::StatelessView {
 public:
  LogBody(LogPayload payload, std::optional<tk::Color> accent, bool selectable)
      : payload(std::move(payload)), accent(accent), selectable(selectable) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  LogPayload payload;
  std::optional<tk::Color> accent;
  bool selectable;
};

class LogItem : public tk::StatelessView {
 public:
  LogItem(LogPtr line, bool selectable) : line(std::move(line)), log(*this->line), selectable(selectable) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  LogPtr line;      // the log's own line object, whose parse is kept with it
  const Log& log;
  bool selectable;
};

// The sheet titled "Log details": basic info (time, level) and the content, with a copy action.
void showLogDetail(tk::BuildContext& ctx, const Log& log);
// Copies logCopyText with the "Copied successfully" banner.
void copyLog(tk::BuildContext& ctx, const Log& log);

}  // namespace ks::views
