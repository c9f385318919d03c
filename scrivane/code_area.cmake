# The editor's view: line layout, styles, the code field and its render object, and the view's
# groups of the controller (input method, navigation, folding).
list(APPEND SCRIVANE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/line_layout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/styling.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/line_highlighter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_layout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_caret.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_pointer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_highlights.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_slices.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_layers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_gutter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/renderer_folding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/code_field.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/editor_view.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/code_area/editor_keyboard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/keyboard_shortcuts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/navigation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/folding.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/ime.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/ime_composition.cpp
)
