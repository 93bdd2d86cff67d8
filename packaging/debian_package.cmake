# The Debian package, made with `cpack -G DEB` in a build folder: the component "pavlune" (the
# program, its desktop entry and its icons) under /usr. dpkg's own file triggers on
# /usr/share/applications and the hicolor icon theme refresh the desktop's caches when these files
# arrive or go, so the package has no maintainer scripts, and the install step leaves the caches
# alone while cpack stages it (DESTDIR is set then). Installing one component also keeps cpack from
# overwriting install_manifest.txt, the list a plain install is removed by.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PAVLUNE_PRODUCT_ID})
set(CPACK_PACKAGE_VERSION ${CMAKE_PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${PAVLUNE_MAKER})
set(CPACK_PACKAGE_CONTACT ${PAVLUNE_MAKER})
# A Debian synopsis does not repeat the package's name.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PAVLUNE_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop kitchen companion: type what is in the kitchen, browse recipes, keep favourites and a shopping list, cook with one timer per step.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${CMAKE_PROJECT_NAME};pavlune;/")
# The package and cpack's staging folder go into the build folder wherever cpack is started.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staged_folder_modes.cmake)
set(CPACK_PAVLUNE_AUTOMATION ${PAVLUNE_AUTOMATION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
