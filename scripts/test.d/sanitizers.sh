#!/usr/bin/env bash
# Builds the UI toolkit, the kit, the core's RPC client, the app database, the YAML reader, the helper
# service and their tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ and
# runs those tests: a read of freed memory or undefined behaviour fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${SANITIZE_BUILD_DIR:-$top/build-sanitize}

# What this step builds and runs: the test programs of the toolkit and of the kit (their libraries
# come with them), and the test folders ctest runs. The web view tests are left out: Qt WebEngine's
# Chromium keeps its own allocator and sandbox, which do not run under ASan.
toolkit_tests=(
  toolkit_core_tests toolkit_window_tests toolkit_alpha_rule_tests toolkit_resources_tests
  toolkit_reorder_tests toolkit_layers_tests toolkit_layout_group_tests toolkit_two_axis_scroll_tests
  toolkit_stand_in_reveal_tests toolkit_selection_tests toolkit_input_regions_tests
  toolkit_input_connection_tests toolkit_page_storage_tests toolkit_scroll_physics_chain_tests
  toolkit_scroll_behavior_tests toolkit_kit_machinery_tests toolkit_state_tests toolkit_damage_tests
  toolkit_raster_cache_tests toolkit_effects_tests toolkit_drag_threshold_tests toolkit_blur_tests
  toolkit_editable_tap_region_tests toolkit_context_menu_controller_tests
  toolkit_raw_gesture_detector_tests toolkit_band_raster_tests
)
# The app's services whose work outlives a call: the RPC client (decodes in workers, spilled
# replies) and the database (its worker, detached reads, watches); the YAML block reader, which
# walks outside text by hand; and the helper service, which frames what hostile local programs
# send (HTTP/1.1 and HTTP/2).
app_tests=(core_rpc_client_test verdane_database_tests verdane_yaml_tests helper_service_test)
app_test_dirs=(tests/verdane/core tests/verdane/database tests/verdane/common/yaml tests/helper/service)

flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
# -O1 keeps the instrumented tests quick; -g1 gives the reports file and line.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
# Every test program under tests/tessel_ui, read from the build tree, so new kit folders join by themselves.
kit_tests=$(ninja -C "$build" -t targets all |
  sed -n 's|^tests/tessel_ui/\(.*/\)\{0,1\}\(tessel_[a-z_]*_tests\): CXX_EXECUTABLE_LINKER.*|\2|p' | sort -u)
[ -n "$kit_tests" ] || { echo "sanitizers: no kit test programs found" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" -- -j"$("$top/scripts/jobs.sh")" "${toolkit_tests[@]}" "${app_tests[@]}" $kit_tests

export ASAN_OPTIONS="halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$top/scripts/test.d/sanitizers.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
status=0
# Each test folder is its own ctest directory (the kit's folders are not subdirectories of
# tests/tessel_ui in the build tree), so every one with tests is run.
test_dirs=$(cd "$build" && find tests/platform/toolkit tests/tessel_ui -name CTestTestfile.cmake -printf '%h\n' | sort)
test_dirs="$test_dirs ${app_test_dirs[*]}"
for d in $test_dirs; do
  # Test programs this step does not build show up as <name>_NOT_BUILT.
  ctest --test-dir "$build/$d" --output-on-failure -j"$("$top/scripts/jobs.sh")" --timeout 600 \
    -E '_NOT_BUILT$' || status=1
done
exit $status
