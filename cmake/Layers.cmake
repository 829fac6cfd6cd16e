# The layers of Vantorel, each a library of its own, and what each may
# include. Used by the main build and by the fuzz build (fuzz/CMakeLists.txt),
# which builds the core twice more with its own instrumentation.
#
# A layer's include path is a folder of the build that holds links to its
# own source folder and to those of the layers beneath it, and nothing else:
# an include of a layer above, or of one beside it, is not found, and the
# compiler says so. Includes keep their spelling ("workbench/Operations.h").

# The source tree, also when this file is included from fuzz/.
get_filename_component(VANTOREL_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# vantorel_include_root(LAYER PATH...): makes the include folder of LAYER,
# holding PATH... of the source tree (folders, or single headers at their own
# place); its path goes into VANTOREL_ROOT_<LAYER>.
function(vantorel_include_root layer)
  set(root "${CMAKE_BINARY_DIR}/include-roots/${layer}")
  file(REMOVE_RECURSE "${root}")
  foreach(path IN LISTS ARGN)
    get_filename_component(parent "${root}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${VANTOREL_SOURCE_ROOT}/${path}" "${root}/${path}" SYMBOLIC)
  endforeach()
  set(VANTOREL_ROOT_${layer} "${root}" PARENT_SCOPE)
endfunction()

# sys/ is standard C++ and POSIX, beneath everything; base/ is beneath the
# program's own layers; vcl/ knows nothing of the program, only sys/ and Qt.
vantorel_include_root(base base sys)
vantorel_include_root(wavelet wavelet base sys)
vantorel_include_root(output output base sys)
vantorel_include_root(core workbench wavelet output base sys)
vantorel_include_root(picture picture base sys)
# The wavelet lab's rules and figures: Qt-free, over the workbench.
vantorel_include_root(lab lab workbench wavelet output base sys)
vantorel_include_root(vcl vcl sys)
vantorel_include_root(app app vcl lab workbench wavelet output picture base sys)
# The program's command line is read before Qt starts: it sees its own
# header of app/ and what is beneath the program's layers, no window and no Qt.
vantorel_include_root(commandline app/CommandLine.h base sys)

# vantorel_core_layers(SUFFIX): the libraries without widgets, named
# vantorel_<layer>SUFFIX: base, wavelet, output, core (the workbench), lab
# and picture. The core (wavelet, output, workbench) uses no Qt at all; picture
# reads files through Qt Gui.
function(vantorel_core_layers suffix)
  set(src "${VANTOREL_SOURCE_ROOT}")
  # base/ is headers only; sys/Parallel.h, beneath it, starts threads.
  add_library(vantorel_base${suffix} INTERFACE)
  target_include_directories(vantorel_base${suffix} INTERFACE "${VANTOREL_ROOT_base}")
  target_link_libraries(vantorel_base${suffix} INTERFACE Threads::Threads)

  # The Haar kernels alone.
  add_library(vantorel_wavelet${suffix} STATIC "${src}/wavelet/Haar.cpp")
  target_include_directories(vantorel_wavelet${suffix} PUBLIC "${VANTOREL_ROOT_wavelet}")
  target_link_libraries(vantorel_wavelet${suffix} PUBLIC vantorel_base${suffix})

  # Listings, the atomic write, the rendering.
  add_library(vantorel_output${suffix} STATIC
    "${src}/output/Listing.cpp" "${src}/output/AtomicFile.cpp" "${src}/output/Render.cpp"
    "${src}/output/Bands.cpp" "${src}/output/ListingFields.cpp")
  target_include_directories(vantorel_output${suffix} PUBLIC "${VANTOREL_ROOT_output}")
  target_link_libraries(vantorel_output${suffix} PUBLIC vantorel_base${suffix})

  # The workbench: its state and one operation per click.
  add_library(vantorel_core${suffix} STATIC
    "${src}/workbench/Workbench.cpp" "${src}/workbench/Operations.cpp" "${src}/workbench/FileNames.cpp"
    "${src}/workbench/Status.cpp" "${src}/workbench/Reconstruction.cpp")
  target_include_directories(vantorel_core${suffix} PUBLIC "${VANTOREL_ROOT_core}")
  target_link_libraries(vantorel_core${suffix} PUBLIC vantorel_wavelet${suffix} vantorel_output${suffix})

  # The wavelet lab's rules and figures, over the workbench; no Qt.
  add_library(vantorel_lab${suffix} STATIC "${src}/lab/Scales.cpp" "${src}/lab/Explain.cpp"
    "${src}/lab/ExplainText.cpp" "${src}/lab/ExplainJson.cpp" "${src}/lab/Shift.cpp"
    "${src}/lab/Quantizer.cpp" "${src}/lab/Entropy.cpp" "${src}/lab/Subbands.cpp" "${src}/lab/Cdf53.cpp"
    "${src}/lab/Cdf97.cpp" "${src}/lab/Dct8.cpp" "${src}/lab/Workers.cpp" "${src}/lab/RateDistortion.cpp"
    "${src}/lab/Compare.cpp" "${src}/lab/RateFiles.cpp"
    "${src}/lab/Noise.cpp" "${src}/lab/ErrorSums.cpp" "${src}/lab/Curve.cpp" "${src}/lab/Sweep.cpp"
    "${src}/lab/EightBit.cpp" "${src}/lab/PerBand.cpp" "${src}/lab/TypedNumber.cpp" "${src}/lab/Details.cpp"
    "${src}/lab/Thresholds.cpp" "${src}/lab/Statistics.cpp" "${src}/lab/CsvFiles.cpp" "${src}/lab/Steps.cpp"
    "${src}/lab/Figures.cpp")
  target_include_directories(vantorel_lab${suffix} PUBLIC "${VANTOREL_ROOT_lab}")
  target_link_libraries(vantorel_lab${suffix} PUBLIC vantorel_core${suffix})

  # The kernels, the workbench and the output at -O3 in every build type, not
  # only in Release, where CMake gives -O3 already (the objects are the same
  # bytes with or without this). RelWithDebInfo, which the sanitizer suite
  # and the fuzz build use, and a packager's flags give -O2, where GCC 12
  # vectorises only the cheapest loops. bench_core in RelWithDebInfo, the
  # least of 24 short runs each, at -O2 against -O3: open and reset 2.0 to
  # 2.3 times as long (1024 and 4096 pixels a side), the stored bytes'
  # painting 2.3 to 3.0, a Haar level 1.2 to 1.9, a listing's rows and the
  # bands for the eye 1.25 to 1.3 (two builds of the same bytes differ by up
  # to 12% here).
  foreach(layer wavelet output core lab)
    target_compile_options(vantorel_${layer}${suffix} PRIVATE -O3)
  endforeach()
  # The lab's loops over every coefficient choose between values already
  # computed (lab/Quantizer.h); GCC turns such a choice into a branch unless
  # it may ignore the floating-point exception flags, which nothing here
  # reads. The values stay IEEE's, bit for bit.
  target_compile_options(vantorel_lab${suffix} PRIVATE -fno-trapping-math)

  # Reading picture files (Qt Gui, no widgets).
  add_library(vantorel_picture${suffix} STATIC
    "${src}/picture/PictureFile.cpp" "${src}/picture/BmpHeader.cpp" "${src}/picture/BmpPixels.cpp"
    "${src}/picture/QtWorkarounds.cpp")
  target_include_directories(vantorel_picture${suffix} PUBLIC "${VANTOREL_ROOT_picture}")
  target_link_libraries(vantorel_picture${suffix} PUBLIC vantorel_base${suffix} Qt6::Gui)
endfunction()

# vantorel_memotext_library(SUFFIX): the memo's text and its edits apart
# from its view, vantorel_memotextSUFFIX: Qt Core only, no widgets; also
# built into the memo's fuzz target.
function(vantorel_memotext_library suffix)
  set(src "${VANTOREL_SOURCE_ROOT}")
  add_library(vantorel_memotext${suffix} STATIC "${src}/vcl/MemoText.cpp" "${src}/vcl/MemoText.h"
    "${src}/vcl/MemoDocument.cpp" "${src}/vcl/MemoDocument.h")
  target_include_directories(vantorel_memotext${suffix} PUBLIC "${VANTOREL_ROOT_vcl}")
  target_link_libraries(vantorel_memotext${suffix} PUBLIC Qt6::Core)
endfunction()

# vantorel_reference_library(SUFFIX): what the tests and the fuzz target
# check the workbench against, vantorel_referenceSUFFIX: the reference model
# and the printf listing oracle (plain C++, over the core).
function(vantorel_reference_library suffix)
  set(support "${VANTOREL_SOURCE_ROOT}/tests/support")
  add_library(vantorel_reference${suffix} STATIC "${support}/ReferenceModel.cpp" "${support}/ReferenceModel.h"
    "${support}/ListingOracle.cpp" "${support}/ListingOracle.h")
  target_include_directories(vantorel_reference${suffix} PUBLIC "${VANTOREL_SOURCE_ROOT}" "${VANTOREL_SOURCE_ROOT}/tests")
  target_link_libraries(vantorel_reference${suffix} PUBLIC vantorel_core${suffix})
endfunction()
