# Read by CPack once for each generator. The .deb packs only the component
# deb; the archives, a plain install.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL deb)
endif()
