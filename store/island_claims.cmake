kelvane_add_module(island_claims SOURCES ${CMAKE_CURRENT_LIST_DIR}/island_claims/island_claims.cpp)
