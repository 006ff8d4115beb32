# The user-interface library's pictures: the PNG files beside this file
# (drawn by tools/uiimages/gen_uiimages.py, named by image id) turned into
# one C++ source at build time. Included from ui/CMakeLists.txt before its
# targets; the including file adds ZR_UI_IMAGE_SOURCES to the library that
# shows the pictures.

file(GLOB ZR_UI_IMAGE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.png)
set(ZR_UI_IMAGES_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/UIImages.cpp)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${ZR_UI_IMAGES_CPP}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/uiimages/embed_uiimages.py
          --out ${ZR_UI_IMAGES_CPP} ${ZR_UI_IMAGE_FILES}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/uiimages/embed_uiimages.py ${ZR_UI_IMAGE_FILES}
  COMMENT "Embedding the user-interface images"
  VERBATIM)
set_source_files_properties(${ZR_UI_IMAGES_CPP} PROPERTIES GENERATED TRUE)
set(ZR_UI_IMAGE_SOURCES ${ZR_UI_IMAGES_CPP})

# The library's other resources (menu texts, version data) come in with the
# pictures.
include(${CMAKE_CURRENT_LIST_DIR}/../Resources.cmake)

if(ZR_BUILD_TESTS)
  # The unit tests read the embedded bytes back (and inflate them), so the
  # test program gets the same source; attached once the folder's targets
  # exist.
  find_package(ZLIB REQUIRED)
  function(zr_ui_images_attach_tests)
    if(TARGET zr_ui_tests)
      target_sources(zr_ui_tests PRIVATE ${ZR_UI_IMAGE_SOURCES})
      target_link_libraries(zr_ui_tests PRIVATE ZLIB::ZLIB)
    endif()
  endfunction()
  cmake_language(DEFER CALL zr_ui_images_attach_tests)

  # The committed pictures are what the generator draws.
  add_test(NAME UIImagesMatchGenerator
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/uiimages/gen_uiimages.py
                   --check ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(UIImagesMatchGenerator PROPERTIES LABELS unit)
endif()
