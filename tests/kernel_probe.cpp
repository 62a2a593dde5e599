// A shared library of the library's objects that tells which kernel its loader chose: the choice
// reads the environment, which a resolver sees in a shared library loaded with the program (as
// libdorvane is) but not in the program itself.
#include "kernels/kernels.hpp"

extern "C" __attribute__((visibility("default"))) const char* dorvane_probe_active_kernel() {
    return dorvane::kernels::active_kernel();
}
