// Cubit and Bloc in use through a small counter holder.
#include "core/bloc/bloc.h"
#include "core/error/result.h"
#include "core/utils/null_or_empty_check.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A plain value with memberwise equality, which lets the tests compare a whole state at once.
struct CounterState {
    int count = 0;
    QString label;
    bool operator==(const CounterState&) const = default;
    // An argument left out keeps the current field, while a given one replaces it, even with 0 or
    // an empty text. On {2, "fast"}, copyWith({}, "slow") gives {2, "slow"}.
    CounterState copyWith(std::optional<int> c = {}, std::optional<QString> l = {}) const
    {
        return {c.value_or(count), l.value_or(label)};
    }
};

struct Increment {
    int by = 1;
};
struct SlowLabel {
    QString text;
    int delayMs = 0;
};
struct Fail {};

class CounterCubit : public Cubit<CounterState> {
public:
    CounterCubit() : Cubit(CounterState{}) {}
    void set(int value) { emitState(state().copyWith(value)); }
};

class CounterBloc : public Bloc<CounterState, Increment, SlowLabel, Fail> {
public:
    CounterBloc() : Bloc(CounterState{})
    {
        on<Increment>(&CounterBloc::_onIncrement);
        on<SlowLabel>(&CounterBloc::_onSlowLabel);
        on<Fail>(&CounterBloc::_onFail);
    }

private:
    QCoro::Task<> _onIncrement(Increment e)
    {
        emitState(state().copyWith(state().count + e.by));
        co_return;
    }
    // The event is taken by value, so its text lives in the coroutine and is still there after the
    // wait.
    QCoro::Task<> _onSlowLabel(SlowLabel e)
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(e.delayMs);
        co_await timer;
        // Reads the state as it is now, so increments made meanwhile are kept.
        emitState(state().copyWith({}, e.text));
    }
    QCoro::Task<> _onFail(Fail)
    {
        throw std::runtime_error("boom");
        // Never reached, but it makes the function a coroutine: the exception then ends up in the
        // returned task instead of leaving the call itself.
        co_return;
    }
};

// Polls while running the event loop, which the handlers' timers need in order to fire; gives up
// after 5 seconds.
template <typename T>
void waitFor(const T& predicate)
{
    QTRY_VERIFY_WITH_TIMEOUT(predicate(), 5000);
}

} // namespace

class TestStateHolders : public QObject {
    Q_OBJECT
private slots:
    void cubitNeverEmitsEqualState()
    {
        CounterCubit cubit;
        QSignalSpy spy(&cubit, &StateHolder::stateChanged);
        // Equal to the starting state of 0 and an empty label, so no signal is expected.
        cubit.set(0);
        QCOMPARE(spy.count(), 0);
        cubit.set(3);
        cubit.set(3);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cubit.state().count, 3);
        cubit.close();
        // After close() a new value is dropped: the count stays 3.
        cubit.set(4);
        QCOMPARE(cubit.state().count, 3);
    }

    void blocHandlersRunConcurrentlyOnCurrentState()
    {
        CounterBloc bloc;
        QSignalSpy spy(&bloc, &StateHolder::stateChanged);
        // Both delays run side by side, so the label set after 5 ms is overwritten by the one set
        // after 30 ms, though that one was added first.
        bloc.add(SlowLabel{"slow", 30});
        bloc.add(SlowLabel{"fast", 5});
        bloc.add(Increment{2});
        // The increment does not wait for the label handlers.
        QCOMPARE(bloc.state().count, 2);
        QCOMPARE(bloc.pendingHandlers(), 2);
        waitFor([&] { return bloc.pendingHandlers() == 0; });
        QCOMPARE(bloc.state(), (CounterState{2, "slow"}));
        // One change each for the increment, "fast" and "slow".
        QCOMPARE(spy.count(), 3);
    }

    void blocSurvivesThrowingHandler()
    {
        CounterBloc bloc;
        bloc.add(Fail{});
        bloc.add(Increment{});
        QCOMPARE(bloc.state().count, 1);
        // The handler that threw must be counted as finished too, or waiting for the holder to
        // settle would never end.
        QCOMPARE(bloc.pendingHandlers(), 0);
    }

    void resultAndFailureValues()
    {
        Result<int> ok = 5;
        Result<int> bad = ApiFailure(403, "Forbidden", "EMAIL_NOT_VERIFIED");
        QVERIFY(ok.isOk());
        QCOMPARE(bad.failure(), Failure(ApiFailure(403, "Forbidden", "EMAIL_NOT_VERIFIED")));
        // The same text in two kinds of failure is not equal: the kind counts as well as the
        // content.
        QVERIFY(Failure(NetworkFailure("x")) != Failure(UnknownFailure("x")));
        QVERIFY(Failure(ApiFailure(403, "m", "", {{"email", {"bad"}}})) != Failure(ApiFailure(403, "m")));
        // fold calls only the function that fits, here the failure one, so the result is the
        // status code 403.
        QCOMPARE(bad.fold([](const Failure& f) { return f.statusCode(); }, [](int v) { return v; }), 403);
    }

    void nullOrEmpty()
    {
        std::optional<QString> none;
        // A list that is present but has no items counts as empty, just like a missing value.
        std::optional<QStringList> empty = QStringList{};
        std::optional<QStringList> one = QStringList{"a"};
        QVERIFY(NullOrEmptyCheck::isNullOrEmpty(none));
        QVERIFY(NullOrEmptyCheck::isNullOrEmpty(empty));
        QVERIFY(NullOrEmptyCheck::isNotNullAndNotEmpty(one));
    }
};

QTEST_GUILESS_MAIN(TestStateHolders)
#include "tst_state_holders.moc"
