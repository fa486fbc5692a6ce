// Code paths of the hot loops chosen by the processor at load time.
#pragma once

// SONDRIX_AVX2_CLONES before a hot function builds it twice (AVX2 and the
// base instruction set), and the loader picks the one the processor runs.
// Windows executables have no loader-resolved functions (ifunc): one base
// build there. Under ThreadSanitizer neither: its run-time is not set up
// yet when the loader resolves them, and the program crashes before main.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONDRIX_NO_CLONES 1
#endif
#endif
#if defined(_WIN32) || defined(__SANITIZE_THREAD__) || defined(SONDRIX_NO_CLONES)
#define SONDRIX_AVX2_CLONES
#define SONDRIX_HAVE_AVX512 0
#else
#define SONDRIX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#define SONDRIX_HAVE_AVX512 1
#endif

// SONDRIX_AVX2_CLONES_FLATTENED also builds every call inside the function
// into each clone, so that the loops it reaches run in the clone's
// instruction set. Clang cannot combine the two attributes: there the calls
// stay calls (in the base instruction set), with the same results.
#if defined(__clang__)
#define SONDRIX_AVX2_CLONES_FLATTENED SONDRIX_AVX2_CLONES
#else
#define SONDRIX_AVX2_CLONES_FLATTENED SONDRIX_AVX2_CLONES __attribute__((flatten))
#endif

// Where SONDRIX_HAVE_AVX512 is 1, SONDRIX_AVX512 before a function builds it
// for AVX-512 alone, for a kernel written for its wider vectors; call it
// only where ProcessorHasAvx512() says so.
#if SONDRIX_HAVE_AVX512
#define SONDRIX_AVX512 __attribute__((target("avx512f")))
inline bool ProcessorHasAvx512() { return __builtin_cpu_supports("avx512f"); }
#else
inline bool ProcessorHasAvx512() { return false; }
#endif
