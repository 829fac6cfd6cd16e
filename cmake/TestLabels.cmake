# Every test's CTest labels, given here once, by the folder that adds it, so
# that a new test gets them from where it is written:
#   ctest -L core     the workbench, the lab's rules, vantorel-batch, the
#                     layers, the fuzz seeds: no window
#   ctest -L gui      the windows and controls on Qt's offscreen platform
#   ctest -L e2e      the real program in a private X server, driven from outside
#   ctest -L package  the Debian package, made, unpacked and run, and the
#                     manual page against the windows' keys
#   ctest -LE slow    everything but the soak and the hostile children
# Each folder's tests also carry the folder's own name (ctest -L faults).
# CI runs every test, whatever its labels.

# The labels of each folder's tests, FOLDER:LABEL,LABEL (a folder's labels
# are its subfolders' too). A folder of tests named nowhere here stops the
# configuration, so that no test escapes the subsets.
set(VANTOREL_TEST_FOLDERS
  "tests/core:core"
  "tests/lab:core,lab"
  "tests/batch:core,batch"
  "tests/layers:core,layers"
  "tests/application:core,application"
  "fuzz:core,fuzz"
  "tests/gui:gui"
  "tests/vcl:gui,vcl"
  "tests/memo:gui,memo"
  "tests/faults:gui,faults"
  "tests/e2e:e2e"
  "tests/package:package")

# The tests that take the longest: in the release build half a minute and
# ten seconds, several times that under the sanitizers. vantorel_test()
# labels them "slow".
set(VANTOREL_SLOW_TESTS tst_soak tst_hostile)

# vantorel_label_tests(): gives each folder of the table its labels and
# checks that every folder that adds tests is in it; called once, at the end
# of the top CMakeLists.txt, when every folder is known.
function(vantorel_label_tests)
  set(labelled)
  foreach(row IN LISTS VANTOREL_TEST_FOLDERS)
    string(REGEX REPLACE "[:,]" ";" row "${row}")
    list(POP_FRONT row folder)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} APPEND PROPERTY LABELS ${row})
    list(APPEND labelled ${CMAKE_SOURCE_DIR}/${folder})
  endforeach()
  set(folders ${CMAKE_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
    if(folder IN_LIST labelled)
      continue()  # its subfolders have its labels
    endif()
    list(APPEND folders ${subfolders})
    if(tests)
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${folder})
      message(FATAL_ERROR "${name}/ adds tests (${tests}) that have no labels: "
                          "give the folder a row in VANTOREL_TEST_FOLDERS (cmake/TestLabels.cmake)")
    endif()
  endwhile()
endfunction()
