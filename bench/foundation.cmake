# Mounting an 8 MiB archive against reading it and running zlib's crc32, and
# the parser's throughput on a 1 MiB article.
zanto_bench(foundation ${CMAKE_CURRENT_LIST_DIR}/foundation_bench.cpp)
