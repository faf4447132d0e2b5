# Every third-party library, found once, as imported targets named dep::<name>.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
# Qt is needed by the windows and widgets only: without it the libraries below them (platform/
# but ui, sdk/, the service layers of macos/ and desktop/core) still configure, build and test.
find_package(Qt6 QUIET COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Svg Test)
if(Qt6_FOUND)
  set(ZQ_HAVE_QT ON)
else()
  set(ZQ_HAVE_QT OFF)
  message(STATUS "Qt 6 not found: the windows and widgets are left out of this build")
endif()
find_package(benchmark QUIET)

function(zq_pkg name module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  add_library(dep::${name} ALIAS PkgConfig::${name})
endfunction()

zq_pkg(sodium libsodium)
zq_pkg(secret libsecret-1)
zq_pkg(rlottie rlottie)
zq_pkg(avcodec libavcodec)
zq_pkg(avformat libavformat)
zq_pkg(avutil libavutil)
zq_pkg(swresample libswresample)
zq_pkg(swscale libswscale)
# Audio playback and clip playback: nothing links them yet. They are looked for here and stay
# optional until a target links dep::openal or dep::vlc; without them the rest still builds.
foreach(pair "openal;openal" "vlc;libvlc")
  list(GET pair 0 name)
  list(GET pair 1 module)
  pkg_check_modules(${name} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(${name}_FOUND)
    add_library(dep::${name} ALIAS PkgConfig::${name})
  else()
    message(STATUS "${module} not found: targets that link dep::${name} cannot be built")
  endif()
endforeach()

# Every target starts with moc on; cmake/ZqLayers.cmake switches it off for each target that does
# not link Qt, so platform/ (but ui), sdk/ and the service layers build without it.
set(CMAKE_AUTOMOC ${ZQ_HAVE_QT})

# Programs the tests use as independent oracles.
find_program(ZQ_FFMPEG ffmpeg)
find_program(ZQ_FFPROBE ffprobe)
find_program(ZQ_OPENSSL openssl)
find_program(ZQ_DJPEG djpeg)
# The test peers run on the system interpreter, which has PyNaCl.
find_program(ZQ_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZQ_PYTHON3)
  find_program(ZQ_PYTHON3 python3)
endif()
