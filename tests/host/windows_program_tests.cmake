# The Windows program run under Wine (windows_program_test.cpp in test_host): the test host_wine
# names the cross-built program, its probe, Wine and a work folder in the build tree that holds
# the Wine prefix, made afresh on every run.
find_program(QUILLOMAR_WINE wine64 PATHS /usr/lib/wine)
find_program(QUILLOMAR_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine)
if(NOT QUILLOMAR_WINE OR NOT QUILLOMAR_WINESERVER)
  message(FATAL_ERROR "Wine (wine64) is missing: run scripts/install.sh, "
    "or configure with -DQUILLOMAR_BUILD_WINDOWS_HOST=OFF")
endif()
get_target_property(windows_program quillomar_windows QUILLOMAR_PROGRAM)
get_target_property(windows_probe quillomar_windows QUILLOMAR_PROBE)
add_dependencies(test_host quillomar_windows)
add_test(NAME host_wine COMMAND test_host --gtest_filter=WindowsProgram.*)
set_tests_properties(host_wine PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLOMAR_WINDOWS_PROGRAM=${windows_program};QUILLOMAR_WINDOWS_PROBE=${windows_probe};QUILLOMAR_WINE=${QUILLOMAR_WINE};QUILLOMAR_WINESERVER=${QUILLOMAR_WINESERVER};QUILLOMAR_WINE_WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/host_wine"
  TIMEOUT 900)
