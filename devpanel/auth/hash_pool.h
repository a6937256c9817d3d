#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <optional>

// Password hashing off the event loop: a few worker threads and a bounded number of jobs
// waiting for them, so a burst of sign-ins neither holds other requests nor queues
// without end. Results come back on the thread that owns the pool.
class HashPool {
public:
    HashPool(int threads, int waiting);
    ~HashPool();

    // Runs `work` on a worker and `done` with its result on the owner's thread; nullopt
    // when every worker is busy and the queue is full.
    template <typename Work, typename Done>
    auto tryRun(Work work, Done done) -> std::optional<QFuture<std::invoke_result_t<Done, std::invoke_result_t<Work>>>>
    {
        if (_inFlight.load() >= _capacity)
            return std::nullopt;
        ++_inFlight;
        return QtConcurrent::run(&_pool,
                                 [this, work = std::move(work)] {
                                     auto result = work();
                                     --_inFlight;
                                     return result;
                                 })
            .then(&_home, std::move(done));
    }

private:
    QThreadPool _pool;
    QObject _home;
    int _capacity;
    std::atomic<int> _inFlight = 0;
};
