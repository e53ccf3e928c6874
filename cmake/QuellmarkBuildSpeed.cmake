# What keeps a cold build short and lets a fresh clone reuse the compiler cache of another one:
# precompiled headers shared by many targets, test and library sources joined into a few
# translation units ("unity" groups), and ctest running each test binary in a few GoogleTest
# shards instead of one process per test.
include_guard(GLOBAL)

option(QUELLMARK_PRECOMPILED_HEADERS "Precompile the standard, library and test-framework headers" OFF)
option(QUELLMARK_UNITY_TESTS "Join the test sources of each binary into a few translation units" ON)
option(QUELLMARK_UNITY_LIBRARIES "Join the sources of each core library into a few translation units"
       ON)
# Each translation unit pays again for the test framework, the standard library and every template
# they share, so fewer and larger units cost less processor time; two compilers still find enough
# units to run side by side.
set(QUELLMARK_UNITY_GROUP_BYTES 150000 CACHE STRING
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
    if(line MATCHES "^(using|namespace)[ \t]+([A-Za-z_0-9]+)[ \t]*=(.*)")
      # An alias, with the text it stands for: the same alias in two files is no clash.
      set(alias "${CMAKE_MATCH_2}")
      string(REGEX REPLACE "[ \t;]" "" target "${CMAKE_MATCH_1}=${CMAKE_MATCH_3}")
      string(MD5 target "${target}")
      list(APPEND names "${alias}@${target}")
    elseif(line MATCHES "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|TYPED_TEST_SUITE|REGISTER_TYPED_TEST_SUITE_P)\\("
       OR line MATCHES "^(namespace|template|extern|return|#include|#pragma|#if|#endif|#else|#elif|#undef|#error)"
       OR line MATCHES "^using [^=]*$")
      continue()
    elseif(line MATCHES "^#define[ \t]+([A-Za-z_0-9]+)")
      list(APPEND names "#${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum)[ \t]+([A-Za-z_0-9]+)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^([A-Z][A-Z_0-9]*)\\([ \t]*([A-Za-z_0-9]+)")
      # A macro that declares something (MATCHER_P(name, ...), ACTION(name)): its first argument.
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "operator[^A-Za-z_0-9]" OR line MATCHES "[ \t]PrintTo\\(")
      # Overloads found by their arguments (operators, the test framework's PrintTo): only the
      # same parameters clash, so the whole line is the name.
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

