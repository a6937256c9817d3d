// Linked into every program of the ThreadSanitizer build (TESSARO_SANITIZE=thread).
//
// A function that our code hands to another thread through Qt (QMetaObject::invokeMethod:
// the store's writer and its answers; a QThreadPool task: the devpanel's password hashing;
// the continuation of a QFuture; the work of Qt Concurrent's threads) travels through queues that an uninstrumented Qt
// guards with futexes and atomics ThreadSanitizer cannot see, and is freed by whichever thread drops it last. Every
// write made before the hand-over would then look unordered with the thread that runs or frees the function. Here each
// such function is wrapped so that the runtime sees the hand-over: handing it over releases it, and running or
// destroying it acquires it first. What such functions did on a QThread is seen as done once QThread::wait() has
// returned for it. Qt's own memory use stays unchecked (tsan.supp); ours on both sides is checked. Each definition
// below replaces Qt's for the calls our code (and Qt's other libraries) make, and passes on to Qt's own.
#include <QFutureInterfaceBase>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {
class VisibleHandOver final : public QtPrivate::QSlotObjectBase {
public:
    explicit VisibleHandOver(QtPrivate::QSlotObjectBase* inner) : QSlotObjectBase(&impl), _inner(inner)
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
        case Compare: *ret = self->_inner->compare(args); break;
        case Destroy:
            self->_inner->destroyIfLastRef();
            delete self;
            return;
        }
        __tsan_release(self);
    }
};

class VisibleRunnable final : public QRunnable {
public:
    explicit VisibleRunnable(QRunnable* inner) : _inner(inner) {}

    void run() override
    {
        __tsan_acquire(this);
        // Read first, as QThreadPool does: a task may delete itself while it runs.
        const bool owned = _inner->autoDelete();
        _inner->run();
        if (owned)
            delete _inner;
    }

private:
    QRunnable* _inner;
};

using Continuation = std::function<void(const QFutureInterfaceBase&)>;

// The continuation as the runtime should see it; it is released only once complete, so
// Qt's copy of it is all Qt's.
Continuation visible(Continuation func)
{
    auto inner = std::make_shared<Continuation>(std::move(func));
    Continuation handed = [inner](const QFutureInterfaceBase& parent) {
        __tsan_acquire(inner.get());
        (*inner)(parent);
    };
    __tsan_release(inner.get());
    return handed;
}

template <typename Real>
Real qtDefinition(const char* symbol)
{
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, symbol));
}
} // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    using Real = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const auto real = qtDefinition<Real>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    return real(object, slot ? new VisibleHandOver(slot) : slot, type, ret);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Real = bool (*)(QThread*, QDeadlineTimer);
    static const auto real = qtDefinition<Real>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

void QThreadPool::start(QRunnable* runnable, int priority)
{
    using Real = void (*)(QThreadPool*, QRunnable*, int);
    static const auto real = qtDefinition<Real>("_ZN11QThreadPool5startEP9QRunnablei");
    QRunnable* handed = runnable;
    if (runnable) {
        handed = new VisibleRunnable(runnable);
        __tsan_release(handed);
    }
    real(this, handed, priority);
}

void QFutureInterfaceBase::setContinuation(Continuation func)
{
    using Real = void (*)(QFutureInterfaceBase*, Continuation);
    static const auto real = qtDefinition<Real>("_ZN20QFutureInterfaceBase15setContinuationESt8functionIFvRKS_EE");
    real(this, visible(std::move(func)));
}

void QFutureInterfaceBase::setContinuation(Continuation func, QFutureInterfaceBasePrivate* continuationFutureData)
{
    using Real = void (*)(QFutureInterfaceBase*, Continuation, QFutureInterfaceBasePrivate*);
    static const auto real = qtDefinition<Real>(
        "_ZN20QFutureInterfaceBase15setContinuationESt8functionIFvRKS_EEP27QFutureInterfaceBasePrivate");
    real(this, visible(std::move(func)), continuationFutureData);
}

// Qt Concurrent's threads ask whether the future is cancelled before taking more work, so
// after their last use of the caller's data; the caller reads it again once
// waitForFinished() returns.
bool QFutureInterfaceBase::isCanceled() const
{
    using Real = bool (*)(const QFutureInterfaceBase*);
    static const auto real = qtDefinition<Real>("_ZNK20QFutureInterfaceBase10isCanceledEv");
    __tsan_release(d);
    return real(this);
}

void QFutureInterfaceBase::waitForFinished()
{
    using Real = void (*)(QFutureInterfaceBase*);
    static const auto real = qtDefinition<Real>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
    __tsan_acquire(d);
}
