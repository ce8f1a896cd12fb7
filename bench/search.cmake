zanto_bench(search ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
