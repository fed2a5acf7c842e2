kelvane_add_module(cutting_data SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cutting_data/cutting_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cutting_data/builtin_materials.cpp)
