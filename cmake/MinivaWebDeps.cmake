# The libraries of the browser build (EMSCRIPTEN), from the cache that scripts/web/setup-deps
# fills. Defines the targets the desktop build gets from the system under the same names, so
# the modules link the same names in both builds:
#   glm::glm  nlohmann_json::nlohmann_json  SQLite::SQLite3  SDL2::SDL2
#   PkgConfig::BULLET  PkgConfig::STB  PkgConfig::GLES  Threads::Threads
# There is no EGL here: the browser's GL context comes from the page's canvas.

set(_web_default_cache "$ENV{HOME}/.cache/miniva-web")
if(IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(_web_default_cache "$ENV{XDG_CACHE_HOME}/miniva-web")
endif()
if(NOT "$ENV{MINIVA_WEB_DEPS}" STREQUAL "")
  set(_web_default_cache "$ENV{MINIVA_WEB_DEPS}")
endif()
# An empty value (the preset passes $env{MINIVA_WEB_DEPS} through) means the default.
if(NOT MINIVA_WEB_DEPS)
  set(MINIVA_WEB_DEPS "${_web_default_cache}" CACHE PATH
    "Cache folder of the browser build's libraries (scripts/web/setup-deps)" FORCE)
endif()
# The threaded page (preset web-threads) links the libraries built with -pthread.
option(MINIVA_WEB_THREADS "Browser build with threads (needs a cross-origin isolated page)" OFF)
set(_web_variant "")
set(_web_setup "scripts/web/setup-deps")
if(MINIVA_WEB_THREADS)
  set(_web_variant "-threads")
  set(_web_setup "scripts/web/setup-deps --threads")
endif()
set(_web_prefix "${MINIVA_WEB_DEPS}/prefix${_web_variant}")
foreach(_stamp headers stb sqlite3 bullet sdl2)
  if(NOT EXISTS "${MINIVA_WEB_DEPS}/stamps/${_stamp}${_web_variant}")
    message(FATAL_ERROR "The browser build's libraries are not in ${MINIVA_WEB_DEPS} "
      "(no stamps/${_stamp}${_web_variant}). Run ${_web_setup} first (MINIVA_WEB_DEPS picks the folder).")
  endif()
endforeach()
message(STATUS "Web libraries: ${_web_prefix}")
if(MINIVA_WEB_THREADS)
  # Every object of a threaded page shares one memory: all of it is compiled with -pthread.
  # The page starts its workers up front (as many as the device has cores), so a thread the
  # program starts runs at once instead of waiting for the page to return to the browser.
  add_compile_options(-pthread)
  add_link_options(-pthread "-sPTHREAD_POOL_SIZE=navigator.hardwareConcurrency")
endif()

# Only the cache and emscripten's own sysroot are searched; nothing of the host.
list(APPEND CMAKE_FIND_ROOT_PATH "${_web_prefix}")
set(ENV{PKG_CONFIG_LIBDIR} "${_web_prefix}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_package(Threads REQUIRED)

function(_web_library name kind)
  cmake_parse_arguments(L "" "LOCATION" "INCLUDES;LINK;OPTIONS" ${ARGN})
  add_library(${name} ${kind} IMPORTED GLOBAL)
  if(L_LOCATION)
    if(NOT EXISTS "${L_LOCATION}")
      message(FATAL_ERROR "${name}: ${L_LOCATION} is missing; run ${_web_setup} again")
    endif()
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${L_LOCATION}")
  endif()
  foreach(_dir IN LISTS L_INCLUDES)
    if(NOT IS_DIRECTORY "${_dir}")
      message(FATAL_ERROR "${name}: ${_dir} is missing; run ${_web_setup} again")
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${L_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${L_LINK}"
    INTERFACE_LINK_OPTIONS "${L_OPTIONS}")
endfunction()

_web_library(glm::glm INTERFACE INCLUDES "${_web_prefix}/include")
_web_library(nlohmann_json::nlohmann_json INTERFACE INCLUDES "${_web_prefix}/include")
_web_library(PkgConfig::STB STATIC LOCATION "${_web_prefix}/lib/libstb.a"
  INCLUDES "${_web_prefix}/include/stb")
_web_library(SQLite::SQLite3 STATIC LOCATION "${_web_prefix}/lib/libsqlite3.a"
  INCLUDES "${_web_prefix}/include")

# Bullet: its four libraries in link order, as bullet.pc lists them.
set(_bullet_libs "")
foreach(_lib BulletSoftBody BulletDynamics BulletCollision LinearMath)
  if(NOT EXISTS "${_web_prefix}/lib/lib${_lib}.a")
    message(FATAL_ERROR "Bullet: ${_web_prefix}/lib/lib${_lib}.a is missing; run ${_web_setup} again")
  endif()
  list(APPEND _bullet_libs "${_web_prefix}/lib/lib${_lib}.a")
endforeach()
_web_library(PkgConfig::BULLET INTERFACE INCLUDES "${_web_prefix}/include/bullet" LINK "${_bullet_libs}")

# SDL2, compiled from its sources by scripts/web/setup-deps. Built outside emscripten's
# ports, its JavaScript needs two helpers that the port would ask for itself. Their names
# start with '$', which the link command's shell would expand, so emcc reads the list from a
# file. Code includes both <SDL.h> and <SDL2/SDL.h>.
set(_sdl_funcs "${CMAKE_BINARY_DIR}/web/sdl2-library-functions.json")
file(WRITE "${_sdl_funcs}" "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
_web_library(SDL2::SDL2 STATIC LOCATION "${_web_prefix}/lib/libSDL2.a"
  INCLUDES "${_web_prefix}/include/SDL2;${_web_prefix}/include"
  OPTIONS "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_sdl_funcs}")

# GL ES 3 is WebGL 2, whose headers and library are emscripten's own.
_web_library(PkgConfig::GLES INTERFACE OPTIONS "-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2")

# ccache tells compilers apart by their file's time stamp, and em++ is a small script that
# stays the same when emscripten's clang changes; it is given the versions instead.
foreach(_lang C CXX)
  if(CMAKE_${_lang}_COMPILER_LAUNCHER MATCHES "ccache")
    execute_process(COMMAND "${CMAKE_${_lang}_COMPILER}" -v
      OUTPUT_VARIABLE _em_out ERROR_VARIABLE _em_out RESULT_VARIABLE _em_result)
    if(NOT _em_result EQUAL 0)
      message(FATAL_ERROR "${CMAKE_${_lang}_COMPILER} -v failed: ${_em_out}")
    endif()
    string(MD5 _em_id "${_em_out}")
    set(CMAKE_${_lang}_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_COMPILERCHECK=string:${_em_id};${CMAKE_${_lang}_COMPILER_LAUNCHER}")
  endif()
endforeach()
