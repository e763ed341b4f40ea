# The picture codecs of the editor engine and their tests.
set(QARN_ENGINE_IMAGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pcx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Tga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/R16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Jpeg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegSimd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageFiles.cpp)

if(QARN_BUILD_TESTS)
  find_package(JPEG REQUIRED)  # libjpeg decodes the same files in the tests only
  qarn_add_test(qarnedit_image_tests SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ImageTools.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PcxTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TgaTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/R16Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/JpegTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ImageFilesTest.cpp
    LIBS qarnedit_engine JPEG::JPEG)
endif()
