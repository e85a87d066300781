# Helpers that give every target of ours the same flags and layout.

function(miniva_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    -Wno-missing-field-initializers)
  if(MINIVA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# miniva_module(<name> SOURCES ... [HEADERS ...] [DEPS ...] [PRIVATE_DEPS ...])
# Defines the library miniva_<name> with the alias engine::<name> (or game::<name>
# with NAMESPACE game). Public headers are under include/, sources under src/.
function(miniva_module name)
  cmake_parse_arguments(M "" "NAMESPACE" "SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT M_NAMESPACE)
    set(M_NAMESPACE engine)
  endif()
  set(target miniva_${M_NAMESPACE}_${name})
  add_library(${target} STATIC ${M_SOURCES})
  add_library(${M_NAMESPACE}::${name} ALIAS ${target})
  # Creation order is layer order: cmake/MinivaLayers.cmake refuses an edge to a later module.
  set_property(GLOBAL APPEND PROPERTY MINIVA_MODULES ${target})
  set_property(TARGET ${target} PROPERTY MINIVA_NAME ${M_NAMESPACE}::${name})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(M_HEADERS)
    target_sources(${target} PUBLIC FILE_SET HEADERS
      BASE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include FILES ${M_HEADERS})
    set_target_properties(${target} PROPERTIES VERIFY_INTERFACE_HEADER_SETS ON)
  endif()
  miniva_warnings(${target})
endfunction()

# miniva_test(<name> SOURCES ... DEPS ... [LABELS ...] [CPU])
# A GoogleTest program whose cases CTest discovers one by one. CPU marks a program that must
# link no GL, EGL, SDL or Bullet: the test cpu_tests_link_no_device_libraries checks them all.
function(miniva_test name)
  cmake_parse_arguments(T "CPU" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(T_CPU)
    set_property(GLOBAL APPEND PROPERTY MINIVA_CPU_TESTS ${name})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  miniva_warnings(${name})
  target_compile_definitions(${name} PRIVATE
    MINIVA_RESOURCE_ROOT="${MINIVA_RESOURCE_ROOT}"
    MINIVA_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
  # Tests write pictures a person can look at here; it exists before any test runs.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-output)
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props} ENVIRONMENT "MINIVA_RESOURCES=${MINIVA_RESOURCE_ROOT}")
endfunction()

# miniva_bench(<name> SOURCES ... DEPS ...)
function(miniva_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  miniva_warnings(${name})
  target_compile_definitions(${name} PRIVATE MINIVA_RESOURCE_ROOT="${MINIVA_RESOURCE_ROOT}")
endfunction()
