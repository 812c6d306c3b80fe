# parlovox_library(NAME SOURCES ... [LIBS ...])
# One static library per source folder; headers are included as "folder/Header.h".
function(parlovox_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(code ${ARG_SOURCES})
  list(FILTER code INCLUDE REGEX "\\.cpp$")
  if(NOT code)
    # A folder that has no code yet stays out of the build.
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  parlovox_rerun_moc_on_new_files(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# CMake 3.25 does not rerun moc when a globbed folder gains a Q_OBJECT header
# (the link then misses its vtable): a changed file list drops moc's stamp.
function(parlovox_rerun_moc_on_new_files name)
  get_target_property(files ${name} SOURCES)
  string(SHA1 hash "${files}")
  if(NOT hash STREQUAL "${PARLOVOX_MOC_FILES_${name}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    set(PARLOVOX_MOC_FILES_${name} ${hash} CACHE INTERNAL "")
  endif()
endfunction()

# parlovox_test(NAME SOURCES ... [LIBS ...] [DESKTOP] [GUI] [WAYLAND] [TIMEOUT s])
# One CTest entry per test program. Plain tests run on the offscreen platform;
# DESKTOP tests get the Xvfb display and private D-Bus session of scripts/test;
# WAYLAND tests run in a Wayland session of their own (scripts/wayland-session:
# headless sway, Xwayland, the portal front end with the stand-in backend), and
# again without any portal backend as NAME_without_portal.
function(parlovox_test name)
  cmake_parse_arguments(ARG "DESKTOP;GUI;WAYLAND" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  parlovox_rerun_moc_on_new_files(${name})
  if(ARG_DESKTOP OR ARG_GUI)
    set(main parlovox_test_main_gui)
  else()
    set(main parlovox_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${main} parlovox_test_support ${ARG_LIBS}
                        GTest::gtest GTest::gmock Qt6::Test)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_WAYLAND)
    set(session dbus-run-session -- ${PROJECT_SOURCE_DIR}/scripts/wayland-session $<TARGET_FILE:${name}>)
    add_test(NAME ${name} COMMAND ${session})
    add_test(NAME ${name}_without_portal COMMAND ${session})
    set_tests_properties(${name} ${name}_without_portal PROPERTIES LABELS "desktop;wayland" TIMEOUT ${ARG_TIMEOUT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "PARLOVOX_STAND_IN_PORTAL=$<TARGET_FILE:stand_in_portal>")
    set_tests_properties(${name}_without_portal PROPERTIES ENVIRONMENT "PARLOVOX_STAND_IN_PORTAL=none")
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_DESKTOP)
    # One display and session bus: desktop tests take turns.
    set_tests_properties(${name} PROPERTIES LABELS desktop TIMEOUT ${ARG_TIMEOUT} RESOURCE_LOCK desktop)
  else()
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT ${ARG_TIMEOUT}
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# parlovox_logic_libraries(OUT): the logic libraries that exist in this build.
function(parlovox_logic_libraries out)
  set(found "")
  foreach(lib parlovox_system parlovox_dictation parlovox_wakeword parlovox_workspaces parlovox_claude)
    if(TARGET ${lib})
      list(APPEND found ${lib})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
