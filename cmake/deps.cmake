# Third-party libraries, found once for the whole tree. All come from Debian
# packages except blst, which scripts/install-deps.sh builds into third_party/.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED)

# fmt, spdlog and toml++ come from Debian as shared libraries only, and any
# shared C++ library would bring libstdc++'s back into the statically linked
# programs (static_program below). So fmt's compiled part is built here from
# the installed headers, as an archive that stands for fmt::fmt (the package
# then defines nothing); spdlog and toml++ compile into the few files that
# include them. Fuzz builds keep fmt header-only.
if(NOT BUILD_FUZZ)
  add_library(fmt_archive STATIC "${CMAKE_CURRENT_LIST_DIR}/fmt_archive.cpp")
  add_library(fmt::fmt ALIAS fmt_archive)
endif()
find_package(fmt 9 REQUIRED)
find_package(spdlog REQUIRED)  # used as spdlog::spdlog_header_only
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(tomlplusplus::tomlplusplus PROPERTIES INTERFACE_COMPILE_DEFINITIONS "TOML_HEADER_ONLY=1")
find_package(tomlplusplus REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(BISON 3.8 REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

# A program is started once per lab test comment, and each shared library
# costs loading and symbol binding at every start (Crypto++ alone some 8000
# bindings). So the C and C++ libraries that Debian also installs as archives
# link statically: use_archives(<target> <archive names in link order>)
# points the target at them when all are there. Not in fuzz builds. A
# missing archive leaves the programs dynamically linked (ALL_ARCHIVES).
set_property(GLOBAL PROPERTY ALL_ARCHIVES TRUE)
function(use_archives target)
  if(BUILD_FUZZ)
    return()
  endif()
  set(archives)
  foreach(name IN LISTS ARGN)
    find_library(ARCHIVE_${name} NAMES lib${name}.a)
    if(NOT ARCHIVE_${name})
      set_property(GLOBAL PROPERTY ALL_ARCHIVES FALSE)
      return()
    endif()
    list(APPEND archives "${ARCHIVE_${name}}")
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    # A package's own imported shared library: swap the file it links.
    list(POP_FRONT archives first)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${first}" IMPORTED_LOCATION_NONE "${first}"
                                                IMPORTED_LOCATION_RELEASE "${first}" IMPORTED_NO_SONAME TRUE)
  else()
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${archives};Threads::Threads")
  endif()
endfunction()
use_archives(PkgConfig::CRYPTOPP crypto++)
use_archives(PkgConfig::SECP256K1 secp256k1)
use_archives(PkgConfig::LIBEDIT edit tinfo bsd md)
use_archives(yaml-cpp yaml-cpp)
use_archives(PkgConfig::RE2 re2)

# static_program(<executable> [ORDER <file>]): the program links statically,
# the C and C++ runtime included, so that it starts without the dynamic
# loader: relocating libstdc++ and the C library was half of a lab start's
# instructions, more than all of a run of `exit`. Only when every library has
# its archive (the linker refuses a shared one), and not in sanitizer or fuzz
# builds, whose runtimes are shared libraries.
#
# ORDER names a file of functions (scripts/hot-functions.sh writes it) that
# lld then places side by side: the kernel maps code a 64 KiB piece at a time
# as it first runs, a page fault each, and a short run that calls functions
# from all over the program pays for most of its pieces. Every function is in
# a section of its own for that; without lld the order is left out.
#
# With the order, the code also starts on a 2 MiB boundary, and lld writes
# the program with plain writes rather than through a mapping, so the kernel
# caches the file in 2 MiB pieces: the hot code, all in the first piece, is
# then mapped at its first fault as one huge page: a 1,000-line compile
# takes about a tenth less CPU, a short one a sixth. A copy written
# otherwise, or read back from the disk, is mapped 64 KiB at a time as
# before.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" LLD_LINKS)
if(LLD_LINKS AND NOT BUILD_FUZZ AND NOT SANITIZE)
  add_compile_options(-ffunction-sections)
endif()
function(static_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ORDER" "")
  get_property(all_archives GLOBAL PROPERTY ALL_ARCHIVES)
  if(BUILD_FUZZ OR SANITIZE OR NOT all_archives)
    return()
  endif()
  foreach(archive libc.a libstdc++.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive} OUTPUT_VARIABLE found
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}")
      return()
    endif()
  endforeach()
  # The link line stays in static mode to its end, where the compiler adds
  # the runtime libraries.
  set_target_properties(${target} PROPERTIES LINK_SEARCH_START_STATIC ON LINK_SEARCH_END_STATIC ON)
  target_link_options(${target} PRIVATE -static)
  if(arg_ORDER AND LLD_LINKS)
    target_link_options(${target} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${arg_ORDER}"
                                          "LINKER:--no-warn-symbol-ordering" "LINKER:-z,max-page-size=0x200000"
                                          "LINKER:-z,separate-loadable-segments" "LINKER:--no-mmap-output-file")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${arg_ORDER}")
  endif()
endfunction()

set(BLST_DIR "${CMAKE_SOURCE_DIR}/third_party/blst")
if(NOT EXISTS "${BLST_DIR}/libblst.a")
  message(FATAL_ERROR "blst is missing: run scripts/install-deps.sh")
endif()
add_library(blst STATIC IMPORTED GLOBAL)
set_target_properties(blst PROPERTIES
  IMPORTED_LOCATION "${BLST_DIR}/libblst.a"
  INTERFACE_INCLUDE_DIRECTORIES "${BLST_DIR}/include")

if(BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # Debian installs msgpack-cxx's config as msgpack-config.cmake in a folder
  # named msgpackc-cxx; it defines the target msgpackc-cxx.
  find_package(msgpack CONFIG REQUIRED PATH_SUFFIXES msgpackc-cxx)
  pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
endif()

if(BUILD_FUZZ)
  # Fuzz targets build with clang 16 and libstdc++, like Debian's C++
  # libraries (yaml-cpp, Crypto++) they link. libstdc++ 12 offers <expected>
  # only past a concepts level that clang 16 implements but does not yet
  # announce, so the announcement is raised. fmt stays header-only.
  add_compile_definitions(FMT_HEADER_ONLY=1)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      "$<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined;-D__cpp_concepts=202002L>")
  add_link_options(-fsanitize=address,undefined)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE LIBFUZZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(LIBSTDCXX_SHARED libstdc++.so.6 PATHS /usr/lib/x86_64-linux-gnu REQUIRED)
endif()
