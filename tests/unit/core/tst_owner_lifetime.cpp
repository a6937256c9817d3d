// Coroutines that belong to a QObject: they resume only while their owner lives, the work
// they awaited still finishes, and what starts them lets them end quietly.
#include "core/async/detached.h"
#include "core/async/guarded.h"
#include "core/bloc/bloc.h"
#include "core/bloc/settle_within.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_store.h"

#include <QCoroSignal>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Work that ends when the test says so, with a value, a failure, or another owner's end.
class Gate : public QObject {
    Q_OBJECT
public:
    enum class Ending { Value, Failure, OtherOwnerGone };
    Q_ENUM(Ending)

    QCoro::Task<int> wait()
    {
        const Ending ending = co_await qCoro(this, &Gate::opened);
        ++finished;
        if (ending == Ending::Failure)
            throw std::runtime_error("refused");
        if (ending == Ending::OtherOwnerGone)
            throw OwnerGone{};
        co_return 7;
    }

    int finished = 0;

signals:
    void opened(Gate::Ending ending);
};

enum class Seen { Nothing, Value, Failure, Abandoned, OwnerGone };

// A coroutine of `owner`'s that records how its waiting point ended and whether it went on.
QCoro::Task<> ownersWait(QObject* owner, Gate& gate, Seen* seen, bool* wentOn)
{
    try {
        const int value = co_await guarded(owner, gate.wait());
        *seen = value == 7 ? Seen::Value : Seen::Nothing;
        *wentOn = true;
    } catch (const AbandonedWork&) {
        *seen = Seen::Abandoned;
    } catch (const std::exception&) {
        *seen = Seen::Failure;
    } catch (const OwnerGone&) {
        *seen = Seen::OwnerGone;
    }
}

struct Choice {
    int saved = 0;
    bool operator==(const Choice&) const = default;
};
struct Save {
    QString value;
};
struct Hold {
    Gate* gate;
};

// A holder whose handlers wait for the store, and for a gate.
class ChoiceBloc : public Bloc<Choice, Save, Hold> {
public:
    explicit ChoiceBloc(bool* continued) : Bloc(Choice{}), _continued(continued)
    {
        on<Save>(&ChoiceBloc::_onSave);
        on<Hold>(&ChoiceBloc::_onHold);
    }

private:
    QCoro::Task<> _onSave(Save event)
    {
        co_await guarded(this, LocalStore::instance().put(QStringLiteral("choice"), event.value));
        *_continued = true;
        emitState(Choice{state().saved + 1});
    }
    QCoro::Task<> _onHold(Hold event)
    {
        co_await guarded(this, event.gate->wait());
        *_continued = true;
    }

    bool* _continued;
};

} // namespace

class TestOwnerLifetime : public QObject {
    Q_OBJECT
private slots:
    void waitingPointEndsByItsOwner_data()
    {
        QTest::addColumn<Gate::Ending>("ending");
        QTest::addColumn<bool>("ownerDeleted");
        QTest::addColumn<int>("seen");
        QTest::addColumn<bool>("wentOn");
        QTest::newRow("value, owner lives") << Gate::Ending::Value << false << int(Seen::Value) << true;
        QTest::newRow("failure, owner lives") << Gate::Ending::Failure << false << int(Seen::Failure) << false;
        // The awaited work's own object went: a failure to an owner that lives.
        QTest::newRow("worker gone, owner lives")
            << Gate::Ending::OtherOwnerGone << false << int(Seen::Abandoned) << false;
        QTest::newRow("value, owner deleted") << Gate::Ending::Value << true << int(Seen::OwnerGone) << false;
        QTest::newRow("failure, owner deleted") << Gate::Ending::Failure << true << int(Seen::OwnerGone) << false;
        QTest::newRow("worker gone, owner deleted")
            << Gate::Ending::OtherOwnerGone << true << int(Seen::OwnerGone) << false;
    }
    void waitingPointEndsByItsOwner()
    {
        QFETCH(Gate::Ending, ending);
        QFETCH(bool, ownerDeleted);
        Gate gate;
        auto owner = std::make_unique<QObject>();
        Seen outcome = Seen::Nothing;
        bool wentOn = false;
        ownersWait(owner.get(), gate, &outcome, &wentOn);
        if (ownerDeleted)
            owner.reset();
        Q_EMIT gate.opened(ending);
        QTRY_COMPARE(gate.finished, 1); // the work itself always runs to its end
        QTRY_VERIFY(outcome != Seen::Nothing);
        QTEST(int(outcome), "seen");
        QTEST(wentOn, "wentOn");
    }

    // The shape of the quit crash: a holder deleted while its handler waits for a store
    // write, and the store closed afterwards (which completes that write).
    void holderDeletedWhileItsHandlerAwaitsTheStore()
    {
        TempStore store;
        bool continued = false;
        auto bloc = std::make_unique<ChoiceBloc>(&continued);
        bloc->add(Save{QStringLiteral("fra")});
        QCOMPARE(bloc->pendingHandlers(), 1);
        bloc.reset();
        store.reopen();
        QVERIFY(!continued);
        // The write itself was kept.
        QCOMPARE(LocalStore::instance().get(QStringLiteral("choice")).toString(), QStringLiteral("fra"));
    }

    void settlingWaitsForRunningHandlersWithinALimit()
    {
        TempStore store;
        bool continued = false;
        ChoiceBloc bloc(&continued);
        bloc.add(Save{QStringLiteral("sgp")});
        bloc.add(Save{QStringLiteral("sgp-2")});
        QVERIFY(runTask(settleWithin({&bloc}, 10s)));
        QCOMPARE(bloc.state().saved, 2);

        // A handler that never ends is left behind at the limit.
        Gate gate;
        bloc.add(Hold{&gate});
        QVERIFY(!runTask(settleWithin({&bloc}, 1ms)));
        QCOMPARE(bloc.pendingHandlers(), 1);
        Q_EMIT gate.opened(Gate::Ending::Value);
        QTRY_COMPARE(bloc.pendingHandlers(), 0);
        QVERIFY(runTask(settleWithin({&bloc, nullptr}, 1ms)));
    }

    void detachedTaskEndsQuietlyWhenItsOwnerIsGone()
    {
        LogCapture log;
        Gate gate;
        auto owner = std::make_unique<QObject>();
        bool wentOn = false;
        startDetached(
            [](QObject* owner, Gate& gate, bool* wentOn) -> QCoro::Task<> {
                co_await guarded(owner, gate.wait());
                *wentOn = true;
            }(owner.get(), gate, &wentOn),
            lcApp(), "Test: waiting failed");
        owner.reset();
        Q_EMIT gate.opened(Gate::Ending::Value);
        QTRY_COMPARE(gate.finished, 1);
        QVERIFY(!wentOn);
        // At most a debug line that says so; no failure.
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("waiting failed")) || line.contains(QStringLiteral("Abandoned")),
                     qPrintable(line));
    }

    void callbackDoesNothingOnceItsOwnerIsGone()
    {
        auto owner = std::make_unique<QObject>();
        int calls = 0;
        std::function<void(int)> report = whileAlive(owner.get(), [&calls](int by) { calls += by; });
        report(2);
        owner.reset();
        report(3);
        QCOMPARE(calls, 2);
    }
};

QTEST_GUILESS_MAIN(TestOwnerLifetime)
#include "tst_owner_lifetime.moc"
