#pragma once
// The service pictures of the service status card and sheet: one small SVG mark per service,
// painted in the current colour; each document is parsed once and shared.
#include "platform/toolkit/painting/svg_image.h"
#include "verdane/models/app/ip_info.h"
#include <memory>

namespace ks::views {

// The picture of a target's icon name ("openai" for ChatGPT, and so on).
std::shared_ptr<const tk::SvgImage> serviceIconOf(ServiceTarget target);
// The SVG text of an icon name; empty for an unknown name.
QByteArray serviceIconSvg(const QString& iconName);

}  // namespace ks::views
