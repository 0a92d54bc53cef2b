# Builds and runs the consumer twice: against the build tree, then against an installed prefix.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${BINARY} ${INSTALL_PREFIX})
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY}/tree -DMorvela_DIR=${PACKAGE_DIR})
run(${CMAKE_COMMAND} --build ${BINARY}/tree)
run(${BINARY}/tree/consumer)

run(${CMAKE_COMMAND} --install ${TOP_BINARY} --prefix ${INSTALL_PREFIX})
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY}/installed -DCMAKE_PREFIX_PATH=${INSTALL_PREFIX})
run(${CMAKE_COMMAND} --build ${BINARY}/installed)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${INSTALL_PREFIX}/lib ${BINARY}/installed/consumer)
