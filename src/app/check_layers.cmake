# Fails when a file includes a file of a higher layer, when a layer below the interface
# includes a Qt widget header (QtWidgets, QtPrintSupport, QtCharts), or when a feature reaches
# into another feature past its public face: the header at that feature's folder root
# (features/<name>/<name>.h), or for its widgets features/<name>/<name>_widgets.h. Run as
#   cmake -DSOURCE_DIR=<src/app> -DWIDGET_HEADERS=<file> [-DSTAMP=<file>] -P check_layers.cmake
# where WIDGET_HEADERS lists the widget header names, one a line.
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

file(STRINGS "${WIDGET_HEADERS}" widget_headers)
list(JOIN widget_headers "|" widget_alternatives)
set(widget_include "^[ \t]*#[ \t]*include[ \t]*<(Qt[A-Za-z]+/)?(${widget_alternatives})(\\.h)?>")
quillomar_layer_rank(ui ui_rank)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(faults "")
set(bypassing "")
foreach(file IN LISTS files)
  quillomar_layer_of("${file}" layer)
  quillomar_layer_rank(${layer} rank)
  set(feature "")
  if(file MATCHES "^features/([^/]+)/")
    set(feature "${CMAKE_MATCH_1}")
  endif()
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
      if(feature AND target MATCHES "^features/([^/]+)/(.*)$")
        set(used "${CMAKE_MATCH_1}")
        set(inner "${CMAKE_MATCH_2}")
        if(NOT used STREQUAL feature AND NOT inner STREQUAL "${used}.h" AND NOT inner STREQUAL "${used}_widgets.h")
          string(APPEND bypassing "  ${file} includes ${target}, past features/${used}/${used}.h\n")
        endif()
      endif()
    elseif(rank LESS ui_rank AND line MATCHES "${widget_include}")
      string(APPEND faults "  ${file} (${layer}) includes the widget header ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(SEND_ERROR "Includes that cross a layer the wrong way "
    "(core < store < domain < ui < app; only ui and app may use widgets):\n${faults}")
endif()
if(bypassing)
  message(SEND_ERROR "Includes that reach into another feature past its root header "
    "(a feature uses another only through features/<name>/<name>.h, or <name>_widgets.h "
    "for its widgets):\n${bypassing}")
endif()
if(faults OR bypassing)
  message(FATAL_ERROR "The include check failed.")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
