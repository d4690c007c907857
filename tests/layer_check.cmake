# The include check refuses each include that crosses a layer the wrong way and lets the
# others pass. Each case is a one-file tree: the file's path and the line it includes.
#   cmake -DCHECK=<check_layers.cmake> -DWIDGET_HEADERS=<file> -DWORK_DIR=<dir> -P layer_check.cmake
set(cases
  # path | included line | expected outcome
  "runtime/a.cpp|#include \"widgets/b.h\"|refused"
  "utils/a.h|#include \"features/sell/data/model/sale.h\"|refused"
  "packages/pos_caching/boxes/a.cpp|#include \"features/sell/data/model/sale.h\"|refused"
  "packages/pos_caching/box.cpp|#include \"packages/event_handler/core/event.h\"|refused"
  "features/sell/data/a.cpp|#include \"features/sell/presentation/view.h\"|refused"
  "features/sell/data/a.cpp|#include <QWidget>|refused"
  "service/a.cpp|#include <QtWidgets/QDialog>|refused"
  "localization/a.cpp|#include <QApplication>|refused"
  "widgets/a.cpp|#include \"binding/box_table.h\"|refused"
  "features/sell/presentation/view.cpp|#include \"features/sell/data/model/sale.h\"|passes"
  "widgets/a.cpp|#include <QWidget>|passes"
  "binding/box_table.cpp|#include \"features/sell/data/model/sale.h\"|passes"
  "packages/pos_caching/boxes/a.cpp|#include \"packages/pos_caching/type_adapter.h\"|passes"
  "features/sell/data/a.cpp|#include <QImage>|passes"
  # Only the interface above it sees the platform camera.
  "packages/barcode_scanner/a.cpp|#include \"packages/barcode_scanner/camera/b.h\"|refused"
  "packages/barcode_scanner/camera/a.cpp|#include <QWidget>|refused"
  "packages/barcode_scanner/presentation/a.cpp|#include \"packages/barcode_scanner/camera/b.h\"|passes"
  # The bus manager and the sale engine reach the sales screen through interfaces only.
  "binding/event_bus_manager.cpp|#include \"features/home/home_left_view/home_left_controller.h\"|refused"
  "binding/event_bus_manager.cpp|#include \"features/sell/presentation/receipt_offer.h\"|refused"
  "binding/event_bus_manager.cpp|#include \"packages/event_handler/core/sales_screen_ports.h\"|passes"
  "packages/event_handler/service/sell_manager/a.cpp|#include \"packages/event_handler/service/event_bus_dispatcher.h\"|refused"
  "packages/event_handler/service/sell_manager/a.cpp|#include \"features/home/invoice_side_view/c.h\"|refused"
  "features/sell/domain/a.cpp|#include \"features/home/home_right_view/product_ui_model.h\"|refused"
  "features/sell/domain/a.cpp|#include \"packages/event_handler/service/event_bus_dispatcher.h\"|refused"
  "features/sell/domain/a.cpp|#include \"packages/event_handler/service/event_bus.h\"|refused"
  "features/sell/presentation/receipt_offer.cpp|#include \"packages/event_handler/service/event_bus_dispatcher.h\"|refused"
  "features/delete_account/domain/delete_account_controller.cpp|#include \"features/home/home.h\"|refused"
  "packages/event_handler/service/sale_bus_notices.cpp|#include \"packages/event_handler/service/event_bus_dispatcher.h\"|passes"
  # A feature reaches another only through its root header (or, for widgets, <name>_widgets.h).
  "features/sell/domain/a.cpp|#include \"features/core/data/model/user_model.h\"|refused"
  "features/home/home_left_view/a.h|#include \"features/sell/domain/discount_type.h\"|refused"
  "features/sell/presentation/a.cpp|#include \"features/auth/presentation/sign_in_form.h\"|refused"
  "features/sell/domain/a.cpp|#include \"features/core/core.h\"|passes"
  "features/sell/presentation/a.cpp|#include \"features/auth/auth_widgets.h\"|passes"
  "features/sell/domain/a.cpp|#include \"features/auth/auth_widgets.h\"|refused"
  "features/sell/domain/a.cpp|#include \"features/sell/data/model/sells_request.h\"|passes"
  "service/a.cpp|#include \"features/core/data/model/user_model.h\"|passes"
  # The packages and the navigation use a feature through its root headers too.
  "packages/printing/a.cpp|#include \"features/sell/data/model/sells_request.h\"|refused"
  "packages/printing/a.cpp|#include \"features/sell/sell.h\"|passes"
  "packages/pos_online/a.h|#include \"features/local_account/data/local_account_boxes.h\"|refused"
  "navigation/a.cpp|#include \"features/login/presentation/login_screen.h\"|refused"
  "navigation/a.cpp|#include \"features/login/login_widgets.h\"|passes"
  "binding/a.cpp|#include \"features/sell/domain/sell_controller.h\"|passes"
  # The features the others build on use none of them.
  "features/core/data/model/a.cpp|#include \"features/sell/sell.h\"|refused"
  "features/core/data/repository/a.cpp|#include \"features/local_account/local_account.h\"|refused"
  "features/core/data/model/a.cpp|#include \"features/failure/failure.h\"|passes"
  "features/local_account/data/a.cpp|#include \"features/shift_drawer/shift_drawer.h\"|passes"
)

