# Warnings are errors in our own targets only; third-party code built inside
# the tree (GoogleTest for the cross build) keeps its own flags.
function(byteshift_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Werror)
  # GCC 12 reports -Wrestrict wrongly on std::string concatenation at -O3
  # (GCC bug 105651), which the Release cross build uses.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
