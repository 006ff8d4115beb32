# The user-interface library's pictures: the PNG files beside this file
# (drawn by tools/uiimages/gen_uiimages.py, named by image id) turned into
# one C++ source at build time. Included from ui/CMakeLists.txt before its
# targets; the including file adds ZR_UI_IMAGE_SOURCES to the library that
# shows the pictures and to the unit tests.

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

if(ZR_BUILD_TESTS)
  # The committed pictures are what the generator draws.
  add_test(NAME UIImagesMatchGenerator
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/uiimages/gen_uiimages.py
                   --check ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(UIImagesMatchGenerator PROPERTIES LABELS unit)
endif()
