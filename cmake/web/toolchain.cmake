# Toolchain of the browser build (the "web" preset): emscripten's own toolchain file, found
# from $EMSCRIPTEN or from em++ on PATH, plus what Debian's packaging of emscripten needs.
# Read several times per configure (once per compiler check), so it only sets things.

if(DEFINED ENV{EMSCRIPTEN} AND EXISTS "$ENV{EMSCRIPTEN}/cmake/Modules/Platform/Emscripten.cmake")
  set(_miniva_emscripten "$ENV{EMSCRIPTEN}")
else()
  find_program(_miniva_empp em++)
  if(NOT _miniva_empp)
    message(FATAL_ERROR "web toolchain: em++ is not on PATH; run scripts/web/setup-deps or set EMSCRIPTEN")
  endif()
  # Debian links /usr/bin/em++ to a wrapper inside the emscripten folder.
  file(REAL_PATH "${_miniva_empp}" _miniva_empp)
  get_filename_component(_miniva_emscripten "${_miniva_empp}" DIRECTORY)
endif()
set(_miniva_platform "${_miniva_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
if(NOT EXISTS "${_miniva_platform}")
  message(FATAL_ERROR "web toolchain: ${_miniva_platform} does not exist (emscripten at ${_miniva_emscripten}?)")
endif()
include("${_miniva_platform}")

# emcc runs JavaScript tools (acorn) under the machine's node, which does not look in
# Debian's module folder by itself. Links run through `cmake -E env` so that a plain
# `ninja` in the build folder works as well as `cmake --build`.
if(EXISTS /usr/share/nodejs/acorn)
  set(ENV{NODE_PATH} /usr/share/nodejs)
  foreach(_lang C CXX)
    set(CMAKE_${_lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  endforeach()
endif()
