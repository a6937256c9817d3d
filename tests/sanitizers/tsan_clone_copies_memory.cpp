// Linked into every program of the ThreadSanitizer build (TESSARO_SANITIZE=thread).
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): the child runs on the
// parent's memory until it execs. clang 14's ThreadSanitizer intercepts clone() as a fork and
// runs its after-fork bookkeeping in the child, which, sharing that memory, takes over the
// parent's own thread state; back in the parent the runtime aborts with
// "CHECK failed: tsan_rtl.cpp:234 ((!thr->slot)) != (0)". The runtime turns vfork() into a
// fork for the same reason; this does the same for such a clone(): the child works on a copy
// of the memory, and the parent still waits until the child has exec'd or exited.
// Other clones (threads, and forks without CLONE_VM) are passed on unchanged.
#include <linux/sched.h>
#include <sys/types.h>

// The runtime's interceptor, which the clone() defined here replaces as the program's own
// (the runtime declares its clone() weak so that a program may do that).
extern "C" int __interceptor_clone(int (*function)(void*), void* stack, int flags, void* argument, int* parentTid,
                                   void* tls, pid_t* childTid);

// glibc declares clone() variadic; on x86-64 its callers pass the optional arguments in the
// same registers as fixed ones, as the runtime's own interceptor relies on too.
extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, int* parentTid, void* tls,
                     pid_t* childTid)
{
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return __interceptor_clone(function, stack, flags, argument, parentTid, tls, childTid);
}
