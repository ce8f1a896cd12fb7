# The article search: arbitrary articles and texts, with and without skipping
# articles by their raw bytes.
zanto_fuzz(search ${CMAKE_CURRENT_LIST_DIR}/search_fuzz.cpp)
