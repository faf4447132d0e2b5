zq_add_fuzzer(sdk_p2p_fuzz_proto SOURCES ProtoFuzz.cpp LIBS sdk_p2p_internals SECONDS 15)
zq_add_fuzzer(sdk_p2p_fuzz_drw SOURCES DrwFuzz.cpp LIBS sdk_p2p_internals SECONDS 15)

# The datagrams of the codec's golden vectors start the readers' corpus.
if(ZQ_FUZZ)
  file(GLOB seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz-seeds/proto/*)
  file(COPY ${seeds} DESTINATION ${CMAKE_BINARY_DIR}/fuzz-corpus/sdk_p2p_fuzz_proto)
endif()

# The set-up engine, in a network namespace of its own (testbed/netns/PrivateNetwork.h).
zq_add_fuzzer(sdk_p2p_fuzz_engine SOURCES EngineFuzz.cpp LIBS sdk_p2p_internals SECONDS 20 SEEDS
              fuzz-seeds/engine)
if(TARGET sdk_p2p_fuzz_engine)
  target_include_directories(sdk_p2p_fuzz_engine PRIVATE ${PROJECT_SOURCE_DIR})
endif()

# The device's LAN search thread, on its fixed port in a network of its own.
zq_add_fuzzer(sdk_p2p_fuzz_lan SOURCES LanFuzz.cpp LIBS sdk_p2p_internals SECONDS 15 SEEDS
              fuzz-seeds/lan)
if(TARGET sdk_p2p_fuzz_lan)
  target_include_directories(sdk_p2p_fuzz_lan PRIVATE ${PROJECT_SOURCE_DIR})
endif()

# The super-device relay's login acknowledgement: its CRC decoding and the address read after it.
zq_add_fuzzer(sdk_p2p_fuzz_sdev SOURCES SdevFuzz.cpp LIBS sdk_p2p_internals SECONDS 10 SEEDS
              fuzz-seeds/sdev)
