# Syntax highlighting: the grammars (our own tokenisers emitting highlight.js 11 scopes), the
# styles, and the highlighter that caches and batches lines for the code field.
list(APPEND SCRIVANE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/tokens.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/scan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/yaml.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/json.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/ini.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/xml.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/javascript.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/highlight/styled.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/syntax_highlighter.cpp
)
