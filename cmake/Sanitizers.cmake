# With clang, AddressSanitizer's runtime is linked statically into executables
# only, so a plug-in module (linked with --no-undefined) cannot resolve it.
# Every target then links the shared runtime instead, found through an rpath,
# and the host test's executable and the plug-in it loads share one runtime.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    execute_process(
        COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
        OUTPUT_VARIABLE asan_runtime
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${asan_runtime}")
        message(FATAL_ERROR "clang's shared AddressSanitizer runtime is missing (Debian: libclang-rt-14-dev)")
    endif()
    get_filename_component(asan_runtime_dir "${asan_runtime}" DIRECTORY)
    add_link_options(-shared-libasan "LINKER:-rpath,${asan_runtime_dir}")
endif()
