# The display library's readers of magazine data: BMP pictures, JPEG
# pictures and screen definitions.
zanto_fuzz(display_bmp ${CMAKE_CURRENT_LIST_DIR}/display_fuzz_common.cpp ${CMAKE_CURRENT_LIST_DIR}/display_bmp_fuzz.cpp)
zanto_fuzz(display_jpeg ${CMAKE_CURRENT_LIST_DIR}/display_fuzz_common.cpp ${CMAKE_CURRENT_LIST_DIR}/display_jpeg_fuzz.cpp)
zanto_fuzz(display_screen_def ${CMAKE_CURRENT_LIST_DIR}/display_fuzz_common.cpp ${CMAKE_CURRENT_LIST_DIR}/display_screen_def_fuzz.cpp)
foreach(t fuzz_display_bmp fuzz_display_jpeg fuzz_display_screen_def)
  target_link_libraries(${t} PRIVATE zanto_testkit)
endforeach()
