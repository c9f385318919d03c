# The editor controller: document, core, edit pipeline, editing, completion, snippets and the
# input-method plumbing the core uses. The view adds its ime, navigation and folding groups in
# code_area.cmake.
list(APPEND SCRIVANE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/completion.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/controller.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/document.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/edit_pipeline.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/editing.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/editing_lines.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/input_sync.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/reads.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controller/snippet.cpp
)
