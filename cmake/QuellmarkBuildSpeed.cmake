# What keeps a cold build short and lets a fresh clone reuse the compiler cache of another one:
# precompiled headers shared by many targets, test sources joined into a few translation units
# ("unity" groups), and ctest running each test binary in a few GoogleTest shards instead of one
# process per test.
include_guard(GLOBAL)

option(QUELLMARK_PRECOMPILED_HEADERS "Precompile the standard, library and test-framework headers" OFF)
option(QUELLMARK_UNITY_TESTS "Join the test sources of each binary into a few translation units" ON)
set(QUELLMARK_UNITY_GROUP_BYTES 90000 CACHE STRING
    "Largest joined translation unit, in bytes of source (smaller groups build more in parallel)")

# Headers nearly every test includes: the test framework, the standard library and JSON. Only
# headers of the system and of Debian packages, so no project header change rebuilds them all.
set(QUELLMARK_PCH_TEST_HEADERS
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <filesystem> <fstream>
    <functional> <future> <map> <memory> <mutex> <optional> <set> <span> <sstream> <stop_token>
    <string> <string_view> <system_error> <thread> <utility> <variant> <vector>
    <nlohmann/json.hpp> <gtest/gtest.h> <gmock/gmock.h>)

# A precompiled header is only valid for sources compiled with the same options and macros, so the
# test programs reuse one built by a small host target that links what they all link and, like
# them, is compiled as position-independent executable code (the compiler's default).
function(_quellmark_test_pch_host name)
  set(source "${PROJECT_BINARY_DIR}/pch/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Hosts the precompiled header that the tests reuse.\n")
  add_library(${name} OBJECT "${source}")
  target_link_libraries(${name} PRIVATE QuellmarkTestSupport GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE ${QUELLMARK_PCH_TEST_HEADERS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()

# The names a source declares at namespace scope, read from its unindented lines (the project's
# format never indents namespace contents): functions, variables, types, aliases and macros. Two
# sources that declare the same name (themselves or in a test header of their own) are never
# joined, since helpers in anonymous namespaces would collide in one translation unit.
function(_quellmark_declared_names out file)
  file(STRINGS "${file}" lines REGEX "^[A-Za-z_#]")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|TYPED_TEST_SUITE|REGISTER_TYPED_TEST_SUITE_P)\\("
       OR line MATCHES "^(namespace|template|extern|return|#include|#pragma|#if|#endif|#else|#elif|#undef|#error)"
       OR line MATCHES "^using [^=]*$")
      continue()
    elseif(line MATCHES "^#define[ \t]+([A-Za-z_0-9]+)")
      list(APPEND names "#${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum)[ \t]+([A-Za-z_0-9]+)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using[ \t]+([A-Za-z_0-9]+)[ \t]*=")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([A-Z][A-Z_0-9]*)\\([ \t]*([A-Za-z_0-9]+)")
      # A macro that declares something (MATCHER_P(name, ...), ACTION(name)): its first argument.
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "operator[^A-Za-z_0-9]")
      string(REGEX REPLACE "[ \t{]+$" "" line "${line}")
      list(APPEND names "${line}")
    elseif(line MATCHES "^([^(={[]*[^A-Za-z_0-9:(={[])?([A-Za-z_][A-Za-z_0-9:]*)[ \t]*[(={[]")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "([A-Za-z_][A-Za-z_0-9]*)[ \t]*$")
      # A declaration without initialiser, e.g. "static int counter" before a semicolon.
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Joins the .cpp sources of `target` into groups of sources that declare no name twice, each
# group one generated source that includes its members by their path from the repository root
# (so the generated file is the same in every clone and its objects stay cacheable).
function(quellmark_join_sources target)
  if(NOT QUELLMARK_UNITY_TESTS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(kept "")
  set(group_count 0)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
    if(NOT path MATCHES "\\.cpp$" OR NOT inside)
      list(APPEND kept "${source}")
      continue()
    endif()
    # The source's own names, and those of the test headers beside it that it includes (a name
    # from a header two sources both include is declared once, so only a different origin clashes).
    _quellmark_declared_names(own "${path}")
    set(names "")
    set(origins "")
    foreach(name IN LISTS own)
      list(APPEND names "${name}")
      list(APPEND origins "${path}")
    endforeach()
    set(pending "${path}")
    set(seen "${path}")
    while(pending)
      list(POP_FRONT pending including)
      file(STRINGS "${including}" includes REGEX "^#include \"[^\"]+\"")
      cmake_path(GET including PARENT_PATH folder)
      foreach(include IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${include}")
        if(EXISTS "${folder}/${header}")
          set(header "${folder}/${header}")
        elseif(EXISTS "${PROJECT_SOURCE_DIR}/${header}")
          set(header "${PROJECT_SOURCE_DIR}/${header}")
        else()
          continue()
        endif()
        cmake_path(NORMAL_PATH header)
        if(NOT header MATCHES "/tests/" OR header MATCHES "/tests/support/" OR header IN_LIST seen)
          continue()
        endif()
        list(APPEND seen "${header}")
        list(APPEND pending "${header}")
        _quellmark_declared_names(declared "${header}")
        foreach(name IN LISTS declared)
          list(APPEND names "${name}")
          list(APPEND origins "${header}")
        endforeach()
      endforeach()
    endwhile()
    file(SIZE "${path}" bytes)
    # First group with room and no shared name; otherwise a new group.
    set(chosen "")
    foreach(index RANGE ${group_count})
      if(index EQUAL group_count)
        break()
      endif()
      math(EXPR total "${group_bytes_${index}} + ${bytes}")
      if(total GREATER QUELLMARK_UNITY_GROUP_BYTES)
        continue()
      endif()
      set(clash FALSE)
      foreach(name origin IN ZIP_LISTS names origins)
        list(FIND group_names_${index} "${name}" found)
        if(found GREATER -1)
          list(GET group_origins_${index} ${found} other)
          if(NOT other STREQUAL origin)
            set(clash TRUE)
            break()
          endif()
        endif()
      endforeach()
      if(NOT clash)
        set(chosen ${index})
        break()
      endif()
    endforeach()
    if(chosen STREQUAL "")
      set(chosen ${group_count})
      math(EXPR group_count "${group_count} + 1")
      set(group_bytes_${chosen} 0)
      set(group_names_${chosen} "")
      set(group_origins_${chosen} "")
      set(group_files_${chosen} "")
    endif()
    math(EXPR group_bytes_${chosen} "${group_bytes_${chosen}} + ${bytes}")
    foreach(name origin IN ZIP_LISTS names origins)
      if(NOT name IN_LIST group_names_${chosen})
        list(APPEND group_names_${chosen} "${name}")
        list(APPEND group_origins_${chosen} "${origin}")
      endif()
    endforeach()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
    list(APPEND group_files_${chosen} "${path}")
  endforeach()

  set(joined "")
  foreach(index RANGE ${group_count})
    if(index EQUAL group_count)
      break()
    endif()
    set(content "// Generated by the build: these sources compile as one translation unit.\n")
    foreach(file IN LISTS group_files_${index})
      string(APPEND content "#include \"${file}\"\n")
    endforeach()
    set(unity "${PROJECT_BINARY_DIR}/unity/${target}_${index}.cpp")
    file(CONFIGURE OUTPUT "${unity}" CONTENT "${content}")
    list(APPEND joined "${unity}")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${joined})
endfunction()

# Test programs reuse the tests' precompiled header.
function(quellmark_precompile_tests target)
  if(NOT QUELLMARK_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT TARGET QuellmarkTestPch)
    _quellmark_test_pch_host(QuellmarkTestPch)
  endif()
  target_precompile_headers(${target} REUSE_FROM QuellmarkTestPch)
endfunction()

# Registers a GoogleTest binary with ctest as `SHARDS` tests that each run a share of its cases
# (GoogleTest's own sharding): ctest still runs them in parallel, but one process runs many cases,
# and a failing case is named in the shard's output. ENVIRONMENT adds variables, PROPERTIES sets
# further ctest test properties.
function(quellmark_add_test_shards target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS" "ENVIRONMENT;PROPERTIES")
  foreach(index RANGE 1 ${arg_SHARDS})
    math(EXPR shard "${index} - 1")
    set(name "${target}.${index}of${arg_SHARDS}")
    add_test(NAME "${name}" COMMAND ${target} --gtest_color=no)
    set_tests_properties("${name}" PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${shard};${arg_ENVIRONMENT}"
      ${arg_PROPERTIES})
  endforeach()
endfunction()

# A shard count for a test binary: about one shard per `lines` lines of its test sources, at most
# eight, so that the slow areas spread over the cores and small ones start one process.
function(quellmark_test_shard_count out lines)
  set(total 0)
  foreach(source IN LISTS ARGN)
    file(SIZE "${source}" bytes)
    math(EXPR total "${total} + ${bytes}")
  endforeach()
  math(EXPR shards "(${total} + ${lines} * 40 - 1) / (${lines} * 40)")
  if(shards LESS 1)
    set(shards 1)
  elseif(shards GREATER 8)
    set(shards 8)
  endif()
  set(${out} ${shards} PARENT_SCOPE)
endfunction()
