# The installer image: address-space layout randomisation with its relocations
# kept (high-entropy on x86_64), no execution from data pages, and stack
# canaries in our own code. The same options in both targets. The installer
# brings its own stack guard (app/stack_guard.cpp), so libssp, which these link
# options add, stays out of it; test programs take libssp's.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_link_options(-Wl,--high-entropy-va)
endif()
