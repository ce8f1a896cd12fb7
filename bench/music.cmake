# Music: the cost of rendering a module, as a share of one core.
zanto_bench(music ${CMAKE_CURRENT_LIST_DIR}/music_bench.cpp
            ${CMAKE_SOURCE_DIR}/tests/music/tiny_xm.cpp)
target_include_directories(bench_music PRIVATE ${CMAKE_SOURCE_DIR}/tests/music)
target_compile_definitions(bench_music PRIVATE ZANTO_BINARY_DIR="${CMAKE_BINARY_DIR}")
