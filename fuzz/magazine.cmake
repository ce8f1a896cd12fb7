# zanto-pack check over an archive whose pictures and one document are the
# fuzzer's bytes.
zanto_fuzz(magazine_check ${CMAKE_CURRENT_LIST_DIR}/magazine_check_fuzz.cpp)
target_link_libraries(fuzz_magazine_check PRIVATE zanto_pack_check)
