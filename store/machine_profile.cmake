kelvane_add_module(machine_profile SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/machine_profile/machine_settings_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_profile/machine_settings_dialog.cpp)
