# Brings JUCE into the build and sets up how the project's own code and JUCE's modules meet.
#
# JUCE's modules are compiled twice per build tree: into the plug-in, with the plug-in's settings,
# and once into ovix_juce_modules, which every test, benchmark and fuzz executable of the tree
# links. The project's own code lives in object libraries that are compiled once against the
# module headers only and then linked into each binary, so no module source is compiled twice into
# one binary and no static-archive order can leave a symbol unresolved.

set(OVIX_JUCE_SOURCE_DIR "" CACHE PATH
    "A JUCE source tree to build against (for instance a JUCE 8 checkout); empty uses the installed JUCE package")

if(OVIX_JUCE_SOURCE_DIR)
    add_subdirectory("${OVIX_JUCE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE CONFIG REQUIRED)
    # Debian's JUCE leaves out the codecs bundled with upstream's modules and expects binaries to
    # link the system's copies instead; its own juce_add_* targets do so only for the images.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(OVIX_SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    target_link_libraries(juce_audio_formats INTERFACE PkgConfig::OVIX_SYSTEM_CODECS)
    target_link_libraries(juce_graphics INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# JUCE options every binary shares, so that all of them see the same class layouts.
add_library(ovix_juce_settings INTERFACE)
target_compile_definitions(ovix_juce_settings INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0)
target_link_libraries(ovix_juce_settings INTERFACE juce::juce_recommended_config_flags)

# Warning flags for the project's own sources (JUCE's module sources compiled beside them keep
# JUCE's own flags).
set(OVIX_WARNING_FLAGS "$<TARGET_PROPERTY:juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
if(OVIX_WARNINGS_AS_ERRORS)
    list(APPEND OVIX_WARNING_FLAGS $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
endif()

# The include directories and definitions of the given JUCE modules, without their sources (list
# dependencies too: a module's own properties name only itself).
function(ovix_use_juce_module_headers target scope)
    foreach(module IN LISTS ARGN)
        target_include_directories(${target} ${scope} $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} ${scope} $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

# An object library of the project's own code, compiled against the headers of the given JUCE
# modules (list every module whose headers it includes, dependencies too) and of the given object
# libraries it builds on. Whatever links it must bring those modules (the plug-in compiles its
# own, executables link ovix_juce_modules) and link those object libraries too: an object
# library's objects only reach the targets that link it directly.
function(ovix_add_object_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;JUCE_MODULES;OBJECT_LIBRARIES" ${ARGN})
    add_library(${target} OBJECT ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_definitions(${target} PRIVATE JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
    ovix_use_juce_module_headers(${target} PRIVATE ${ARG_JUCE_MODULES})
    foreach(dependency IN LISTS ARG_OBJECT_LIBRARIES)
        target_include_directories(${target} PRIVATE
            $<TARGET_PROPERTY:${dependency},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_link_libraries(${target}
        PUBLIC ovix_juce_settings
        INTERFACE ${ARG_OBJECT_LIBRARIES})
    target_compile_options(${target} PRIVATE ${OVIX_WARNING_FLAGS})
    # Matches the settings JUCE gives the plug-in code these objects end up in.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# Every JUCE module the project uses, dependencies included: the plug-in layer's.
set(OVIX_JUCE_MODULES
    juce_audio_processors
    juce_gui_extra
    juce_gui_basics
    juce_graphics
    juce_data_structures
    juce_events
    juce_dsp
    juce_audio_formats
    juce_audio_basics
    juce_core)

# All of them, compiled once for every executable of the tree; VST3 hosting is in for the host
# tests. A static library's private links reach its users' link lines only, so the modules'
# sources are not compiled again into each executable.
add_library(ovix_juce_modules STATIC)
target_link_libraries(ovix_juce_modules
    PRIVATE ${OVIX_JUCE_MODULES}
    PUBLIC ovix_juce_settings)
target_compile_definitions(ovix_juce_modules PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_PLUGINHOST_VST3=1)
ovix_use_juce_module_headers(ovix_juce_modules PUBLIC ${OVIX_JUCE_MODULES})

# A plain executable (test, benchmark or fuzz target) on the tree's one build of JUCE's modules.
function(ovix_add_juce_executable target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ovix_juce_modules ${ARG_LINK})
    set_source_files_properties(${ARG_SOURCES} PROPERTIES
        COMPILE_OPTIONS "${OVIX_WARNING_FLAGS}")
endfunction()
