# Warnings are errors in our own targets only; third-party code built inside
# the tree (GoogleTest for the cross build) keeps its own flags.
function(byteshift_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Werror)
endfunction()
