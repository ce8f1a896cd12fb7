# The archive mount and the markup parser on arbitrary bytes.
zanto_fuzz(mount ${CMAKE_CURRENT_LIST_DIR}/mount_fuzz.cpp)
zanto_fuzz(parser ${CMAKE_CURRENT_LIST_DIR}/parser_fuzz.cpp)
