# ccache as the compiler launcher, where it is installed (./test and CI
# install it; a user's ./run without it builds as before). Included by the
# main build and by the fuzz build before their first target.
#
# CI builds a fresh clone in another folder than the one the change was
# built in; for its compiles to find the objects already made, the clone's
# own folder must not enter ccache's hash:
# - CCACHE_BASEDIR: absolute paths under the source tree (the sources, the
#   include roots and the moc files in the build folders inside it) are
#   hashed as paths relative to the build folder, the same in every clone;
# - CCACHE_NOHASHDIR: the build folder itself is left out of the hash of a
#   compile with -g (RelWithDebInfo: the sanitizer and fuzz builds), whose
#   debug information then names the folder of the clone that compiled first.
# - CCACHE_IGNOREOPTIONS: Qt Test gives each test the absolute paths of its
#   folders (QT_TESTCASE_BUILDDIR, QT_TESTCASE_SOURCEDIR), read only by
#   QFINDTESTDATA, which no test uses: it would find the files of the clone
#   that compiled first. (A test given a built program's path, such as
#   VANTOREL_BATCH, is compiled again in each clone, as it must be.)
# The compiler, every other option (the sanitizers, -Werror, the build type)
# and every header's contents stay in the hash, so the release, sanitizer
# and fuzz builds never take each other's objects.
# VANTOREL_CCACHE=OFF builds without it; a launcher given on the command
# line (CMAKE_CXX_COMPILER_LAUNCHER) is left as it is.
option(VANTOREL_CCACHE "Compile through ccache where it is installed" ON)
if(VANTOREL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VANTOREL_CCACHE_PROGRAM ccache)
  if(VANTOREL_CCACHE_PROGRAM)
    get_filename_component(vantorel_ccache_base "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${vantorel_ccache_base} CCACHE_NOHASHDIR=1
      "CCACHE_IGNOREOPTIONS=-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*" ${VANTOREL_CCACHE_PROGRAM})
    unset(vantorel_ccache_base)
  endif()
endif()
