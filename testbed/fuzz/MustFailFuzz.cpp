// A fuzz target that is made to fail: it checks an "invariant" with a trap, as the targets of
// the tree do, and its seed breaks it. Its case passes only when the run reports the trap as a
// finding (cmake/FuzzMustFail.cmake), so the suite shows that a finding fails the run.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char broken[] = "must fail";
    if (size >= sizeof broken - 1 && std::memcmp(data, broken, sizeof broken - 1) == 0)
        __builtin_trap();
    return 0;
}
