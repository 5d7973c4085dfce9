# launcher_add_gtest(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [QT])
# Builds one GoogleTest program and registers its cases with CTest. The label "tsan" marks the
# programs that CI also runs under ThreadSanitizer; "ui" marks those that need Qt; any other label names the
# tests/ folder of the program ("core", "update").
find_package(GTest REQUIRED)
include(GoogleTest)

# The few cases whose run AddressSanitizer cannot judge whole, by program: "case|options", the options added
# to ASAN_OPTIONS for that case alone. Every other case, and every other check in these, stays on.
# - The web view cases: Qt's web engine frees one of its own objects through a type of another size in its
#   page's destructor and in its shutdown. Every frame of the report lies in libQt6WebEngineCore, and ASan can suppress that
#   check only as a whole, not by library.
# - The programs run under strace: LeakSanitizer cannot work in a traced process.
set(LAUNCHER_ASAN_CASES_test_kit_view_web
  "KitViewWeb.ShowsALoopbackPageAndReportsLoadEndAndNewWindows|new_delete_type_mismatch=0"
  "KitViewWeb.AShutdownWithAPageStillOpenEndsTheEngineThreadsWithTheUi|new_delete_type_mismatch=0")
set(LAUNCHER_ASAN_CASES_test_ui_main_web_view
  "MainWebView.ActivityUrlShowsItsPageWithDeveloperToolsAndOpensNewWindowsOutside|new_delete_type_mismatch=0"
  "MainWebView.TheDirectoryServersAddressLoadsWhenTheContentIsAnnounced|new_delete_type_mismatch=0")
set(LAUNCHER_ASAN_CASES_test_app
  "LauncherUpdateDurability.EachListedFileIsFlushedOnceBeforeTheMapIsPromoted|detect_leaks=0")
set(LAUNCHER_ASAN_CASES_test_app_hostile_skin
  "OffscreenLauncher.AFirstStartTakesTheArchiveBesideTheLauncherWhenTheWorkerMakesTheUpdateFolderLate|detect_leaks=0")
set(LAUNCHER_ASAN_CASES_test_platform
  "AtomicFileTest.TheFlushesAreThoseTheDurabilityAsksForInTheirOrder|detect_leaks=0")

# Writes a CTest script for a program's cases; CTest runs it after the program's discovered cases exist.
function(launcher_add_case_script program kind script)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${program}_${kind}.cmake")
  file(WRITE "${file}" "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# Gives a program's listed cases their options.
function(launcher_add_asan_case_options program)
  if(NOT LAUNCHER_SANITIZE MATCHES "address" OR NOT LAUNCHER_ASAN_CASES_${program})
    return()
  endif()
  set(script "")
  foreach(entry IN LISTS LAUNCHER_ASAN_CASES_${program})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 case)
    list(GET parts 1 options)
    string(APPEND script
      "set_tests_properties([=[${case}]=] PROPERTIES ENVIRONMENT_MODIFICATION [=[ASAN_OPTIONS=string_append::${options}]=])\n")
  endforeach()
  launcher_add_case_script(${program} asan_cases "${script}")
endfunction()

