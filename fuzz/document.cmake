# Arbitrary documents parsed, prepared, laid out and drawn on a small screen.
zanto_fuzz(document ${CMAKE_CURRENT_LIST_DIR}/document_fuzz.cpp)
target_link_libraries(fuzz_document PRIVATE zanto_testkit)
