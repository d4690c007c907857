# Fails when a file includes a file of a higher layer or an include the map refuses outright,
# when a layer below the interface includes a Qt widget header (QtWidgets, QtPrintSupport,
# QtCharts), when a feature, a package or the navigation reaches into a feature past its public
# face: the header at that feature's folder root (features/<name>/<name>.h), or for its widgets
# features/<name>/<name>_widgets.h (only the composition root and the services wire what lies
# inside); and, given PRODUCT_PATHS, when a program or library the
# product ships compiles a file under TESTS_DIR or has a folder under it on its include path
# (test code stays out of the product). Run as
#   cmake -DSOURCE_DIR=<src/app> -DWIDGET_HEADERS=<file> [-DPRODUCT_PATHS=<file>
#         -DTESTS_DIR=<tests>] [-DSTAMP=<file>] -P check_layers.cmake
# where WIDGET_HEADERS lists the widget header names, one a line, and PRODUCT_PATHS the product
# targets' sources and include folders, one "target|source or include|base folder|path" a line.
# It also fails when a feature others build on (QUILLOMAR_BASE_FEATURES) uses another, and
# when a layer that lives in folders of its own (QUILLOMAR_FOLDER_LAYERS) gets a file through a
# rule that names less than a folder, or shares a folder with another layer.
# LAYER_MAP names a file read after layers.cmake that may set the layers and rules anew (the
# check's own test uses it).
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
if(LAYER_MAP)
  include(${LAYER_MAP})
endif()

file(STRINGS "${WIDGET_HEADERS}" widget_headers)
list(JOIN widget_headers "|" widget_alternatives)
set(widget_include "^[ \t]*#[ \t]*include[ \t]*<(Qt[A-Za-z]+/)?(${widget_alternatives})(\\.h)?>")
quillomar_layer_rank(ui ui_rank)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(faults "")
set(bypassing "")
foreach(rule IN LISTS QUILLOMAR_LAYER_RULES)
  string(REGEX MATCH "^[^|]+" layer "${rule}")
  string(REGEX REPLACE "^[^|]+\\|" "" pattern "${rule}")
  if(layer IN_LIST QUILLOMAR_FOLDER_LAYERS AND pattern MATCHES "/" AND NOT pattern MATCHES "/$")
    string(APPEND faults "  the rule ${rule} takes single files of a folder into the ${layer} layer; "
      "the ${layer} layer's files sit in folders of their own\n")
  endif()
endforeach()
set(folders "")
foreach(file IN LISTS files)
  quillomar_layer_of("${file}" layer)
  quillomar_layer_rank(${layer} rank)
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder)
    string(MD5 folder_id "${folder}")
    list(APPEND folders "${folder}")
    list(APPEND layers_in_${folder_id} ${layer})
  endif()
  set(feature "")
  set(user_of_features FALSE)
  if(file MATCHES "^features/([^/]+)/")
    set(feature "${CMAKE_MATCH_1}")
    set(user_of_features TRUE)
  elseif(file MATCHES "^(packages|navigation)/")
    set(user_of_features TRUE)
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
      foreach(refusal IN LISTS QUILLOMAR_REFUSED_INCLUDES)
        string(FIND "${refusal}" "|" bar)
        string(SUBSTRING "${refusal}" 0 ${bar} from)
        math(EXPR start "${bar} + 1")
        string(SUBSTRING "${refusal}" ${start} -1 to)
        if(file MATCHES "${from}" AND target MATCHES "${to}")
          string(APPEND faults "  ${file} includes ${target}, which it must reach through an interface\n")
        endif()
      endforeach()
      if(user_of_features AND target MATCHES "^features/([^/]+)/(.*)$")
        set(used "${CMAKE_MATCH_1}")
        set(inner "${CMAKE_MATCH_2}")
        if(NOT used STREQUAL feature AND NOT inner STREQUAL "${used}.h" AND NOT inner STREQUAL "${used}_widgets.h")
          string(APPEND bypassing "  ${file} includes ${target}, past features/${used}/${used}.h\n")
        endif()
        if(feature IN_LIST QUILLOMAR_BASE_FEATURES AND NOT used IN_LIST QUILLOMAR_BASE_FEATURES)
          string(APPEND faults "  ${file} includes ${target}: the feature ${feature} builds on no "
            "feature but ${QUILLOMAR_BASE_FEATURES}\n")
        endif()
      endif()
    elseif(rank LESS ui_rank AND line MATCHES "${widget_include}")
      string(APPEND faults "  ${file} (${layer}) includes the widget header ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  string(MD5 folder_id "${folder}")
  set(layers ${layers_in_${folder_id}})
  list(REMOVE_DUPLICATES layers)
  list(LENGTH layers count)
  foreach(layer IN LISTS QUILLOMAR_FOLDER_LAYERS)
    if(count GREATER 1 AND layer IN_LIST layers)
      list(JOIN layers ", " named)
      string(APPEND faults "  the folder ${folder} mixes the layers ${named}; "
        "the ${layer} layer's files sit in folders of their own\n")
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
  message(SEND_ERROR "Includes that cross a layer the wrong way "
    "(core < store < domain < ui < app; only ui and app may use widgets), "
    "files of the top layers outside folders of their own, "
    "or test code in the product:\n${faults}")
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
