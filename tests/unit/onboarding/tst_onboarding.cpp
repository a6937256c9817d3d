/*
 * Checks that a new OnboardingCubit takes its state from the "onboard" key of LocalStore and that
 * userIsOnboarded writes that key. The tests wait for isKnown before they look at state, as the
 * stored value may arrive after the constructor returns.
 */
#include "core/storage/local_store.h"
#include "features/onboarding/presentation/bloc/onboarding_cubit.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestOnboarding : public QObject {
    Q_OBJECT
private slots:
    void flagAtCreation_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("not a bool counts as false") << QJsonValue("yes") << false;
    }
    void flagAtCreation()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, onboarded);
        ApiTestEnv env;
        if (!stored.isUndefined())
            QCoro::waitFor(LocalStore::instance().put(QStringLiteral("onboard"), stored));
        // Only the "yes" row gets here, as a stored value of the wrong type. The expectation has
        // to be set before the cubit is built, and QtTest fails the row if no such warning comes.
        if (!stored.isUndefined() && !stored.isBool())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Onboard Local Datasource"));
        OnboardingCubit cubit;
        QTRY_VERIFY(cubit.isKnown());
        QCOMPARE(cubit.state(), onboarded);
    }

    void completingOnboardingIsRemembered()
    {
        ApiTestEnv env;
        {
            // This cubit ends with the block, so the later one can learn the flag only from the
            // store.
            OnboardingCubit cubit;
            QTRY_VERIFY(cubit.isKnown());
            QVERIFY(!cubit.state());
            cubit.userIsOnboarded();
            QTRY_VERIFY(cubit.state());
        }
        QTRY_VERIFY(LocalStore::instance().get(QStringLiteral("onboard")).toBool());
        env.store.reopen(); // the write was persisted
        OnboardingCubit next;
        QTRY_VERIFY(next.isKnown());
        QVERIFY(next.state());
    }
};

QTEST_GUILESS_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
