# The editor in a real window: its own Xvfb (and ibus daemon), keys from xdotool, the clipboard
# through xclip.
ks_add_gtest(scrivane_road_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road/editor_xvfb_test.cpp
  LIBS scrivane platform_toolkit_host)
add_dependencies(scrivane_road_tests native_hostlink)
target_compile_definitions(scrivane_road_tests PRIVATE KS_HOSTLINK_PATH="$<TARGET_FILE:native_hostlink>")
