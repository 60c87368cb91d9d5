// Hot loops of the dense kernels are compiled for the vector units a
// processor may have (AVX-512, AVX2) besides the baseline, and the loader
// picks the one the machine runs.  The loops are written so that every sum
// keeps its order: a wider unit changes the speed, not the digits.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(VELOR_NO_KERNEL_CLONES)
#define VELOR_KERNEL_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VELOR_KERNEL_CLONES
#endif
