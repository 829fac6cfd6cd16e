# cmake -DROOT=source-folder -P check-main-window.cmake
# The main window knows nothing of the wavelet lab's windows: no include line
# of app/MainWindow.* names app/lab/ (the start-up wires the two together).

foreach(file app/MainWindow.h app/MainWindow.cpp)
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
  # A file read as having no include at all is a wrong path, not a pass.
  if(NOT includes)
    message(SEND_ERROR "${file}: no include line read")
  endif()
  set(clean TRUE)
  foreach(line IN LISTS includes)
    if(line MATCHES "[\"<]app/lab/")
      message(SEND_ERROR "${file} includes the lab's windows: ${line}")
      set(clean FALSE)
    endif()
  endforeach()
  if(clean)
    list(LENGTH includes count)
    message(STATUS "${file}: ${count} include lines, none of app/lab/")
  endif()
endforeach()
