# Tests are Windows programs run under Wine through the cross-compiling
# emulator; every test depends on a fixture that starts one persistent
# wineserver (and a display when none is set) so each program starts warm.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine/run.sh)
include(GoogleTest)
if(VEL_BUILD_TESTS)
  enable_testing()
  add_test(NAME wine_session_start COMMAND ${CMAKE_SOURCE_DIR}/tools/wine/session.sh start)
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session)
endif()

# vel_add_gtest(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [FIXTURE <name>]
#               [DESKTOP] [SOUND] [ENVIRONMENT <NAME=value>])
# Builds a GoogleTest program and registers each of its cases with ctest.
# FIXTURE replaces wine_session as the fixture the cases need; its setup test
# must itself require wine_session. DESKTOP marks programs whose cases need
# the pointer, the keyboard focus or the foreground window: they run one at a
# time, since windows of other programs would take the focus from them.
# SOUND gives the programs (and the clients they start) the session's silent
# sound output; the others run as on a machine without a sound card.
# REAL_TIME runs the cases with no other test beside them: live sound that
# is recorded and recognised breaks up when a second test's programs take
# the processors from a sound thread that Wine leaves at normal priority.
function(vel_add_gtest name)
  if(NOT VEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "DESKTOP;SOUND;REAL_TIME" "TIMEOUT;FIXTURE;ENVIRONMENT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_FIXTURE)
    set(T_FIXTURE wine_session)
  endif()
  # A program with the tests' UI thread (app_test_support.cpp, alone or in
  # media_test_support) ends the thread after its last test.
  if(T_SOURCES MATCHES "app_test_support\\.cpp" OR "media_test_support" IN_LIST T_LIBS)
    list(APPEND T_SOURCES ${CMAKE_SOURCE_DIR}/app/test/ui_thread_environment.cpp)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vel_dep_gmock vel_dep_gtest_main)
  set(lock)
  if(T_DESKTOP)
    set(lock RESOURCE_LOCK wine_desktop)
  endif()
  if(T_REAL_TIME)
    list(APPEND lock RUN_SERIAL TRUE)
  endif()
  set(sound)
  if(T_SOUND AND T_ENVIRONMENT)
    message(FATAL_ERROR "${name}: SOUND and ENVIRONMENT together are not supported")
  elseif(T_SOUND)
    set(sound ENVIRONMENT VEL_SOUND_OUTPUT=1)
  elseif(T_ENVIRONMENT)
    set(sound ENVIRONMENT ${T_ENVIRONMENT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES FIXTURES_REQUIRED ${T_FIXTURE} TIMEOUT ${T_TIMEOUT} ${lock} ${sound})
endfunction()