# The cases that run the real launcher with its web engine on a display: the engine's own wrong-size delete (see
# above) comes wherever one of its pages ends, at the exit and, on a busy machine, when a renderer is slow to start.
function(launcher_web_engine_cases)
  if(LAUNCHER_SANITIZE MATCHES "address")
    set_tests_properties(${ARGN} PROPERTIES
      ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
  endif()
endfunction()

# A case's time-out only catches a hang: every wait in it has the one limit of tests/support/wait.h (two
# minutes), and a case waits several times. LAUNCHER_TEST_TIMEOUT_SCALE, set when configuring, scales both.
set(LAUNCHER_TEST_TIMEOUT_SCALE "$ENV{LAUNCHER_TEST_TIMEOUT_SCALE}")
if(NOT LAUNCHER_TEST_TIMEOUT_SCALE MATCHES "^[0-9]*\\.?[0-9]*$" OR NOT LAUNCHER_TEST_TIMEOUT_SCALE GREATER 0)
  set(LAUNCHER_TEST_TIMEOUT_SCALE 1)
endif()
# CTest's time-outs are whole seconds; a fraction of the scale rounds up.
string(REGEX MATCH "^[0-9]*" whole "${LAUNCHER_TEST_TIMEOUT_SCALE}")
if(NOT whole OR NOT whole EQUAL LAUNCHER_TEST_TIMEOUT_SCALE)
  math(EXPR whole "0${whole} + 1")
endif()
math(EXPR LAUNCHER_CASE_TIMEOUT "1200 * ${whole}")

# The programs whose cases are heavy: a Qt UI, or processes of their own with nginx servers, launchers
# and game stand-ins. Each such case takes two processors, so that `ctest -j N` runs no more of them at once
# than the machine can keep going. The labels mark the heavy programs of a kind; the list names the others.
set(LAUNCHER_HEAVY_LABELS ui update)
set(LAUNCHER_HEAVY_PROGRAMS test_app test_app_launcher_ui_process test_download_nginx test_core_telemetry
  test_core_second_stage test_core_dialog_requests)

# Gives every discovered case of a program its labels, environment, time-out and processors.
# Handed to gtest_discover_tests instead, a property with several values keeps only its first: the cases
# would lose every label after the first one, and the environment all but HOME.
function(launcher_add_case_properties program labels)
  # A home folder of the build's own: a fixture that forgets to isolate a path cannot reach the real one.
  set(environment "HOME=${PROJECT_BINARY_DIR}/test-home;XDG_STATE_HOME=;XDG_CONFIG_HOME=")
  set(processors 1)
  if(program IN_LIST LAUNCHER_HEAVY_PROGRAMS)
    set(processors 2)
  endif()
  foreach(label IN LISTS labels)
    if(label IN_LIST LAUNCHER_HEAVY_LABELS)
      set(processors 2)
    endif()
  endforeach()
  set(script "if(${program}_TESTS)\n  set_tests_properties(\${${program}_TESTS} PROPERTIES\n")
  string(APPEND script "    ENVIRONMENT [==[${environment}]==] LABELS [==[${labels}]==]\n")
  string(APPEND script "    TIMEOUT ${LAUNCHER_CASE_TIMEOUT} PROCESSORS ${processors})\nendif()\n")
  launcher_add_case_script(${program} case_properties "${script}")
endfunction()

# The headers every test program parses, precompiled once and shared by all of them: GoogleTest and the
# standard library, and for the programs with windows Qt's widgets as well (their own header: Qt builds
# position-independent code, and a header precompiled otherwise would not fit).
set(LAUNCHER_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <chrono> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <sstream> <string> <thread> <vector>)
function(launcher_add_test_pch name)
  set(source "${PROJECT_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "")
  add_library(${name} OBJECT "${source}")
  target_link_libraries(${name} PRIVATE GTest::gtest ${ARGN})
  target_compile_definitions(${name} PRIVATE
    LAUNCHER_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LAUNCHER_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_precompile_headers(${name} PRIVATE ${LAUNCHER_TEST_PCH_HEADERS})
endfunction()
launcher_add_test_pch(launcher_test_pch)
if(LAUNCHER_WITH_UI)
  launcher_add_test_pch(launcher_qt_test_pch Qt6::Widgets Qt6::Gui)
  target_precompile_headers(launcher_qt_test_pch PRIVATE <QApplication> <QImage> <QKeyEvent> <QMouseEvent>
    <QPainter> <QWidget>)
endif()

# QT marks a program that links Qt: it takes the precompiled header with Qt's widgets.
function(launcher_add_gtest)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    LAUNCHER_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LAUNCHER_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_QT)
    target_precompile_headers(${T_NAME} REUSE_FROM launcher_qt_test_pch)
  else()
    target_precompile_headers(${T_NAME} REUSE_FROM launcher_test_pch)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 120)
  launcher_add_case_properties(${T_NAME} "${T_LABELS}")
  launcher_add_asan_case_options(${T_NAME})
  if("tsan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY LAUNCHER_TSAN_PROGRAMS ${T_NAME})
  endif()
endfunction()
