// Code paths of the hot loops chosen by the processor at load time.
#pragma once

// SONDRIX_AVX2_CLONES before a hot function builds it twice (AVX2 and the
// base instruction set), and the loader picks the one the processor runs.
// Windows executables have no loader-resolved functions (ifunc): one base
// build there.
#ifdef _WIN32
#define SONDRIX_AVX2_CLONES
#else
#define SONDRIX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
