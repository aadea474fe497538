# The program's version, set here and nowhere else. It reaches the version
# file "app_ver.dll" beside the executable (despite its name an XML text that
# the About window and the login log read at run time) and the executable's
# own version resource.
set(VEL_APP_VERSION_MAJOR 1)
set(VEL_APP_VERSION_MINOR 0)
set(VEL_APP_VERSION_BUILD 3)
set(VEL_APP_VERSION_FLAG "${VEL_APP_VERSION_MAJOR}.${VEL_APP_VERSION_MINOR}")

set(VEL_APP_VERSION_FILE ${CMAKE_CURRENT_BINARY_DIR}/app_ver.dll)
configure_file(${CMAKE_CURRENT_LIST_DIR}/app_ver.xml.in ${VEL_APP_VERSION_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/app_version.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/app_version_generated.h @ONLY)

# Copied on every build, so that a version file removed from the output
# folder comes back.
add_custom_target(vel_app_version ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${VEL_APP_VERSION_FILE} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/app_ver.dll
  COMMENT "Writing the version file app_ver.dll")

target_sources(velmora PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app_ver.rc)
target_include_directories(velmora PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(velmora vel_app_version)
