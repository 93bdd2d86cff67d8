# Installs the front end's npm packages exactly as frontend/package-lock.json locks them, when
# node_modules does not hold them; otherwise it does nothing, so every build can run it, also one
# without network.
#
#   cmake -DFRONTEND_DIR=<frontend/> [-DNPM=<npm>] [-DSTAMP=<file>] -P frontend_packages.cmake
#
# STAMP, a file in a build tree, holds a digest of the installed packages' versions and is written
# only when that digest changes, so that the build's own rules rebuild the pages after an install,
# whichever build tree or script made it, and only then.
#
# Whether the packages are current is decided by what node_modules holds: each package the lock
# names must be there at the locked version, and nothing else at the top level. File times cannot
# tell: by them a source tarball packed with clamped times, a checkout of another branch and back,
# or a node_modules whose hidden lock npm never wrote (or someone deleted) all look out of date, and
# a build without network then fails. A digest of the lock recorded by our own install would not
# do either: a node_modules installed by hand or by a distribution's own step carries no such
# record, and a lock change that keeps every version (the project's own version, an integrity
# field) would install again for nothing. What versions cannot see is a package edited in place,
# which no install does.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED FRONTEND_DIR)
  message(FATAL_ERROR "frontend_packages.cmake needs -DFRONTEND_DIR=<the front end's folder>")
endif()
if(NOT DEFINED NPM)
  set(NPM npm)
endif()

find_program(NODE node REQUIRED)

# Sets <mismatch> to why node_modules does not hold the locked packages, or to "" when it does, and
# then <digest> to a digest of the versions it holds.
function(frontend_packages_compare mismatch digest)
  execute_process(
    COMMAND ${NODE} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/frontend_packages_compare.mjs" "${FRONTEND_DIR}"
    OUTPUT_VARIABLE comparison
    COMMAND_ERROR_IS_FATAL ANY)
  string(JSON found GET "${comparison}" mismatch)
  set(${mismatch} "${found}" PARENT_SCOPE)
  if(found STREQUAL "")
    string(JSON found GET "${comparison}" digest)
    set(${digest} "${found}" PARENT_SCOPE)
  endif()
endfunction()

frontend_packages_compare(mismatch digest)

if(HOLDING_INSTALL_LOCK)
  # The run below, under the lock: a build tree that waited for it finds the packages that the
  # other one installed, and leaves them.
  if(NOT mismatch STREQUAL "")
    message(STATUS "Installing the front end's npm packages from package-lock.json: ${mismatch}")
    execute_process(COMMAND ${NPM} ci --no-audit --no-fund
      WORKING_DIRECTORY "${FRONTEND_DIR}"
      RESULT_VARIABLE npm_result)
    if(NOT npm_result EQUAL 0)
      message(FATAL_ERROR "npm ci failed (${npm_result}) in ${FRONTEND_DIR}: node_modules does not hold the packages that package-lock.json locks (${mismatch}), and installing them needs the npm registry within reach")
    endif()
  endif()
  return()
endif()

if(NOT mismatch STREQUAL "")
  # Two build trees of one checkout may get here at once, and two npm installs into one
  # node_modules break each other, so this script runs again under a lock on the front-end folder,
  # which both trees share, to install. A lock on the folder (flock(1) only opens it to read)
  # writes no file into the source tree, and no checkout replaces it by another file, as one does
  # package-lock.json; CMake's own file(LOCK) cannot serve, since it empties the file it locks or
  # creates one. A build whose packages are current takes no lock at all, so that it also works
  # from a source tree it cannot write.
  find_program(FLOCK flock REQUIRED)
  execute_process(
    COMMAND ${FLOCK} "${FRONTEND_DIR}"
            ${CMAKE_COMMAND} -DFRONTEND_DIR=${FRONTEND_DIR} -DNPM=${NPM} -DHOLDING_INSTALL_LOCK=ON
            -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE install_result)
  if(NOT install_result EQUAL 0)
    message(FATAL_ERROR "The front end's npm packages were not installed (see above)")
  endif()
  frontend_packages_compare(mismatch digest)
  if(NOT mismatch STREQUAL "")
    message(FATAL_ERROR "After npm ci, node_modules still does not hold the locked packages: ${mismatch}")
  endif()
endif()

if(DEFINED STAMP)
  set(recorded "")
  if(EXISTS "${STAMP}")
    file(READ "${STAMP}" recorded)
  endif()
  if(NOT recorded STREQUAL digest)
    file(WRITE "${STAMP}" "${digest}")
  endif()
endif()
