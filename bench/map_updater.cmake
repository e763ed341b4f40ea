# The map updater over a thousand maps of 1 MB: against stat (by size and date) and cksum (CRC).
qarn_add_bench(map_updater SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/map_updater_bench.cpp
  LIBS questral_exchange)
