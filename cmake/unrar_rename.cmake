# Makes a copy of the UnRAR library whose class File is called UnrarFile.
#
# The library defines a global class File with out-of-line members and a vtable; so does
# the magazine core. Linked side by side, the two would collide (File::~File twice) or,
# worse, share one vtable. The one unit that includes the library's headers is compiled
# with File defined as UnrarFile, and this script renames the class in the library's
# mangled symbols to match.
#
# Run with cmake -P and -DNM=... -DOBJCOPY=... -DIN=<libunrar.a> -DOUT=<copy> -DMAP=<map file>.
execute_process(COMMAND ${NM} ${IN} OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${IN}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "[^ ]+$" symbol "${line}")
  if(symbol MATCHES "^_Z")
    list(APPEND names "${symbol}")
  endif()
endforeach()
# A symbol that several members use may be renamed once only.
list(REMOVE_DUPLICATES names)
set(map "")
foreach(symbol IN LISTS names)
  # The mangled source name "4File" not preceded by a digit (which would make it part
  # of a longer name such as "14FileHeader"); repeated so that adjacent ones are caught.
  set(renamed "${symbol}")
  set(before "")
  while(NOT renamed STREQUAL before)
    set(before "${renamed}")
    string(REGEX REPLACE "([^0-9])4File" "\\19UnrarFile" renamed "${renamed}")
  endwhile()
  if(NOT renamed STREQUAL symbol)
    string(APPEND map "${symbol} ${renamed}\n")
  endif()
endforeach()
if(map STREQUAL "")
  message(FATAL_ERROR "no File symbols found in ${IN}")
endif()
file(WRITE ${MAP} "${map}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${MAP} ${IN} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot rename the symbols of ${IN}")
endif()
