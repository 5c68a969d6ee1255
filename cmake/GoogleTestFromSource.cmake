# GoogleTest for the cross build, compiled from the sources of Debian's
# googletest package, since no prebuilt mingw-w64 library exists. It keeps
# its own warnings; its headers count as system headers, so our -Werror
# targets are not held to them.
set(BYTESHIFT_GOOGLETEST_DIR /usr/src/googletest/googletest
    CACHE PATH "GoogleTest sources (the googletest folder of the source tree)")

if(NOT EXISTS ${BYTESHIFT_GOOGLETEST_DIR}/src/gtest-all.cc)
  message(FATAL_ERROR "GoogleTest sources not found in ${BYTESHIFT_GOOGLETEST_DIR}; "
                      "install Debian's googletest package")
endif()

add_library(byteshift_gtest STATIC ${BYTESHIFT_GOOGLETEST_DIR}/src/gtest-all.cc)
target_include_directories(byteshift_gtest SYSTEM PUBLIC ${BYTESHIFT_GOOGLETEST_DIR}/include)
target_include_directories(byteshift_gtest PRIVATE ${BYTESHIFT_GOOGLETEST_DIR})

add_library(byteshift_gtest_main STATIC ${BYTESHIFT_GOOGLETEST_DIR}/src/gtest_main.cc)
target_link_libraries(byteshift_gtest_main PUBLIC byteshift_gtest)

add_library(GTest::gtest ALIAS byteshift_gtest)
add_library(GTest::gtest_main ALIAS byteshift_gtest_main)
