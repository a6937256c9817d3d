// The owner of the application's services: one object per service, built on first use
// over what it depends on, views through instance(), replacement in tests, drop order.
#include "core/app/app_services.h"
#include "core/helpers/toast_notifications.h"
#include "core/services/auth/session_store.h"
#include "core/services/desktop/desktop_bridge.h"
#include "core/services/device/device_info_service.h"
#include "core/services/device/device_service.h"
#include "core/utils/url_opener.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// Makes ownership visible from outside: the counter goes up when an opener is built and down when
// it is destroyed, so a test can tell whether the owner has dropped one. The counter is held by
// reference and must outlive each opener.
class CountingOpener final : public UrlOpener {
public:
    explicit CountingOpener(int& alive) : _alive(alive) { ++_alive; }
    ~CountingOpener() override { --_alive; }
    bool openUrl(const QUrl&) override { return true; }

private:
    int& _alive;
};
} // namespace

class TestAppServices : public QObject {
    Q_OBJECT
private slots:
    // Addresses are compared, not values: get() twice and instance() must all lead to the same
    // object.
    void eachServiceIsBuiltOnceAndSeenThroughInstance()
    {
        AppServices services;
        SessionStore& store = services.get<SessionStore>();
        QCOMPARE(&services.get<SessionStore>(), &store);
        QCOMPARE(&SessionStore::instance(), &store);
        QCOMPARE(&ToastNotifications::instance(), &services.get<ToastNotifications>());
    }

    // instance() follows the newest living owner. The inner scope ends before the last check,
    // which expects the very same outer object back, not a rebuilt one.
    void aNewerOwnerStandsInWhileItLives()
    {
        AppServices outer;
        SessionStore* outerStore = &SessionStore::instance();
        {
            AppServices inner;
            QCOMPARE(&SessionStore::instance(), &inner.get<SessionStore>());
            QVERIFY(&SessionStore::instance() != outerStore);
        }
        QCOMPARE(&SessionStore::instance(), outerStore);
    }

    void replaceTakesTheTestsObjectAndNoneRestoresTheUsualOne()
    {
        // Declared before the owner so that it is destroyed after it. If a check fails early, the
        // owner still holds an opener whose destructor writes to this counter.
        int alive = 0;
        AppServices services;
        auto own = std::make_unique<CountingOpener>(alive);
        // The plain pointer is taken before the move, since `own` is empty afterwards.
        UrlOpener* replacement = own.get();
        services.replace<UrlOpener>(std::move(own));
        QCOMPARE(&UrlOpener::instance(), replacement);
        // The new opener is built before the old one is dropped, so the count passes through 2 and
        // must be back at 1 after the call.
        services.replace<UrlOpener>(std::make_unique<CountingOpener>(alive));
        QCOMPARE(alive, 1); // the first replacement was dropped
        services.replace<UrlOpener>(nullptr);
        QCOMPARE(alive, 0);
        QVERIFY(dynamic_cast<DesktopUrlOpener*>(&UrlOpener::instance()));
    }

    void dependentsAreDroppedBeforeWhatTheyWereHanded()
    {
        // Lives outside the inner scope because the handlers append to it while the owner is being
        // destroyed.
        QStringList dropped;
        {
            AppServices services;
            DeviceService& devices = services.get<DeviceService>();
            connect(&devices, &QObject::destroyed, this, [&] { dropped << QStringLiteral("devices"); });
            connect(&services.get<SessionStore>(), &QObject::destroyed, this,
                    [&] { dropped << QStringLiteral("session"); });
            connect(&services.get<DeviceInfoService>(), &QObject::destroyed, this,
                    [&] { dropped << QStringLiteral("identity"); });
        }
        QCOMPARE(dropped.size(), 3);
        // DeviceService was asked for first and must still go first, as it may use the other two
        // until its end. The order between session and identity is left open.
        QCOMPARE(dropped.first(), QStringLiteral("devices"));
    }

    void withoutADesktopTheWindowOperationsAreRefusedWithALogLine()
    {
        AppServices services;
        QVERIFY(!services.hasDesktop());
        // One warning is required, from minimize(). The startDragging() call after it has to
        // return without a desktop; its log line is not checked.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Desktop: minimise asked without a window service"));
        DesktopBridge::instance().minimize();
        DesktopBridge::instance().startDragging();
    }
};

QTEST_GUILESS_MAIN(TestAppServices)
#include "tst_app_services.moc"