# The names a file declares, read once per configure run.
function(_quellmark_file_names out file)
  string(MAKE_C_IDENTIFIER "${file}" key)
  get_property(known GLOBAL PROPERTY "QUELLMARK_NAMES_${key}" SET)
  if(NOT known)
    _quellmark_declared_names(names "${file}")
    set_property(GLOBAL PROPERTY "QUELLMARK_NAMES_${key}" "${names}")
  endif()
  get_property(names GLOBAL PROPERTY "QUELLMARK_NAMES_${key}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The files of this project that `file` includes with quotes, as full paths, read once per run.
function(_quellmark_file_includes out file)
  string(MAKE_C_IDENTIFIER "${file}" key)
  get_property(known GLOBAL PROPERTY "QUELLMARK_INCLUDES_${key}" SET)
  if(NOT known)
    file(STRINGS "${file}" includes REGEX "^#include \"[^\"]+\"")
    cmake_path(GET file PARENT_PATH folder)
    set(found "")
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
      list(APPEND found "${header}")
    endforeach()
    set_property(GLOBAL PROPERTY "QUELLMARK_INCLUDES_${key}" "${found}")
  endif()
  get_property(found GLOBAL PROPERTY "QUELLMARK_INCLUDES_${key}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Joins the .cpp sources of `target` into groups of at most QUELLMARK_UNITY_GROUP_BYTES, each group
# one generated source that includes its members by their path from the repository root (so the
# generated file is the same in every clone and its objects stay cacheable).
#
# TESTS: two test files that declare the same name (themselves or in a test header of their own)
# are never joined, since helpers in anonymous namespaces would collide in one translation unit;
# the same alias (`using Kind = Row::Kind;`) written in both is no clash, and neither is what a
# harness source defines for its own header. A group of one source compiles that source as it
# stands.
#
# LIBRARY: a library source's own names are the ones no project header it includes declares (its
# helpers; definitions of declared functions are not its own). Two sources are never joined when
# one's own name is another's own name or is declared by a project header the other includes: the
# helper would then collide with, or silently overload, a name the other file's code never saw.
# A file with a `using namespace` at namespace scope comes last in its group, one per group, so the
# directive reaches no other file; its macros are undefined after it.
#
# Every joined source is a configure dependency: an edit that adds a clashing name regroups.
function(_quellmark_join target mode)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(kept "")
  set(group_count 0)
  set(members "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
    # A source with options of its own compiles alone, and so does one that Qt's moc must read
    # (a class with Q_OBJECT, or an include of its generated code): moc reads the target's sources.
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    set(moc "")
    if(path MATCHES "\\.cpp$")
      file(STRINGS "${path}" moc REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|^#include [\"<](moc_[^\">]*|[^\">]*\\.moc)[\">]")
    endif()
    if(NOT path MATCHES "\\.cpp$" OR NOT inside OR definitions OR options OR moc)
      list(APPEND kept "${source}")
      continue()
    endif()
    list(APPEND members "${path}")
    # The project headers the source reads: for tests, the test headers beside it (shared test
    # support is declared once for all); for a library, every header of the project.
    set(headers "")
    set(pending "${path}")
    set(seen "${path}")
    while(pending)
      list(POP_FRONT pending including)
      _quellmark_file_includes(includes "${including}")
      foreach(header IN LISTS includes)
        if(header IN_LIST seen)
          continue()
        endif()
        if(mode STREQUAL "TESTS")
          if(NOT header MATCHES "/tests/" OR header MATCHES "/tests/support/")
            continue()
          endif()
        elseif(NOT header MATCHES "\\.(h|hpp)$")
          continue()
        endif()
        list(APPEND seen "${header}")
        list(APPEND pending "${header}")
        list(APPEND headers "${header}")
      endforeach()
    endwhile()
    set(names "")
    set(origins "")
    set(header_names "")
    string(REGEX REPLACE "\\.cpp$" "" stem "${path}")
    foreach(header IN LISTS headers)
      _quellmark_file_names(declared "${header}")
      foreach(name IN LISTS declared)
        set(origin "${header}")
        if(name MATCHES "^(.*)@(.*)$")
          set(name "${CMAKE_MATCH_1}")
          # A test header's alias, like a test file's, is no clash with the same alias elsewhere.
          if(mode STREQUAL "TESTS")
            set(origin "alias ${CMAKE_MATCH_2}")
          endif()
        endif()
        list(APPEND names "${name}")
        list(APPEND origins "${origin}")
      endforeach()
      list(TRANSFORM declared REPLACE "@.*" "")
      # What the source's own header declares, the source defines.
      if(header MATCHES "^(.*)\\.(h|hpp)$" AND CMAKE_MATCH_1 STREQUAL stem)
        list(APPEND header_names ${declared})
      endif()
    endforeach()
    _quellmark_file_names(own "${path}")
    set(macros "")
    foreach(name IN LISTS own)
      set(origin "${path}")
      if(name MATCHES "^(.*)@(.*)$")
        set(name "${CMAKE_MATCH_1}")
        set(origin "alias ${CMAKE_MATCH_2}")
      endif()
      # What the source's own header declares, the source defines: those are not names of its own.
      if(name IN_LIST header_names OR (mode STREQUAL "LIBRARY" AND name MATCHES "::"))
        continue()
      endif()
      list(APPEND names "${name}")
      list(APPEND origins "${origin}")
      if(name MATCHES "^#(.*)")
        list(APPEND macros "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    set(directive FALSE)
    if(mode STREQUAL "LIBRARY")
      file(STRINGS "${path}" directives REGEX "^using namespace ")
      if(directives)
        set(directive TRUE)
      endif()
    endif()
    file(SIZE "${path}" bytes)
    # First group with room and no clash; otherwise a new group.
    set(chosen "")
    foreach(index RANGE ${group_count})
      if(index EQUAL group_count)
        break()
      endif()
      math(EXPR total "${group_bytes_${index}} + ${bytes}")
      if(total GREATER QUELLMARK_UNITY_GROUP_BYTES OR (directive AND group_directive_${index}))
        continue()
      endif()
      set(clash FALSE)
      foreach(name origin IN ZIP_LISTS names origins)
        list(FIND group_names_${index} "${name}" found)
        if(found GREATER -1)
          list(GET group_origins_${index} ${found} other)
          if(NOT other STREQUAL origin AND (mode STREQUAL "TESTS" OR
             NOT (origin MATCHES "\\.(h|hpp)$" AND other MATCHES "\\.(h|hpp)$")))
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
      set(group_paths_${chosen} "")
      set(group_last_${chosen} "")
      set(group_directive_${chosen} FALSE)
    endif()
    math(EXPR group_bytes_${chosen} "${group_bytes_${chosen}} + ${bytes}")
    foreach(name origin IN ZIP_LISTS names origins)
      if(NOT name IN_LIST group_names_${chosen})
        list(APPEND group_names_${chosen} "${name}")
        list(APPEND group_origins_${chosen} "${origin}")
      endif()
    endforeach()
    list(APPEND group_paths_${chosen} "${path}")
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
    set(text "#include \"${path}\"\n")
    foreach(macro IN LISTS macros)
      string(APPEND text "#undef ${macro}\n")
    endforeach()
    if(directive)
      set(group_directive_${chosen} TRUE)
      set(group_last_${chosen} "${text}")
    else()
      string(APPEND group_files_${chosen} "${text}")
    endif()
  endforeach()

  set(joined "")
  foreach(index RANGE ${group_count})
    if(index EQUAL group_count)
      break()
    endif()
    # A group of one compiles as it stands.
    list(LENGTH group_paths_${index} length)
    if(length EQUAL 1)
      list(APPEND joined "${group_paths_${index}}")
      continue()
    endif()
    set(content "// Generated by the build: these sources compile as one translation unit.\n")
    string(APPEND content "${group_files_${index}}${group_last_${index}}")
    set(unity "${PROJECT_BINARY_DIR}/unity/${target}_${index}.cpp")
    file(CONFIGURE OUTPUT "${unity}" CONTENT "${content}")
    list(APPEND joined "${unity}")
    if(mode STREQUAL "LIBRARY")
      # GCC warns about a class whose member has a type from an anonymous namespace when the class
      # is defined outside the main file, as in a header seen by several translation units. Joined
      # sources are such files but each still compiles once, so the warning does not apply.
      set_source_files_properties("${unity}" PROPERTIES
        COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${joined})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${members})
endfunction()

# Joins the test sources of a test binary (QUELLMARK_UNITY_TESTS).
function(quellmark_join_sources target)
  if(QUELLMARK_UNITY_TESTS)
    _quellmark_join(${target} TESTS)
  endif()
endfunction()

# Joins the sources of a core library (QUELLMARK_UNITY_LIBRARIES).
function(quellmark_join_library_sources target)
  if(QUELLMARK_UNITY_LIBRARIES)
    _quellmark_join(${target} LIBRARY)
  endif()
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

# Test programs are linked as plain (not position-independent) executables: the sanitizers' static
# data holds millions of pointers, and in a position-independent program each one is a dynamic
# relocation (about a third of a test program's size, written at every link, applied at every start).
function(quellmark_link_test_program target)
  target_link_options(${target} PRIVATE "-no-pie")
endfunction()
