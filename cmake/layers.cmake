# The layers, checked when the build is configured: a library of logic that
# comes to link a window toolkit or a sound framework, or a header of the core
# that reaches up into a window's or a platform adapter's folder, stops the
# build here rather than being found by a reader later.

# Every library `target` links, directly or through others.
function(belvane_linked_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(belvane_forbid_links target)
  belvane_linked_closure(${target} closure)
  foreach(forbidden IN LISTS ARGN)
    if(forbidden IN_LIST closure)
      message(FATAL_ERROR "${target} must not link ${forbidden}: it is below the layer that does")
    endif()
  endforeach()
endfunction()

# Logic that runs without a window and without a sound framework.
foreach(target belvane_core belvane_calendar belvane_protection belvane_editing_core
               belvane_arrangement_core belvane_zones)
  belvane_forbid_links(${target} Qt6::Widgets PkgConfig::GST belvane_platform belvane_widgets)
endforeach()
# Adapters over the operating system show nothing.
foreach(target belvane_platform belvane_power belvane_mixer belvane_recording_core)
  belvane_forbid_links(${target} Qt6::Widgets belvane_widgets)
endforeach()
# The control interface and belvanectl run where there is no display.
belvane_forbid_links(belvane_control Qt6::Widgets Qt6::Gui PkgConfig::GST belvane_platform)
# The web page is served where there is no display, by the service too.
foreach(target belvane_web belvane_web_host)
  belvane_forbid_links(${target} Qt6::Widgets Qt6::Gui belvane_widgets PkgConfig::GST
                       belvane_platform)
endforeach()
# The service runs where there is no display.
belvane_forbid_links(belvane-service Qt6::Widgets Qt6::Gui belvane_widgets)
# The windows of the subsystems sit below the main window.
foreach(target belvane_widgets belvane_editing belvane_arrangement belvane_calendar_windows
               belvane_protection_windows belvane_recording belvane_sound belvane_about
               belvane_history_windows)
  belvane_forbid_links(${target} belvane_main_window)
endforeach()

# The core's headers and sources include the core and libraries, nothing above.
file(GLOB core_files ${PROJECT_SOURCE_DIR}/core/*.h ${PROJECT_SOURCE_DIR}/core/*.cpp)
foreach(file IN LISTS core_files)
  file(STRINGS ${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^#include \"core/")
      message(FATAL_ERROR "${file}: ${line} reaches out of the core")
    endif()
  endforeach()
endforeach()
