// Linked into every program of the ThreadSanitizer build (TESSARO_SANITIZE=thread).
//
// A function that our code hands to another thread with QMetaObject::invokeMethod (the
// store's writer and its answers, continuations of futures) travels through Qt's event
// queue and is freed by whichever thread drops it last, all synchronised by an
// uninstrumented Qt with futexes and atomics ThreadSanitizer cannot see. Every write made
// before the hand-over would then look unordered with the thread that runs or frees the
// function. Here each such function is wrapped so that the runtime sees the hand-over:
// handing it over releases it, and running or destroying it acquires it first. What such
// functions did on a QThread is seen as done once QThread::wait() has returned for it.
// Qt's own memory use stays unchecked (tsan.supp); ours on both sides is checked.
#include <QObject>
#include <QThread>
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {
class VisibleHandOver final : public QtPrivate::QSlotObjectBase {
public:
    explicit VisibleHandOver(QtPrivate::QSlotObjectBase* inner)
        : QSlotObjectBase(&impl)
        , _inner(inner)
    {
        __tsan_release(this);
    }

private:
    QtPrivate::QSlotObjectBase* _inner;

    static void impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret)
    {
        auto* self = static_cast<VisibleHandOver*>(base);
        __tsan_acquire(self);
        switch (which) {
        case Call:
            self->_inner->call(receiver, args);
            __tsan_release(QThread::currentThread());
            break;
        case Compare:
            *ret = self->_inner->compare(args);
            break;
        case Destroy:
            self->_inner->destroyIfLastRef();
            delete self;
            return;
        }
        __tsan_release(self);
    }
};
} // namespace

// Our code reaches Qt's definition through this one; Qt's own calls do not pass here.
bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret)
{
    using Real = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const auto real = reinterpret_cast<Real>(
        dlsym(RTLD_NEXT, "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv"));
    return real(object, slot ? new VisibleHandOver(slot) : slot, type, ret);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Real = bool (*)(QThread*, QDeadlineTimer);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZN7QThread4waitE14QDeadlineTimer"));
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}
