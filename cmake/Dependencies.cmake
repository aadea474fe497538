# Imports the third-party libraries that tools/deps/build-deps.sh cross-built
# from Debian's sources into the cache folder, one tree per architecture.
if(NOT VEL_DEPS_DIR)
  if(DEFINED ENV{VEL_CACHE})
    set(_cache $ENV{VEL_CACHE})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_cache $ENV{XDG_CACHE_HOME}/velmora-classroom)
  else()
    set(_cache $ENV{HOME}/.cache/velmora-classroom)
  endif()
  set(VEL_DEPS_DIR ${_cache}/deps/${CMAKE_SYSTEM_PROCESSOR} CACHE PATH "Cross-built dependencies")
endif()
if(NOT EXISTS ${VEL_DEPS_DIR}/lib/libcrypto.a OR NOT EXISTS ${VEL_DEPS_DIR}/lib/libssl.a)
  message(FATAL_ERROR "Dependencies missing in ${VEL_DEPS_DIR}: run tools/setup.sh")
endif()

function(vel_import_static name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${VEL_DEPS_DIR}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${VEL_DEPS_DIR}/include)
endfunction()

vel_import_static(vel_dep_crypto libcrypto.a)
set_property(TARGET vel_dep_crypto PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt advapi32 user32)
# TLS for the stand-in libraries' links.
vel_import_static(vel_dep_ssl libssl.a)
set_property(TARGET vel_dep_ssl PROPERTY INTERFACE_LINK_LIBRARIES vel_dep_crypto)
vel_import_static(vel_dep_jsoncpp libjsoncpp.a)
vel_import_static(vel_dep_tinyxml libtinyxml.a)
set_property(TARGET vel_dep_tinyxml PROPERTY INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)
vel_import_static(vel_dep_yuv libyuv.a)
vel_import_static(vel_dep_jpeg libjpeg.a)
vel_import_static(vel_dep_gtest libgtest.a)
vel_import_static(vel_dep_gmock libgmock.a)
vel_import_static(vel_dep_gtest_main libgtest_main.a)
set_property(TARGET vel_dep_gmock PROPERTY INTERFACE_LINK_LIBRARIES vel_dep_gtest)
set_property(TARGET vel_dep_gtest_main PROPERTY INTERFACE_LINK_LIBRARIES vel_dep_gtest)
# FFmpeg's recording subset (an MPEG-4 encoder, the MP4 muxer).
vel_import_static(vel_dep_avutil libavutil.a)
set_property(TARGET vel_dep_avutil PROPERTY INTERFACE_LINK_LIBRARIES bcrypt)
vel_import_static(vel_dep_avcodec libavcodec.a)
set_property(TARGET vel_dep_avcodec PROPERTY INTERFACE_LINK_LIBRARIES vel_dep_avutil)
vel_import_static(vel_dep_avformat libavformat.a)
vel_import_static(vel_dep_vpx libvpx.a)
vel_import_static(vel_dep_opus libopus.a)
# SpeexDSP: the microphone's echo canceller and noise suppressor.
vel_import_static(vel_dep_speexdsp libspeexdsp.a)
set_property(TARGET vel_dep_avformat PROPERTY INTERFACE_LINK_LIBRARIES vel_dep_avcodec vel_dep_avutil)

# SQLite is compiled here from the amalgamation that the setup generated, so
# that the database page codec can be built into the same translation unit.
set(VEL_SQLITE_DIR ${VEL_DEPS_DIR}/sqlite)
