# The editor's text layer: the rope over the native bridge, offsets, word characters, text
# operations, undo history and clipboard channel.
list(APPEND SCRIVANE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/clipboard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/errors.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/rope.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_offsets.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/text_ops.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/undo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/word_chars.cpp
)
