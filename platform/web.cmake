# The platform layer of the web edition, built with emscripten by scripts/web
# against libraries it compiled from their Debian sources into a sysroot.
#
# Dear ImGui comes as its source package: the library and the two backends
# the dialog uses are compiled here from ZANTO_IMGUI_SOURCE.
set(ZANTO_IMGUI_SOURCE "" CACHE PATH "Dear ImGui's unpacked source (the web edition)")
if(NOT EXISTS "${ZANTO_IMGUI_SOURCE}/imgui.h")
  message(FATAL_ERROR "ZANTO_IMGUI_SOURCE must name Dear ImGui's source folder (scripts/web sets it)")
endif()
add_library(zanto_imgui_backends STATIC
  ${ZANTO_IMGUI_SOURCE}/imgui.cpp ${ZANTO_IMGUI_SOURCE}/imgui_draw.cpp
  ${ZANTO_IMGUI_SOURCE}/imgui_tables.cpp ${ZANTO_IMGUI_SOURCE}/imgui_widgets.cpp
  ${ZANTO_IMGUI_SOURCE}/backends/imgui_impl_sdl.cpp
  ${ZANTO_IMGUI_SOURCE}/backends/imgui_impl_sdlrenderer.cpp)
target_include_directories(zanto_imgui_backends PUBLIC ${ZANTO_IMGUI_SOURCE} ${ZANTO_IMGUI_SOURCE}/backends)
target_compile_options(zanto_imgui_backends PRIVATE -w)
target_link_libraries(zanto_imgui_backends PUBLIC PkgConfig::SDL2)

# The same layer, with the browser's side of processes and of waiting.
zanto_library(zanto_platform platform
  audio.cpp events.cpp settings_store.cpp process_web.cpp video.cpp dialog.cpp places.cpp)
