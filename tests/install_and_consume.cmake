# cmake -P script: install the build tree into WORK_DIR/prefix, build the
# examples against it and check what they print.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
foreach(installed bin/mlptrain bin/mlpdata bin/mlpplot bin/mlppredict share/man/man1/mlptrain.1
        share/man/man1/mlppredict.1 lib/cmake/mlptrain/mlptrainConfig.cmake lib/pkgconfig/mlptrain.pc)
    if(NOT EXISTS ${WORK_DIR}/prefix/${installed})
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
endforeach()
# The installed headers are the framework's public ones and nothing else:
# the programs' plumbing and the framework's internals stay out. The list is
# written out here, not taken from MLPTRAIN_HEADERS in CMakeLists.txt, so
# that a header joins the package only by a change in both places.
set(expected_headers data/datafile.h data/dataset.h data/ensemble.h data/inputcolumns.h data/inputscaling.h
    data/network.h data/numbers.h problems/activation.h problems/classifierproblem.h problems/mlpproblem.h
    problems/multitargetproblem.h problems/networkproblem.h problems/problem.h problems/twolayerproblem.h
    problems/vectorexp.h solvers/bfgs.h solvers/gradientdescent.h solvers/gradientwithls.h solvers/lbfgs.h
    solvers/quasinewton.h solvers/statistics.h threads/randomstream.h)
file(GLOB_RECURSE installed_headers RELATIVE ${WORK_DIR}/prefix/include/mlptrain ${WORK_DIR}/prefix/include/mlptrain/*)
list(SORT installed_headers)
if(NOT installed_headers STREQUAL expected_headers)
    message(FATAL_ERROR "include/mlptrain holds: ${installed_headers}\nnot: ${expected_headers}")
endif()
# Each example, built against the installed package, and lines it must print.
function(build_and_check example program)
    run(${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/${example} -B ${WORK_DIR}/${example}
        -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wformat -Werror" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/${example})
    run(${WORK_DIR}/${example}/${program})
    foreach(expected ${ARGN})
        string(FIND "${output}" "${expected}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "${program} did not print '${expected}':\n${output}")
        endif()
    endforeach()
endfunction()

build_and_check(own-problem own_problem "golden: x = (1.0000, -1.9998, 2.9997)" "converged after 61 iterations"
    "armijo: x = (1.0000, -2.0000, 3.0000), f = 0, converged after 1 iterations, 5 evaluations")
build_and_check(train-network train_network
    "descent: converged after 592 iterations, 25757 evaluations, training error 0.00839, class error 0%"
    "24822 bytes of progress lines went to the log"
    "lbfgs: converged after 17 iterations, 26 evaluations, training error 2.63e-06, class error 0%"
    "(1, 1) -> -0.001, class 0")

# The same example built as make or meson would build it, with the flags
# that pkg-config gives for the installed package: it prints what the CMake
# build printed.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
    message(FATAL_ERROR "pkg-config is not installed (.ci/install-deps installs it)")
endif()
set(ENV{PKG_CONFIG_PATH} ${WORK_DIR}/prefix/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs mlptrain)
separate_arguments(package_flags UNIX_COMMAND "${output}")
separate_arguments(build_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX} -std=c++17 ${build_flags} -Wall -Werror ${EXAMPLES_DIR}/own-problem/main.cpp ${package_flags}
    -o ${WORK_DIR}/own_problem_from_pkg_config)
run(${WORK_DIR}/own-problem/own_problem)
set(from_cmake "${output}")
run(${WORK_DIR}/own_problem_from_pkg_config)
if(NOT output STREQUAL from_cmake)
    message(FATAL_ERROR "built with pkg-config's flags, own_problem printed:\n${output}\nnot:\n${from_cmake}")
endif()
