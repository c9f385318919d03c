#pragma once
// The general settings' pages on the settings rig, in every look.
#include "../config_rig.h"

namespace ks::testing {

using GeneralRig = SettingsRig;

}  // namespace ks::testing
