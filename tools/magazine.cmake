# The authors' tools that make a magazine's fonts, pictures and music, and
# recode documents between code pages. They stand apart from the viewer's
# core: FreeType, libjpeg and the C library only.
find_package(Freetype REQUIRED)
zanto_library(zanto_imagekit tools ${CMAKE_CURRENT_LIST_DIR}/imagekit.cpp)
target_link_libraries(zanto_imagekit PUBLIC Freetype::Freetype JPEG::JPEG)

zanto_program(zanto-font ${CMAKE_CURRENT_LIST_DIR}/font_maker.cpp)
target_link_libraries(zanto-font PRIVATE zanto_imagekit)
zanto_program(zanto-picture ${CMAKE_CURRENT_LIST_DIR}/picture_maker.cpp)
target_link_libraries(zanto-picture PRIVATE zanto_imagekit)
zanto_program(zanto-module ${CMAKE_CURRENT_LIST_DIR}/module_maker.cpp)
zanto_program(zanto-recode ${CMAKE_CURRENT_LIST_DIR}/recode.cpp)
target_link_libraries(zanto-recode PRIVATE zanto_common)
