# Helpers shared by every folder's CMakeLists.txt.

# zr_add_test(NAME src... LIBS lib...): one GoogleTest program, its cases registered with CTest.
# Every test program links zr_test_support, whose main installs the headless back end.
function(zr_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zr_test_support GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# zr_add_bench(NAME src... LIBS lib...): one Google Benchmark program (not run by the tests).
function(zr_add_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# zr_add_fuzzer(NAME src... LIBS lib... SEEDS dir): a fuzz target exposing LLVMFuzzerTestOneInput.
# With ZR_LIBFUZZER (clang) it is a libFuzzer program; otherwise it is linked with a small driver
# that runs every file of the seed folder once, and that run is a CTest case.
function(zr_add_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(ZR_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE zr_fuzz_driver)
    if(ZR_BUILD_TESTS AND F_SEEDS)
      add_test(NAME ${name}_seeds COMMAND ${name} ${F_SEEDS})
    endif()
  endif()
endfunction()

# zr_add_library(NAME SOURCES src... LIBS lib...): the static library of one folder, made of the
# sources listed (an interface library while the folder has headers only). Every .cpp of the tree
# must belong to some target: zr_check_sources_listed fails the configure otherwise.
function(zr_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zr_add_library(${name}): list the sources after SOURCES and the libraries after LIBS "
                        "(not understood: ${L_UNPARSED_ARGUMENTS})")
  endif()
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()

# zr_check_sources_listed(): fails the configure when a .cpp of the source tree is in no target's
# source list, so that a new file cannot silently stay out of the build. Folders switched off by an
# option (tests, benchmarks, the SDL back end and its programs) are not looked at.
function(zr_check_sources_listed)
  set(listed "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      get_target_property(source_dir ${target} SOURCE_DIR)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE source)
        list(APPEND listed ${source})
      endforeach()
    endforeach()
  endwhile()

  file(GLOB_RECURSE all_sources RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*.cpp)
  set(skip "^(build|run)/|/CMakeFiles/")
  if(NOT ZR_BUILD_TESTS)
    string(APPEND skip "|^tests/")
  endif()
  if(NOT ZR_BUILD_BENCH)
    string(APPEND skip "|^bench/")
  endif()
  if(NOT ZR_BUILD_SDL)
    string(APPEND skip "|sdl|^tools/dspdemo/")
  endif()
  cmake_path(RELATIVE_PATH CMAKE_BINARY_DIR BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE binary_dir)
  set(missing "")
  foreach(source ${all_sources})
    if(source MATCHES "${skip}" OR source MATCHES "^${binary_dir}/")
      continue()
    endif()
    if(NOT "${CMAKE_SOURCE_DIR}/${source}" IN_LIST listed)
      list(APPEND missing ${source})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "These sources belong to no target; add each to its folder's CMakeLists.txt:\n  ${missing}")
  endif()
endfunction()

# zr_add_xvfb_test(NAME src... LIBS lib...): a GoogleTest program on the SDL back end, built from
# the sources and run as one CTest case.
# zr_add_xvfb_test(NAME SCRIPT file ARGS arg...): a script of the folder that drives whole programs
# (given as its arguments), run as one CTest case.
# zr_add_xvfb_test(NAME AGAIN program ENV var=value...): a test program made above run once more,
# with more settings in its environment.
# Each runs under a virtual X display (1280 x 1024 x 24) when xvfb-run is there, one at a time,
# since xvfb-run -a picks a free display number and races with other starts. The server never
# resets: by default it does when its last client goes, and refuses the connections made during
# the reset, which a test that starts and kills copies of the game one after another meets. SDL's
# leaks are suppressed for the sanitizer build. A program has 120 s, a script (which starts
# programs) 240 s.
function(zr_add_xvfb_test name)
  cmake_parse_arguments(T "" "SCRIPT;AGAIN" "LIBS;ARGS;ENV" ${ARGN})
  if(T_SCRIPT)
    set(command ${CMAKE_CURRENT_SOURCE_DIR}/${T_SCRIPT} ${T_ARGS})
    set(timeout 240)
  elseif(T_AGAIN)
    set(command $<TARGET_FILE:${T_AGAIN}>)
    set(timeout 120)
  else()
    add_executable(${name} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${T_LIBS} zr_platform_sdl GTest::gtest GTest::gtest_main)
    set(command $<TARGET_FILE:${name}>)
    set(timeout 120)
  endif()
  find_program(ZR_XVFB_RUN xvfb-run)
  if(ZR_XVFB_RUN)
    add_test(NAME ${name} COMMAND ${ZR_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" ${command})
  else()
    add_test(NAME ${name} COMMAND ${command})
  endif()
  set(env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/platform/sdl_leaks.supp" ${T_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} RESOURCE_LOCK xvfb
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ENVIRONMENT "${env}")
endfunction()
