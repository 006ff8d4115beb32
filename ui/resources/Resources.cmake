# Resources of the user-interface library besides its strings and pictures
# (the notification-area menu in every language, the version data): plain
# sources under src/ with their header under include/, built into
# zr_ui_logic. Included with the pictures (images/Images.cmake); attached
# once ui/CMakeLists.txt has defined its targets.
include_guard(GLOBAL)

file(GLOB ZR_UI_RESOURCE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/src/*.cpp)
set(ZR_UI_RESOURCE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include)

function(zr_ui_resources_attach)
  if(TARGET zr_ui_logic)
    target_sources(zr_ui_logic PRIVATE ${ZR_UI_RESOURCE_SOURCES})
    target_include_directories(zr_ui_logic PUBLIC ${ZR_UI_RESOURCE_INCLUDE})
  endif()
endfunction()
cmake_language(DEFER CALL zr_ui_resources_attach)
