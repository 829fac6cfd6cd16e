# The README that the package installs: README.md without what speaks to
# someone working on a clone (building, testing, the code), which it marks
# as lying between the comments
#   <!-- developer -->   and   <!-- /developer -->
# since those parts name commands and files that an installed system does
# not have. vantorel_user_readme(SOURCE DESTINATION PICTURES) writes the
# user's copy to DESTINATION (only when it changes) and sets PICTURES to the
# relative names of the pictures that copy shows, to be installed beside it.
function(vantorel_user_readme source destination pictures_var)
  set(begin "<!-- developer -->")
  set(end "<!-- /developer -->")
  string(LENGTH "${end}" end_length)
  file(READ "${source}" text)
  set(kept "")
  while(TRUE)
    string(FIND "${text}" "${begin}" at)
    string(FIND "${text}" "${end}" closing)
    if(at EQUAL -1)
      if(NOT closing EQUAL -1)
        message(FATAL_ERROR "${source}: a ${end} without its ${begin}")
      endif()
      break()
    endif()
    if(closing EQUAL -1 OR closing LESS at)
      message(FATAL_ERROR "${source}: a ${begin} without its ${end}, or a ${end} before it")
    endif()
    string(SUBSTRING "${text}" 0 ${at} before)
    string(APPEND kept "${before}")
    math(EXPR after "${closing} + ${end_length}")
    string(SUBSTRING "${text}" ${after} -1 text)
    string(FIND "${text}" "${begin}" nested)
    string(FIND "${text}" "${end}" stray)
    if(NOT stray EQUAL -1 AND (nested EQUAL -1 OR stray LESS nested))
      message(FATAL_ERROR "${source}: a ${begin} inside another, or a ${end} too many")
    endif()
    # The marker's own line end goes with it; a blank line on each side of
    # the part left out becomes one.
    if(text MATCHES "^\n")
      string(SUBSTRING "${text}" 1 -1 text)
    endif()
    if(kept MATCHES "\n\n$" AND text MATCHES "^\n")
      string(SUBSTRING "${text}" 1 -1 text)
    endif()
  endwhile()
  string(APPEND kept "${text}")

  # Written only when it changes, so that a configure that changes nothing
  # does not make the compressed copy again.
  set(previous "")
  if(EXISTS "${destination}")
    file(READ "${destination}" previous)
  endif()
  if(NOT "${previous}" STREQUAL "${kept}")
    file(WRITE "${destination}" "${kept}")
  endif()

  # The pictures it shows: the relative targets of its links, ](name), that
  # end as a picture's name does (an image is ![text](name)).
  string(REGEX MATCHALL "\\]\\([^):#]+\\.(png|svg|jpg|bmp)\\)" shown "${kept}")
  # (A "]" in a list element would hide the separators after it, hence the
  # brackets are taken off the whole list at once.)
  string(REPLACE "](" "" pictures "${shown}")
  string(REPLACE ")" "" pictures "${pictures}")
  list(REMOVE_DUPLICATES pictures)
  set(${pictures_var} "${pictures}" PARENT_SCOPE)
endfunction()
