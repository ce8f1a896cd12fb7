zanto_bench(search ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
target_link_libraries(bench_search PRIVATE zanto_testkit)
zanto_bench(search_magazine ${CMAKE_CURRENT_LIST_DIR}/search_magazine_bench.cpp)
target_link_libraries(bench_search_magazine PRIVATE zanto_testkit)
