// The registry: eager objects are built at registration, lazy ones once at first lookup.
#include "core/app/service_locator.h"

#include <QTest>

namespace {
// The counter belongs to the type and so is shared by the tests of this program; init() sets it
// back.
struct Counted {
    static inline int built = 0;
    Counted() { ++built; }
    virtual ~Counted() = default;
};
struct Base {
    virtual ~Base() = default;
    virtual int answer() const = 0;
};
struct Impl : Base {
    int answer() const override { return 42; }
};
} // namespace

class TestServiceLocator : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init() before each test function, so the counts below do not depend on the order
    // of the tests.
    void init() { Counted::built = 0; }

    void lazyBuildsOnceOnFirstLookup()
    {
        ServiceLocator locator;
        locator.registerLazySingleton<Counted>([] { return std::make_shared<Counted>(); });
        // Registering stores the factory without running it. The count becomes 1 with the first
        // get() and stays there after the second.
        QCOMPARE(Counted::built, 0);
        Counted* first = &locator.get<Counted>();
        Counted* second = &locator.get<Counted>();
        QCOMPARE(Counted::built, 1);
        QCOMPARE(first, second);
    }

    void eagerIsTheRegisteredObject()
    {
        ServiceLocator locator;
        auto object = std::make_shared<Counted>();
        locator.registerSingleton<Counted>(object);
        QCOMPARE(&locator.get<Counted>(), object.get());
        // The one object is the one made by make_shared above; neither registering nor looking it
        // up builds another.
        QCOMPARE(Counted::built, 1);
    }

    void lookupIsByRegisteredInterface()
    {
        ServiceLocator locator;
        locator.registerLazySingleton<Base>([] { return std::make_shared<Impl>(); });
        QCOMPARE(locator.get<Base>().answer(), 42);
        // The key is the type named at registration, not the type the factory makes. Impl is
        // therefore unknown, and asking for it throws instead of returning null.
        QVERIFY(!locator.isRegistered<Impl>());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, locator.get<Impl>());
    }

    void resetForgetsEverything()
    {
        ServiceLocator locator;
        locator.registerLazySingleton<Counted>([] { return std::make_shared<Counted>(); });
        // The lookup comes first so that reset() has a built object to forget, not just a factory.
        locator.get<Counted>();
        locator.reset();
        QVERIFY(!locator.isRegistered<Counted>());
    }
};

QTEST_GUILESS_MAIN(TestServiceLocator)
#include "tst_service_locator.moc"
