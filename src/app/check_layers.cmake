# Fails when a file includes a file of a higher layer, or when a layer below the interface
# includes a Qt widget header (QtWidgets, QtPrintSupport, QtCharts); and, given PRODUCT_PATHS,
# when a program or library the product ships compiles a file under TESTS_DIR or has a folder
# under it on its include path (test code stays out of the product). Run as
#   cmake -DSOURCE_DIR=<src/app> -DWIDGET_HEADERS=<file> [-DPRODUCT_PATHS=<file>
#         -DTESTS_DIR=<tests>] [-DSTAMP=<file>] -P check_layers.cmake
# where WIDGET_HEADERS lists the widget header names, one a line, and PRODUCT_PATHS the product
# targets' sources and include folders, one "target|source or include|base folder|path" a line.
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

file(STRINGS "${WIDGET_HEADERS}" widget_headers)
list(JOIN widget_headers "|" widget_alternatives)
set(widget_include "^[ \t]*#[ \t]*include[ \t]*<(Qt[A-Za-z]+/)?(${widget_alternatives})(\\.h)?>")
quillomar_layer_rank(ui ui_rank)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(faults "")
foreach(file IN LISTS files)
  quillomar_layer_of("${file}" layer)
  quillomar_layer_rank(${layer} rank)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      if(NOT EXISTS "${SOURCE_DIR}/${target}")
        continue()
      endif()
      quillomar_layer_of("${target}" target_layer)
      quillomar_layer_rank(${target_layer} target_rank)
      if(target_rank GREATER rank)
        string(APPEND faults "  ${file} (${layer}) includes ${target} (${target_layer})\n")
      endif()
    elseif(rank LESS ui_rank AND line MATCHES "${widget_include}")
      string(APPEND faults "  ${file} (${layer}) includes the widget header ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
endforeach()

if(PRODUCT_PATHS)
  get_filename_component(tests_dir "${TESTS_DIR}" ABSOLUTE)
  file(STRINGS "${PRODUCT_PATHS}" product_paths)
  foreach(entry IN LISTS product_paths)
    string(REPLACE "|" ";" parts "${entry}")
    list(LENGTH parts count)
    if(count LESS 4)
      continue()
    endif()
    list(GET parts 0 target)
    list(GET parts 1 kind)
    list(GET parts 2 base)
    list(GET parts 3 path)
    if(path STREQUAL "")
      continue()
    endif()
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${base}")
    string(FIND "${path}/" "${tests_dir}/" at)
    if(at EQUAL 0)
      string(APPEND faults "  the product target ${target} has the test ${kind} ${path}\n")
    endif()
  endforeach()
endif()

if(faults)
  message(FATAL_ERROR "Includes that cross a layer the wrong way "
    "(core < store < domain < ui < app; only ui and app may use widgets), "
    "or test code in the product:\n${faults}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
