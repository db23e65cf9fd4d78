# The window toolkit (namespace ui): skin package, layout files, layout,
# painting, controls and the layered window base.
file(GLOB VX_TOOLKIT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/attr/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/controls/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/layout/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/skin/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/window/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/xml/*.cpp)
add_library(vx_toolkit STATIC ${VX_TOOLKIT_SOURCES})
target_include_directories(vx_toolkit PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vx_toolkit PUBLIC vx_nbase deps_minizip gdiplus gdi32 user32 comctl32
  ole32 oleaut32 uuid shlwapi imm32)
