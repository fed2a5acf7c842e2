kelvane_add_module(apocket_claims PACKAGE pocketing SOURCES ${CMAKE_CURRENT_LIST_DIR}/apocket_claims.cpp)
