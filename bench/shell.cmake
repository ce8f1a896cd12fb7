# The shell: opening a large article (Google Benchmark), and the helper
# programs of the start-up and idle measurements under Xvfb
# (bench/shell_xvfb.sh BUILD_DIR) and of the soak (bench/soak.sh BUILD_DIR),
# kept in bench/ of the build tree so that scripts/bench does not take them
# for benchmarks.
if(TARGET zanto)
  zanto_bench(shell_open shell_open.cpp ${CMAKE_SOURCE_DIR}/tests/shell/fixture_files.cpp)
  target_link_libraries(bench_shell_open PRIVATE zanto_testkit)
endif()

zanto_program(shell_minimal_window shell_minimal.cpp)
target_link_libraries(shell_minimal_window PRIVATE zanto_platform)

add_executable(shell_bench_fixture ${CMAKE_SOURCE_DIR}/tests/shell/fixture_gen.cpp
  ${CMAKE_SOURCE_DIR}/tests/shell/fixture_files.cpp)
target_include_directories(shell_bench_fixture PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(shell_bench_fixture PRIVATE zanto_imagekit)
set_target_properties(shell_minimal_window shell_bench_fixture PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
