# cmake -DCXX=compiler -DWORK=folder -D<layer>=dir|dir... -P check-layers.cmake
# Compiles one include at a time with a layer's include path: SEES must be
# found, HIDDEN must not be.

set(failures 0)

# probe(LAYER SEES|HIDDEN HEADER...)
function(probe layer expect)
  string(REPLACE "|" ";" dirs "${${layer}}")
  set(flags -std=c++20 -fPIC -fsyntax-only)
  foreach(dir IN LISTS dirs)
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(header IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
    set(source "${WORK}/${name}.cpp")
    file(WRITE "${source}" "#include ${header}\n")
    execute_process(COMMAND "${CXX}" ${flags} "${source}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" bare "${header}")
    if(expect STREQUAL "SEES" AND NOT rc EQUAL 0)
      message(SEND_ERROR "${layer} should see ${header}, but:\n${out}")
    elseif(expect STREQUAL "HIDDEN" AND rc EQUAL 0)
      message(SEND_ERROR "${layer} sees ${header}, a layer it must not know")
    elseif(expect STREQUAL "HIDDEN" AND NOT out MATCHES "${bare}: No such file or directory")
      message(SEND_ERROR "${layer} including ${header} failed otherwise than as not found:\n${out}")
    else()
      message(STATUS "${layer} ${expect} ${header}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(program_layers "\"app/Startup.h\"" "\"picture/PictureFile.h\"" "\"workbench/Workbench.h\""
    "\"output/Listing.h\"" "\"wavelet/Haar.h\"" "\"base/Basics.h\"")

probe(base SEES "\"base/Allocation.h\"" "\"sys/Paths.h\"")
probe(base HIDDEN "\"wavelet/Haar.h\"" "\"output/Listing.h\"" "\"vcl/Vcl.h\"")
probe(wavelet SEES "\"wavelet/Haar.h\"" "\"base/Basics.h\"")
probe(wavelet HIDDEN "\"output/Listing.h\"" "\"workbench/Workbench.h\"" "\"picture/PictureFile.h\"")
probe(output SEES "\"output/Listing.h\"" "\"base/Basics.h\"" "\"sys/Io.h\"")
probe(output HIDDEN "\"wavelet/Haar.h\"" "\"workbench/Workbench.h\"" "\"picture/PictureFile.h\"")
# The core sees no Qt at all, and no widgets in particular.
probe(core SEES "\"workbench/Operations.h\"" "\"sys/Paths.h\"")
probe(core HIDDEN "\"picture/PictureFile.h\"" "\"vcl/Vcl.h\"" "\"app/Startup.h\"" "<QWidget>"
      "<QtWidgets/QWidget>" "<QChart>" "<QtCharts/QChart>")
# The lab's rules: the workbench and below, no Qt and no window. Its rules
# live in lab/ alone (numbers typed, details, thresholds, statistics, curves,
# CSV files, its clicks, its figures); the lab's threads and windows are
# app/'s, out of its sight.
probe(lab SEES "\"lab/Scales.h\"" "\"workbench/Workbench.h\"" "\"wavelet/Haar.h\"" "\"output/Bands.h\""
      "\"lab/TypedNumber.h\"" "\"lab/Details.h\"" "\"lab/Thresholds.h\"" "\"lab/Statistics.h\"" "\"lab/Curve.h\""
      "\"lab/CsvFiles.h\"" "\"lab/Steps.h\"" "\"lab/Figures.h\"" "\"workbench/Reconstruction.h\""
      "\"workbench/Operations.h\"" "\"sys/Ascii.h\"")
probe(lab HIDDEN "\"picture/PictureFile.h\"" "\"vcl/Vcl.h\"" "\"app/Startup.h\"" "\"app/lab/LabWorker.h\""
      "\"app/lab/LabCurve.h\"" "\"app/lab/JobThread.h\"" "<QString>" "<QObject>" "<QtCore/QObject>" "<QWidget>" "<QChart>")
# The workbench knows nothing of the lab: the plane copy and the
# reconstruction the difference picture needs are its own.
probe(core SEES "\"workbench/Reconstruction.h\"")
probe(core HIDDEN "\"lab/Scales.h\"" "\"lab/Thresholds.h\"" "\"lab/Details.h\"" "\"lab/Steps.h\""
      "\"lab/Statistics.h\"" "\"lab/Figures.h\"" "\"lab/CsvFiles.h\"")
probe(picture SEES "\"picture/PictureFile.h\"" "\"sys/Io.h\"")
probe(picture HIDDEN "\"workbench/Workbench.h\"" "\"vcl/Vcl.h\"" "<QWidget>" "<QChart>")
# vcl/ knows nothing of the program: only sys/ and Qt.
probe(vcl SEES "\"vcl/Vcl.h\"" "\"sys/Paths.h\"")
probe(vcl HIDDEN ${program_layers})
# The lab's plots are the program's: Qt Charts is linked by app/ alone.
probe(vcl HIDDEN "<QChart>")
# The memo's text: no widgets.
probe(memotext SEES "\"vcl/MemoText.h\"")
probe(memotext HIDDEN "<QWidget>" ${program_layers})
# The program's command line, read before Qt starts: its own header and what
# is beneath the program's layers; no window, no other layer, no Qt.
probe(commandline SEES "\"app/CommandLine.h\"" "\"base/Basics.h\"" "\"sys/Paths.h\"")
probe(commandline HIDDEN "\"app/Startup.h\"" "\"app/MainWindow.h\"" "\"vcl/Vcl.h\"" "\"picture/PictureFile.h\""
      "\"workbench/Workbench.h\"" "\"output/Listing.h\"" "\"wavelet/Haar.h\"" "<QString>" "<QWidget>")
