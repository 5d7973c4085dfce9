# launcher_add_gtest(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds one GoogleTest program and registers its cases with CTest. The label "tsan" marks the
# programs that CI also runs under ThreadSanitizer; "ui" marks those that need Qt.
find_package(GTest REQUIRED)
include(GoogleTest)

function(launcher_add_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    LAUNCHER_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LAUNCHER_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A home folder of the build's own: a fixture that forgets to isolate a path cannot reach the real one.
  set(properties TIMEOUT 300 ENVIRONMENT "HOME=${PROJECT_BINARY_DIR}/test-home;XDG_STATE_HOME=;XDG_CONFIG_HOME=")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
