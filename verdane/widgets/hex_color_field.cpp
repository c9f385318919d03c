#include "verdane/widgets/hex_color_field.h"

#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/theme/text_style.h"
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
    if (previous == view().color) return;
    if (palette::parseHex(controller_->text()) == view().color) return;
    controller_->setText(palette::hexDigitsOf(view().color));
  }
  void dispose() override { controller_.reset(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const QString label = AppContextExtension::appLocalizations(ctx).hex();
    auto field = tk::mk<tessel::TextField>(controller_.get());
    tessel::InputDecoration decoration;
    decoration.hintText = label;
    decoration.border = tessel::AppInputBorder(tk::BorderRadius::circular(1000));
    decoration.prefixIcon = tk::mk<tk::Padding>(tk::EdgeInsets::only(16, 0, 0, 0),
                                                tk::mk<tk::Text>(QStringLiteral("#"), tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body)));
    decoration.prefixIconConstraints = tk::BoxConstraints{28, 28, 0, 48};
    decoration.contentPadding = tk::EdgeInsets::symmetric(4, 12);
    field->decoration = decoration;
    field->inputFormatters = {
        std::make_shared<tk::FilteringTextInputFormatter>(QRegularExpression(QStringLiteral("[0-9a-fA-F]")), true),
        std::make_shared<tk::LengthLimitingTextInputFormatter>(6),
        std::make_shared<tk::FunctionFormatter>([](const tk::TextEditingValue&, const tk::TextEditingValue& n) {
          tk::TextEditingValue v = n;
          v.text = n.text.toUpper();
          return v;
        })};
    auto onChanged = view().onChanged;
    field->onChanged = [onChanged](const QString& text) {
      if (auto c = palette::parseHex(text); c && onChanged) onChanged(*c);
    };
    tk::SemanticsConfiguration sem;
    sem.isTextField = true;
    sem.label = label;
    return tk::mk<tk::Semantics>(std::move(sem), field);
  }

 private:
  std::unique_ptr<tk::TextEditingController> controller_;
};

}  // namespace

std::unique_ptr<tk::StateBase> HexColorField::createState() const { return std::make_unique<HexColorFieldState>(); }

}  // namespace ks::widgets
