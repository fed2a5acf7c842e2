kelvane_add_module(finish3d_claims PACKAGE surfacing SOURCES ${CMAKE_CURRENT_LIST_DIR}/finish3d_claims.cpp)
