# The tests of the small windows of the login stage, run from bin/app_windows.
# They show and activate windows, so they hold the desktop like the other
# window tests.
vel_add_gtest(app_windows_tests
  SOURCES proxy_form_test.cpp link_form_test.cpp toast_test.cpp about_form_test.cpp msgbox_skin_test.cpp
          small_windows_support.cpp app_test_support.cpp
  LIBS vel_app DESKTOP)
if(TARGET app_windows_tests)
  set(APP_WINDOWS_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/app_windows)
  set_target_properties(app_windows_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${APP_WINDOWS_DIR})
  add_custom_target(app_windows_test_data
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources ${APP_WINDOWS_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/app/skins ${APP_WINDOWS_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${VEL_APP_VERSION_FILE} ${APP_WINDOWS_DIR}/app_ver.dll
    COMMENT "Copying skins and the version file beside app_windows_tests")
  add_dependencies(app_windows_tests app_windows_test_data)
  if(TARGET sdk_double_vel)
    add_dependencies(app_windows_tests sdk_double_vel sdk_double_chatroom sdk_double_http)
  endif()
endif()
