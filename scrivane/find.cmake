# Find and replace over the editor controller.
list(APPEND SCRIVANE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/find.cpp)
