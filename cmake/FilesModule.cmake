# files_module(NAME DIR [MORE_DIRS dir...] [EXCLUDE regex...] [LIBS ...]): a static library of every
# .cpp below its folders. Module folders own their CMakeLists.txt and call this, so adding a file
# needs no edit here.
#
# A module and its users see only its own headers, each folder under the name it has below its
# root ("platform/ui", "model", "fileops"), through an include root of links in the build tree;
# LIBS are linked publicly, so a module sees what it depends on and nothing else: including a
# header of a module one does not depend on fails to build.
function(files_module name dir)
  cmake_parse_arguments(ARG "" "" "MORE_DIRS;LIBS;EXCLUDE" ${ARGN})
  set(include_root ${PROJECT_BINARY_DIR}/module-include/${name})
  set(srcs)
  foreach(folder IN ITEMS ${dir} ${ARG_MORE_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.cpp)
    list(APPEND srcs ${found})
    cmake_path(IS_PREFIX FILES_APP_SOURCE_DIR ${folder} NORMALIZE in_app)
    if(in_app)
      file(RELATIVE_PATH relative ${FILES_APP_SOURCE_DIR} ${folder})
    else()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
    endif()
    cmake_path(GET relative PARENT_PATH parent)
    file(MAKE_DIRECTORY ${include_root}/${parent})
    file(CREATE_LINK ${folder} ${include_root}/${relative} SYMBOLIC)
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${include_root})
  target_link_libraries(${name} ${scope} ${ARG_LIBS})
endfunction()

# files_test(NAME DIR [LIBS ...]): one GoogleTest program of every *_test.cpp below DIR, run by ctest.
function(files_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} files_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "FILES_BUILD_DIR=${PROJECT_BINARY_DIR};FILES_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# files_bench(NAME SOURCE [LIBS ...]): a Google Benchmark program; CI runs it once at a small size.
function(files_bench name src)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  # Shared bench helpers are included as "bench/support/…", through a link like the modules' roots.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/module-include/bench)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/bench ${PROJECT_BINARY_DIR}/module-include/bench/bench SYMBOLIC)
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/module-include/bench)
  if(FILES_TESTS)
    add_test(NAME smoke_${name} COMMAND ${name} --benchmark_min_time=0.01 --benchmark_filter=.)
    set_tests_properties(smoke_${name} PROPERTIES ENVIRONMENT "FILES_BENCH_SMALL=1;FILES_BUILD_DIR=${PROJECT_BINARY_DIR}")
  endif()
endfunction()
