/*
 * Keeps a text field and a colour in step in both directions. Typed text passes through the
 * formatters, is parsed, and is reported only when it yields a colour. A colour coming from the
 * parent is written into the controller only when the text does not already stand for it, which
 * keeps the user's own typing from being rewritten.
 */
#include "verdane/widgets/hex_color_field.h"

#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/text_field.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/palette.h"

#include <QRegularExpression>

namespace ks::widgets {

namespace {

class HexColorFieldState : public tk::State<HexColorField> {
 public:
  void initState() override { controller_ = std::make_unique<tk::TextEditingController>(palette::hexDigitsOf(view().color)); }
  void didUpdateView(const tk::View& old) override {
    const tk::Color previous = static_cast<const HexColorField&>(old).color;
    // A rebuild with an unchanged colour leaves half-typed digits alone.
    if (previous == view().color) return;
    // A colour the user just typed comes back through the parent; setting the text again here
    // would disturb the cursor. Text that parses to nothing equals no colour and is replaced.
    if (palette::parseHex(controller_->text()) == view().color) return;
    controller_->setText(palette::hexDigitsOf(view().color));
  }
  void dispose() override { controller_.reset(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    auto field = tk::mk<tessel::TextField>(controller_.get());
    tessel::InputDecoration decoration;
    decoration.labelText = AppContextExtension::appLocalizations(ctx).hex();
    decoration.prefixText = QStringLiteral("#");
    field->decoration = decoration;
    field->textCapitalization = tk::TextCapitalization::characters;
    field->style.tabularFigures = true;
    // The order matters for pasted text: "#12ab34" first loses its '#' and then fits in six.
    // Limiting first would cut off the 4.
    field->inputFormatters = {
        std::make_shared<tk::FilteringTextInputFormatter>(QRegularExpression(QStringLiteral("[0-9a-fA-F]")), true),
        std::make_shared<tk::LengthLimitingTextInputFormatter>(6),
        std::make_shared<tk::FunctionFormatter>([](const tk::TextEditingValue&, const tk::TextEditingValue& n) {
          // Copying the value keeps the selection, which still fits because upper-casing hex
          // digits does not change the length.
          tk::TextEditingValue v = n;
          v.text = n.text.toUpper();
          return v;
        })};
    auto onChanged = view().onChanged;
    field->onChanged = [onChanged](const QString& text) {
      if (auto c = palette::parseHex(text); c && onChanged) onChanged(*c);
    };
    return tk::mk<tessel::FilledInputTheme>(tk::BorderRadius::circular(1000), tessel::EdgeInsetsDirectional::symmetric(16, 12), field);
  }

 private:
  std::unique_ptr<tk::TextEditingController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> HexColorField::createState() const { return std::make_unique<HexColorFieldState>(); }

}  // namespace ks::widgets
