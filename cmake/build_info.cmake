# Writes generated/quillary/build_info.hpp into the build folder and sets QUILLARY_GENERATED_DIR to
# the folder that has to be on the include path. The version is the top project's version; a build
# of its own (the fuzz targets) reads it from the top CMakeLists.txt.
function(quillary_build_info root)
  if(PROJECT_NAME STREQUAL "quillary")
    set(QUILLARY_VERSION ${PROJECT_VERSION})
  else()
    file(STRINGS ${root}/CMakeLists.txt line REGEX "^project\\(quillary VERSION ")
    string(REGEX REPLACE "^project\\(quillary VERSION ([0-9.]+).*$" "\\1" QUILLARY_VERSION "${line}")
  endif()
  if(NOT QUILLARY_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "no project version in ${root}/CMakeLists.txt")
  endif()
  set(QUILLARY_SOURCE_ROOT ${root})
  set(QUILLARY_BUILD_ROOT ${CMAKE_BINARY_DIR})
  configure_file(${root}/cmake/build_info.hpp.in ${CMAKE_BINARY_DIR}/generated/quillary/build_info.hpp @ONLY)
  set(QUILLARY_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated PARENT_SCOPE)
endfunction()
