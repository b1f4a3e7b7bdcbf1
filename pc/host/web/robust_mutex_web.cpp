// The C library of the browser build has no robust mutexes: its programs run one at a time on
// one thread, so no holder of the keyboard ring's lock can die while another waits for it.
// Asking for one is accepted and changes nothing.
#include <pthread.h>

extern "C" int pthread_mutexattr_setrobust(pthread_mutexattr_t*, int) {
    return 0;
}
