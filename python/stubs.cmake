# cmake -DSOURCE=<sip's stub> -DDESTINATION=<stub beside the module> -P stubs.cmake
# Copies a stub that sip-build wrote. sip quotes the names of classes declared in a hidden namespace, which is
# right for annotations but not for base classes, which must be real names (they are defined further up).
file(READ ${SOURCE} text)
string(REGEX REPLACE "\nclass ([A-Za-z_0-9]+)\\('([A-Za-z_0-9]+)'\\)" "\nclass \\1(\\2)" text "${text}")
if(EXISTS ${DESTINATION})
  file(READ ${DESTINATION} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${DESTINATION} "${text}")
