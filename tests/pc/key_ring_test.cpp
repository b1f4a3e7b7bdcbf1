// The keyboard ring under processes that die or stall: a key is never lost, doubled or
// reordered, and the ring stays usable after its holder was killed.
#include "pc/hardware/key_ring.h"
#include "tests/pc/adapter_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pc_test::test_adapter;
using Clock = std::chrono::steady_clock;

// Waits for `pid` at most `ms`; true when it ended.
bool ended_within(pid_t pid, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        usleep(5000);
    }
    return false;
}

// A process that takes the ring and keeps it, as one stopped or descheduled inside it would.
pid_t hold_the_ring(pc::KeyRing& ring) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        pthread_mutex_lock(&ring.lock);
        (void)!write(ready[1], "h", 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    close(ready[1]);
    return pid;
}

TEST(KeyRing, AHolderKeepsTheRingUntilItDiesAndThenTheRingIsFree) {
    pc::KeyRing& ring = test_adapter().keyboard;
    pc::key_ring::flush(ring);
    pid_t holder = hold_the_ring(ring);
    ASSERT_GT(holder, 0);
    pid_t pusher = fork();
    if (pusher == 0) _exit(pc::key_ring::push(ring, 0x1E61) ? 0 : 1);
    // However long the holder keeps it, nobody else is let into the ring.
    EXPECT_FALSE(ended_within(pusher, 1500)) << "a key went into the ring while another "
                                                "process held it";
    // Killed while holding it: the next process takes it over.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    bool pushed = ended_within(pusher, 5000);
    if (!pushed) {
        kill(pusher, SIGKILL);
        waitpid(pusher, nullptr, 0);
    }
    ASSERT_TRUE(pushed) << "the ring stayed locked after its holder died";
    std::uint16_t key = 0;
    ASSERT_TRUE(pc::key_ring::pop(ring, key));
    EXPECT_EQ(key, 0x1E61);
    EXPECT_FALSE(pc::key_ring::waiting(ring));
}

// Writes keys from..count-1 (each its number, modulo 65536), waiting while the ring is full.
[[noreturn]] void write_keys(pc::KeyRing& ring, std::uint32_t from, std::uint32_t count) {
    for (std::uint32_t i = from; i < count;)
        if (pc::key_ring::push(ring, static_cast<std::uint16_t>(i)))
            ++i;
        else
            sched_yield();
    _exit(0);
}

TEST(KeyRing, AMillionKeysArriveOnceAndInOrderThoughTheWriterIsKilledOnce) {
    constexpr std::uint32_t count = 1000000;
    pc::KeyRing& ring = test_adapter().keyboard;
    pc::key_ring::flush(ring);
    std::mt19937 random(std::random_device{}());
    const auto kill_at = static_cast<std::uint32_t>(200000 + random() % 600000);
    pid_t writer = fork();
    if (writer == 0) write_keys(ring, 0, count);
    bool killed = false;
    std::uint32_t next = 0; // the number of the key to come
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (next < count) {
        ASSERT_LT(Clock::now(), deadline) << "stuck after " << next << " keys";
        std::uint32_t seen = pc::key_ring::sequence(ring);
        std::uint16_t key = 0;
        if (pc::key_ring::pop(ring, key)) {
            ASSERT_EQ(key, static_cast<std::uint16_t>(next)) << "key " << next;
            ++next;
        } else {
            pc::key_ring::wait(ring, seen, 100);
        }
        if (!killed && next >= kill_at) {
            killed = true;
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            // What it put in before it died comes out; then a new writer goes on from there.
            while (pc::key_ring::pop(ring, key)) {
                ASSERT_EQ(key, static_cast<std::uint16_t>(next)) << "key " << next;
                ++next;
            }
            writer = fork();
            if (writer == 0) write_keys(ring, next, count);
        }
    }
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(killed);
    EXPECT_FALSE(pc::key_ring::waiting(ring));
    // The ring still works.
    ASSERT_TRUE(pc::key_ring::push(ring, 0x2C7A));
    std::uint16_t key = 0;
    ASSERT_TRUE(pc::key_ring::pop(ring, key));
    EXPECT_EQ(key, 0x2C7A);
}

} // namespace
