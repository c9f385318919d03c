#pragma once
// The tray's one value: everything its icon and menu show, so that the tray is rebuilt only
// when something shown changed.
#include "platform/state/container.h"
#include "verdane/models/app/app_state.h"

namespace ks {

// The bindings the tray lists: a key with control, alt, shift or meta, registered without a
// failure; a later binding of an action replaces an earlier one.
OrderedMap<HotAction, HotKeyAction> trayHotKeysOf(const QList<HotKeyAction>& bindings,
                                                  const OrderedMap<HotAction, QString>& failures);

TrayState trayState(sc::Ref ref);
inline constexpr sc::Provider<TrayState> trayStateProvider{"trayStateProvider", sc::autoDispose, &trayState};

}  // namespace ks
