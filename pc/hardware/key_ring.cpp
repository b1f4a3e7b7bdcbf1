#include "pc/hardware/key_ring.h"

#include "pc/host/futex.h"

#include <atomic>
#include <cerrno>

namespace pc::key_ring {
namespace {

// A holder that died leaves head, tail and keys as they were between two of its stores; each
// store below keeps the ring valid on its own (a key is written before the tail that shows
// it), so the next holder only marks the lock consistent and goes on.
void lock_ring(KeyRing& ring) {
    if (pthread_mutex_lock(&ring.lock) == EOWNERDEAD) pthread_mutex_consistent(&ring.lock);
}

void unlock_ring(KeyRing& ring) {
    pthread_mutex_unlock(&ring.lock);
}

std::atomic<std::uint32_t>& word(Shared<std::uint32_t>& w) {
    return w;
}

std::uint32_t* futex_word(KeyRing& ring) {
    return reinterpret_cast<std::uint32_t*>(&ring.sequence);
}

} // namespace

void initialise(KeyRing& ring) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&ring.lock, &attr);
    pthread_mutexattr_destroy(&attr);
    word(ring.head).store(0);
    word(ring.tail).store(0);
}

void wake(KeyRing& ring) {
    word(ring.sequence).fetch_add(1);
    futex_wake_all(futex_word(ring));
}

bool push(KeyRing& ring, std::uint16_t key) {
    lock_ring(ring);
    std::uint32_t head = word(ring.head).load() % key_ring_size;
    std::uint32_t tail = word(ring.tail).load() % key_ring_size;
    std::uint32_t next = (tail + 1) % key_ring_size;
    bool room = next != head;
    if (room) {
        ring.keys[tail].store(key);
        word(ring.tail).store(next);
    }
    unlock_ring(ring);
    if (room) wake(ring);
    return room;
}

bool pop(KeyRing& ring, std::uint16_t& key) {
    lock_ring(ring);
    std::uint32_t head = word(ring.head).load() % key_ring_size;
    std::uint32_t tail = word(ring.tail).load() % key_ring_size;
    bool got = head != tail;
    if (got) {
        key = ring.keys[head].load();
        word(ring.head).store((head + 1) % key_ring_size);
    }
    unlock_ring(ring);
    return got;
}

bool waiting(KeyRing& ring) {
    lock_ring(ring);
    bool w = word(ring.head).load() % key_ring_size != word(ring.tail).load() % key_ring_size;
    unlock_ring(ring);
    return w;
}

void flush(KeyRing& ring) {
    lock_ring(ring);
    word(ring.head).store(word(ring.tail).load() % key_ring_size);
    unlock_ring(ring);
}

void close(KeyRing& ring) {
    word(ring.closed).store(1);
    wake(ring);
}

void reopen(KeyRing& ring) {
    word(ring.closed).store(0);
}

bool closed(KeyRing& ring) {
    return word(ring.closed).load() != 0;
}

std::uint32_t sequence(KeyRing& ring) {
    return word(ring.sequence).load();
}

void wait(KeyRing& ring, std::uint32_t seen, int timeout_ms) {
    futex_wait(futex_word(ring), seen, timeout_ms);
}

} // namespace pc::key_ring
