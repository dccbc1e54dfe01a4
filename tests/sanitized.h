#ifndef MLPTRAIN_TESTS_SANITIZED_H
#define MLPTRAIN_TESTS_SANITIZED_H

// MLPTRAIN_SANITIZED: built under AddressSanitizer or ThreadSanitizer,
// whose runtimes reserve more address space than a test's limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MLPTRAIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MLPTRAIN_SANITIZED 1
#endif
#endif

#endif
