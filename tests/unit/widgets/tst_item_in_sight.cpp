// Whether an item can be seen: inside its window and every clipping ancestor, following
// moves of the item and of its ancestors (a scrolled list) without polling.
#include "widgets/brand/item_in_sight.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

class TestItemInSight : public QObject {
    Q_OBJECT
private slots:
    void place_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<bool>("inSight");
        QTest::newRow("inside") << QPointF(10, 10) << true << true;
        QTest::newRow("half inside the clip") << QPointF(90, 10) << true << true;
        QTest::newRow("below the clip") << QPointF(10, 150) << true << false;
        QTest::newRow("below, nothing clips") << QPointF(10, 150) << false << true;
        QTest::newRow("outside the window") << QPointF(10, 400) << false << false;
    }
    // A 20 x 20 item in a 100 x 100 viewport at (50, 50) of a 300 x 300 window.
    void place()
    {
        QFETCH(QPointF, at);
        QFETCH(bool, clip);
        QQuickWindow window;
        window.resize(300, 300);
        QQuickItem viewport(window.contentItem());
        viewport.setPosition(QPointF(50, 50));
        viewport.setSize(QSizeF(100, 100));
        viewport.setClip(clip);
        QQuickItem item(&viewport);
        item.setPosition(at);
        item.setSize(QSizeF(20, 20));
        QTEST(ItemInSight::isInSight(&item), "inSight");
    }

    // Scrolling the content under a clipping viewport, and resizing the window, are followed.
    void followsAncestorsAndWindow()
    {
        QQuickWindow window;
        window.resize(300, 300);
        QQuickItem viewport(window.contentItem());
        viewport.setSize(QSizeF(100, 100));
        viewport.setClip(true);
        QQuickItem content(&viewport);
        content.setSize(QSizeF(100, 400));
        QQuickItem item(&content);
        item.setPosition(QPointF(0, 250));
        item.setSize(QSizeF(20, 20));
        ItemInSight sight;
        QSignalSpy changes(&sight, &ItemInSight::inSightChanged);
        sight.setItem(&item);
        QVERIFY(!sight.inSight());
        content.setY(-200); // scrolled down to it
        QVERIFY(sight.inSight());
        viewport.setClip(false);
        content.setY(-600); // above the window now
        QVERIFY(!sight.inSight());
        content.setY(0);
        QVERIFY(sight.inSight());
        window.resize(300, 200); // the item at 250 falls below the window
        QVERIFY(!sight.inSight());
        QCOMPARE(changes.count(), 4);
    }

    // A new parent is watched instead of the old one.
    void followsReparenting()
    {
        QQuickWindow window;
        window.resize(300, 300);
        QQuickItem shown(window.contentItem());
        shown.setSize(QSizeF(100, 100));
        QQuickItem away(window.contentItem());
        away.setPosition(QPointF(0, 500));
        QQuickItem item(&away);
        item.setSize(QSizeF(20, 20));
        ItemInSight sight;
        sight.setItem(&item);
        QVERIFY(!sight.inSight());
        item.setParentItem(&shown);
        QVERIFY(sight.inSight());
        away.setY(0); // the old parent no longer matters
        shown.setY(500);
        QVERIFY(!sight.inSight());
    }
};

QTEST_MAIN(TestItemInSight)
#include "tst_item_in_sight.moc"
