# The document engine: preparing and laying out a large article, drawing a
# viewport of text against copying the viewport.
zanto_bench(document ${CMAKE_CURRENT_LIST_DIR}/document_bench.cpp)
target_link_libraries(bench_document PRIVATE zanto_testkit)
