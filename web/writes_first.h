// The lock that keeps this server's reads and writes apart: many reads at once, one write
// alone, and a write waiting goes before the reads that come after it. With the plain shared
// mutex a steady stream of reads (many clients searching) keeps a write waiting for seconds:
// the reads overlap and the lock is never free.
#pragma once
#include <pthread.h>

namespace lume::web {

class WritesFirst {
public:
    WritesFirst() {
        pthread_rwlockattr_t a;
        pthread_rwlockattr_init(&a);
        pthread_rwlockattr_setkind_np(&a, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &a);
        pthread_rwlockattr_destroy(&a);
    }
    ~WritesFirst() { pthread_rwlock_destroy(&lock_); }
    WritesFirst(const WritesFirst&) = delete;
    WritesFirst& operator=(const WritesFirst&) = delete;

    // As std::shared_mutex, for std::unique_lock and std::shared_lock. A thread holding the
    // lock shared must not ask for it again while a write may be waiting.
    void lock() { pthread_rwlock_wrlock(&lock_); }
    bool try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    bool try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

}  // namespace lume::web
