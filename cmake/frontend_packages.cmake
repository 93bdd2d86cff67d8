# Installs the front end's npm packages exactly as frontend/package-lock.json locks them, when
# node_modules does not hold them yet or holds those of an older lock; otherwise it does nothing, so
# every build can run it. npm writes node_modules/.package-lock.json at the end of each install, so
# that file being newer than the lock means the packages are current, also after an `npm ci` by hand.
#
#   cmake -DFRONTEND_DIR=<frontend/> [-DNPM=<npm>] [-DSTAMP=<file>] -P frontend_packages.cmake
#
# STAMP, a file in a build tree, is touched whenever the packages are newer than it, so that the
# build's own rules rebuild the pages after an install, whichever build tree or script made it.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED FRONTEND_DIR)
  message(FATAL_ERROR "frontend_packages.cmake needs -DFRONTEND_DIR=<the front end's folder>")
endif()
if(NOT DEFINED NPM)
  set(NPM npm)
endif()
set(lock "${FRONTEND_DIR}/package-lock.json")
set(installed "${FRONTEND_DIR}/node_modules/.package-lock.json")

# IS_NEWER_THAN is also true when either file is missing or both have the same time.
if("${lock}" IS_NEWER_THAN "${installed}")
  # Two build trees of one checkout may get here at once, and two npm installs into the same
  # node_modules break each other. The lock file lies beside node_modules, not in it, since npm ci
  # empties node_modules first; the second one in finds the packages current and leaves them.
  file(LOCK "${FRONTEND_DIR}/node_modules.lock" GUARD PROCESS)
  if("${lock}" IS_NEWER_THAN "${installed}")
    message(STATUS "Installing the front end's npm packages from package-lock.json")
    execute_process(COMMAND ${NPM} ci --no-audit --no-fund
      WORKING_DIRECTORY "${FRONTEND_DIR}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()

if(DEFINED STAMP AND "${installed}" IS_NEWER_THAN "${STAMP}")
  file(TOUCH "${STAMP}")
endif()
