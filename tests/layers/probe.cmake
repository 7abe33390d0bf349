# cmake -DCXX=... -DPROBE=file.cpp -DHEADER=name.h -DEXPECT=found|missing
#       -DINCLUDES=dir|dir|... -P probe.cmake
# Compiles the probe with those include folders alone; passes when the
# header is found as expected.
string(REPLACE "|" ";" dirs "${INCLUDES}")
set(flags)
foreach(dir ${dirs})
  list(APPEND flags "-I${dir}")
endforeach()
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${PROBE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REPLACE "." "\\." pattern "${HEADER}")
if(EXPECT STREQUAL "found")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should build here:\n${out}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "${HEADER} was found, but this layer may not use it")
elseif(NOT out MATCHES "${pattern}: No such file or directory|'${pattern}' file not found")
  message(FATAL_ERROR "the probe failed, but not for want of ${HEADER}:\n${out}")
endif()
