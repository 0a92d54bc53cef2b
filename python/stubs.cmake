# cmake -DSOURCE=<sip's stub> -DDESTINATION=<stub beside the module> -P stubs.cmake
# Copies a stub that sip-build wrote, with two repairs:
# - sip quotes the names of classes declared in a hidden namespace, which is right for annotations but not for
#   base classes, which must be real names (they are defined further up);
# - PyQt's list templates name their element by its C++ name, which sip cannot resolve for our namespaced value
#   types: those are the tuples that the value types convert to.
file(READ ${SOURCE} text)
string(REGEX REPLACE "\nclass ([A-Za-z_0-9]+)\\('([A-Za-z_0-9]+)'\\)" "\nclass \\1(\\2)" text "${text}")
string(REPLACE "morvela.Vec3" "typing.Tuple[float, float, float]" text "${text}")
string(REPLACE "morvela.Rgb" "typing.Tuple[float, float, float]" text "${text}")
string(REPLACE "morvela.UV" "typing.Tuple[float, float]" text "${text}")
if(EXISTS ${DESTINATION})
  file(READ ${DESTINATION} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${DESTINATION} "${text}")
