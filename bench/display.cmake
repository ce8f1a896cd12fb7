# The display's copies (keyed and unkeyed full-screen frame_blit, a page of
# text_draw, presentation) against plain memcpy of the same bytes.
zanto_bench(display ${CMAKE_CURRENT_LIST_DIR}/display_bench.cpp)
target_link_libraries(bench_display PRIVATE zanto_testkit)
