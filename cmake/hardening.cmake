# Debian's hardening flags, as dpkg-buildflags gives them to every package
# (fortified functions, the strong stack protector, read-only relocations
# bound at start), and position-independent executables. The optimisation
# and debugging flags stay the build type's own.
include(CheckPIESupported)
check_pie_supported()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags, which gives Debian's hardening flags, is missing: "
        "apt-get install dpkg-dev, or configure with -DQUILO_HARDEN=OFF")
endif()
function(quilo_buildflags kind result)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*)$")
    set(${result} ${flags} PARENT_SCOPE)
endfunction()
quilo_buildflags(CPPFLAGS quilo_hardening_cppflags)
quilo_buildflags(CXXFLAGS quilo_hardening_cxxflags)
quilo_buildflags(LDFLAGS quilo_hardening_ldflags)

function(quilo_harden)
    foreach(target ${ARGN})
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        target_compile_options(${target} PRIVATE
            ${quilo_hardening_cppflags} ${quilo_hardening_cxxflags})
        target_link_options(${target} PRIVATE ${quilo_hardening_ldflags})
    endforeach()
endfunction()
