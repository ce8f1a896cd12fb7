# Mounting an 8 MiB archive against reading it and running zlib's crc32, and
# the parser's throughput on a 1 MiB article.
zanto_bench(foundation ${CMAKE_CURRENT_LIST_DIR}/foundation_bench.cpp)

# The floor of `zanto-pack verify` as a whole process (bench/pack_verify.sh).
add_executable(crc_floor ${CMAKE_CURRENT_LIST_DIR}/crc_floor.c)
target_link_libraries(crc_floor PRIVATE ZLIB::ZLIB)
set_target_properties(crc_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
