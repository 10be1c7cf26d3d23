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

# zr_add_library(NAME dep...): the static library of one folder, made of every .cpp in it
# (an interface library while the folder has headers only).
function(zr_add_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()
