# The shell: opening a large article (Google Benchmark), and the programs the
# start-up and idle measurements under Xvfb use (bench/shell_xvfb.sh).
if(TARGET zanto)
  zanto_bench(shell_open shell_open.cpp ${CMAKE_SOURCE_DIR}/tests/shell/fixture_files.cpp)
  target_link_libraries(bench_shell_open PRIVATE JPEG::JPEG)
endif()

add_executable(bench_shell_minimal shell_minimal.cpp)
target_link_libraries(bench_shell_minimal PRIVATE zanto_core)

add_executable(bench_shell_fixture_gen ${CMAKE_SOURCE_DIR}/tests/shell/fixture_gen.cpp
  ${CMAKE_SOURCE_DIR}/tests/shell/fixture_files.cpp)
target_include_directories(bench_shell_fixture_gen PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_shell_fixture_gen PRIVATE JPEG::JPEG)
