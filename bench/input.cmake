# The cover dissolve against a plain copy of the frame buffer.
zanto_bench(input ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp)
