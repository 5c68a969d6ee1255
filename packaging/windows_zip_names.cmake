# Run by CPack once it has written the zip (CPACK_POST_BUILD_SCRIPTS): stores
# the Chinese file names the way Windows 7's own zip support reads them.
if(NOT CPACK_BYTESHIFT_PYTHON3)
  message(FATAL_ERROR "python3 is needed to store the zip's Chinese file names for Windows 7")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_BYTESHIFT_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/windows_zip_names.py
                          ${package}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not rewrite the file names of ${package}")
  endif()
endforeach()