set(failures "")
set(index 0)

# Runs the check with the definitions given after the case's name and expected outcome, and
# notes a wrong judgement in failures.
function(judge name expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} ${ARGN} -DWIDGET_HEADERS=${WIDGET_HEADERS} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(result EQUAL 0)
    set(outcome passes)
  else()
    set(outcome refused)
  endif()
  if(NOT outcome STREQUAL expected)
    set(failures "${failures}  ${name}: ${outcome}, expected ${expected}\n${errors}" PARENT_SCOPE)
  endif()
endfunction()
# Starts the next case: root names an empty folder of its own for the case's tree, expected
# the case's last field and fields the others.
function(next_case case)
  math(EXPR next "${index} + 1")
  set(index ${next} PARENT_SCOPE)
  set(root ${WORK_DIR}/layer_check_cases/${next})
  set(root ${root} PARENT_SCOPE)
  file(REMOVE_RECURSE ${root})
  string(REGEX MATCH "[a-z]+$" expected "${case}")
  set(expected ${expected} PARENT_SCOPE)
  string(REGEX REPLACE "\\|[a-z]+$" "" fields "${case}")
  set(fields "${fields}" PARENT_SCOPE)
endfunction()
foreach(case IN LISTS cases)
  next_case("${case}")
  string(REPLACE "|" ";" parts "${fields}")
  list(GET parts 0 path)
  list(GET parts 1 line)
  file(WRITE ${root}/${path} "${line}\n")
  # The included file exists, as the check only judges includes of this tree.
  if(line MATCHES "\"([^\"]+)\"")
    file(WRITE ${root}/${CMAKE_MATCH_1} "")
  endif()
  judge("${path}: ${line}" ${expected} -DSOURCE_DIR=${root})
endforeach()
# The top layers live in folders of their own: a rule that takes single files of a lower
# layer's folder into them, or a folder that holds files of two layers one of which is such a
# layer, is refused. Each case is a rule put first in the map, the files of the tree (empty), and
# the outcome.
set(map_cases
  # rule | files | expected outcome
  "app|^packages/event_handler/service/event_bus_manager\\.|packages/event_handler/service/event_bus_manager.cpp packages/event_handler/service/event_bus.cpp|refused"
  "app|^packages/event_handler/service/event_bus_manager\\.|packages/event_handler/service/event_bus_manager.cpp|refused"
  "ui|^binding/box_table\\.|binding/box_table.cpp binding/bindings.h|refused"
  "ui|^packages/barcode_scanner/camera/preview\\.|packages/barcode_scanner/camera/preview.cpp packages/barcode_scanner/camera/frames.cpp|refused"
  "app|^packages/event_handler/app/|packages/event_handler/app/manager.cpp packages/event_handler/service/event_bus.cpp|passes"
  "app|^(main|overlay_host)\\.|main.cpp overlay_host.cpp app.cpp|passes"
  "ui|^utils/ui_window_manager\\.|utils/ui_window_manager.cpp utils/clock.cpp|passes"
  "|binding/event_bus_manager.cpp binding/app/app_binding.cpp navigation/navigator.cpp|passes"
)
foreach(case IN LISTS map_cases)
  next_case("${case}")
  string(REGEX MATCH "[^|]*$" paths "${fields}")
  string(REGEX REPLACE "\\|[^|]*$" "" rule "${fields}")
  if(rule)
    file(WRITE ${root}/map.cmake "list(INSERT QUILLOMAR_LAYER_RULES 0 [=[${rule}]=])\n")
  else()
    file(WRITE ${root}/map.cmake "")
  endif()
  string(REPLACE " " ";" paths "${paths}")
  foreach(path IN LISTS paths)
    file(WRITE ${root}/src/${path} "")
  endforeach()
  judge("${rule} over ${paths}" ${expected} -DSOURCE_DIR=${root}/src -DLAYER_MAP=${root}/map.cmake)
endforeach()
# Test code stays out of the product: a product target that compiles a file under tests/ or
# includes from a folder under it is refused. Each case is one line of the product's paths.
set(product_cases
  # target | source or include folder | base folder | path | expected outcome
  "quillomar-backend|source|<root>/src/backend|<root>/tests/support/test_backend.cpp|refused"
  "quillomar-backend|source|<root>/src/backend|../../tests/support/test_backend.cpp|refused"
  "quillomar_loopback_server|include folder|<root>/src/backend|<root>/tests|refused"
  "quillomar_core|include folder|<root>/src/app|<root>/tests/support|refused"
  "quillomar-backend|source|<root>/src/backend|main.cpp|passes"
  "quillomar_loopback_server|include folder|<root>/src/backend|<root>/src/backend/..|passes"
  "quillomar_core|include folder|<root>/src/app|<root>/tests_of_nothing|passes"
)
foreach(case IN LISTS product_cases)
  next_case("${case}")
  file(MAKE_DIRECTORY ${root}/src/app)
  string(REPLACE "<root>" "${root}" line "${fields}")
  file(WRITE ${root}/product_paths.txt "${line}\n")
  judge("${line}" ${expected} -DSOURCE_DIR=${root}/src/app -DPRODUCT_PATHS=${root}/product_paths.txt
        -DTESTS_DIR=${root}/tests)
endforeach()

if(failures)
  message(FATAL_ERROR "The layer check judged these includes wrongly:\n${failures}")
endif()
