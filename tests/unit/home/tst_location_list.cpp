// The locations panel's rows over a real servers state holder and a local API: search,
// sections, selection, and the listener that asks for the default server.
#include "features/home/presentation/models/default_server_listener.h"
#include "features/home/presentation/models/location_list_model.h"
#include "features/servers/presentation/bloc/servers_bloc.h"
#include "features/servers/presentation/models/load_tone.h"
#include "support/api_test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {
// The country code is cut from the first two letters of the id, so "fr-par" gives "fr", and the
// flag path expected in tileTexts depends on that. An id shorter than two letters is its own code.
QJsonObject serverJson(const QString& id, const QString& name, const QString& country, const QString& city, int load)
{
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"country", QJsonObject{{"code", id.left(2)}, {"name", country}}},
                       {"city", city},
                       {"loadPercent", load}};
}

// Frankfurt and Berlin in Germany, Paris in France, Tokyo in Japan.
QJsonArray catalogue()
{
    // The loads are all different and do not follow the catalogue order: sorted they are 10, 20,
    // 40, 70, so the top three are jp-tyo, fr-par and de-ber, and de-fra is left out. Tokyo has
    // neither name nor city, to exercise the fallback texts.
    return {serverJson("de-fra", "Frankfurt 1", "Germany", "Frankfurt", 70),
            serverJson("fr-par", "Paris", "France", "Paris", 20),
            serverJson("de-ber", "Berlin 2", "Germany", "Berlin", 40), serverJson("jp-tyo", "", "Japan", "", 10)};
}

void settle(ServersBloc& bloc)
{
    // Runs the event loop until the holder is idle, so the state can be read directly afterwards.
    QCoro::waitFor(bloc.settled());
}

// The rows as text: headers in brackets, a gap as "-", tiles by server id with "*" when
// selected.
QStringList rows(const LocationListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex index = model.index(i);
        switch (model.data(index, LocationListModel::KindRole).value<int>()) {
        case int(LocationListModel::Kind::Header):
            out << u'[' + model.data(index, LocationListModel::TitleRole).toString() + u']';
            break;
        case int(LocationListModel::Kind::Gap): out << QStringLiteral("-"); break;
        default:
            out << model.data(index, LocationListModel::ServerIdRole).toString()
                    + (model.data(index, LocationListModel::SelectedRole).toBool() ? QStringLiteral("*") : QString());
        }
    }
    return out;
}

// The environment is declared first so that the server outlives the holder that sends requests to
// it.
struct World {
    ApiTestEnv env;
    std::unique_ptr<ServersBloc> bloc;

    explicit World(const QJsonArray& servers = catalogue())
    {
        // The answers are registered before the holder is built, so that a request made as early
        // as its construction already finds them.
        env.server.on("GET", "/api/v1/servers", TestHttpServer::Answer::json(200, servers));
        env.server.on("GET", "/api/v1/servers/recommended", TestHttpServer::Answer::json(200, QJsonObject{}));
        bloc = std::make_unique<ServersBloc>();
        settle(*bloc);
    }
    void load()
    {
        bloc->add(GetVpnServers{});
        settle(*bloc);
    }
};
} // namespace

class TestLocationList : public QObject {
    Q_OBJECT
private slots:
    void sectionsAndSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"de-fra", "fr-par", "de-ber", "jp-tyo"};
        QTest::newRow("no query: top three by load, then all")
            << "" << (QStringList{"[Top locations]", "jp-tyo", "fr-par", "de-ber", "-", "[All locations]"} + all);
        QTest::newRow("spaces count as empty")
            << "   " << (QStringList{"[Top locations]", "jp-tyo", "fr-par", "de-ber", "-", "[All locations]"} + all);
        // "RMA" is found inside "Germany", which both German servers share. De-fra stays ahead of
        // de-ber although its load is 70 against 40: search results are not sorted by load.
        QTest::newRow("middle of a country name, catalogue order") << "RMA" << QStringList{"de-fra", "de-ber"};
        QTest::newRow("trimmed and lower-cased") << "  PARIS " << QStringList{"fr-par"};
        QTest::newRow("location of a nameless server") << "japan" << QStringList{"jp-tyo"};
        QTest::newRow("city inside the location") << "furt" << QStringList{"de-fra"};
        QTest::newRow("nothing matches") << "atlantis" << QStringList{};
    }
    void sectionsAndSearch()
    {
        QFETCH(QString, query);
        World w;
        w.load();
        LocationListModel model(*w.bloc);
        model.setQuery(query);
        QTEST(rows(model), "expected");
        // Holds for the empty query too, because the section headers alone keep the list from
        // being empty there.
        QCOMPARE(model.nothingFound(), rows(model).isEmpty());
    }

    void twoServersAreListedTwice()
    {
        // With fewer than three servers the top section takes them all. Loads 5 and 1 put b before
        // a there, while the full list keeps the order of the answer, a before b.
        World w({serverJson("a", "A", "Austria", "", 5), serverJson("b", "B", "Belgium", "", 1)});
        w.load();
        LocationListModel model(*w.bloc);
        QCOMPARE(rows(model), (QStringList{"[Top locations]", "b", "a", "-", "[All locations]", "a", "b"}));
        // Clearing a query that found nothing brings the sections back.
        model.setQuery("zzz");
        QVERIFY(model.nothingFound());
        model.setQuery("");
        QVERIFY(!model.nothingFound());
        QCOMPARE(rows(model).first(), QStringLiteral("[Top locations]"));
    }

    void tileTexts()
    {
        World w;
        w.load();
        LocationListModel model(*w.bloc);
        // A search lists tiles without headers, so row 1 is the second match: Frankfurt comes
        // first through "Germany", then Paris through "France".
        model.setQuery("e");
        // Frankfurt 1 ("Frankfurt, Germany" differs), Paris ("Paris, France"), Berlin 2,
        // then the nameless server titled by its country, whose location is the same text.
        const QModelIndex paris = model.index(1);
        QCOMPARE(model.data(paris, LocationListModel::TitleRole).toString(), QStringLiteral("Paris"));
        QCOMPARE(model.data(paris, LocationListModel::SubtitleRole).toString(), QStringLiteral("Paris, France"));
        QCOMPARE(model.data(paris, LocationListModel::FlagAssetRole).toString(), QStringLiteral("assets/flags/fr.png"));
        // The only match is the server without name and city. Its title falls back to the country,
        // and the subtitle is left empty because it would repeat the title.
        model.setQuery("japan");
        QCOMPARE(model.data(model.index(0), LocationListModel::TitleRole).toString(), QStringLiteral("Japan"));
        QCOMPARE(model.data(model.index(0), LocationListModel::SubtitleRole).toString(), QString());
    }

    void selectionChangesRowsInPlace()
    {
        World w;
        w.load();
        LocationListModel model(*w.bloc);
        // The spies are attached after the model is built, so they see only what the selection
        // causes.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Index 1 is Paris: the state keeps the servers in catalogue order, not by load.
        w.bloc->add(SelectServer{w.bloc->state().vpnServers()->at(1)});
        settle(*w.bloc);
        // Paris is both a top location and in the full list.
        QCOMPARE(rows(model),
                 (QStringList{"[Top locations]", "jp-tyo", "fr-par*", "de-ber", "-", "[All locations]", "de-fra",
                              "fr-par*", "de-ber", "jp-tyo"}));
        // A reset makes attached views rebuild everything. Here only the two Paris rows, 2 and 7,
        // may report a change, one signal for each.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 2);
    }

    void loadTones_data()
    {
        QTest::addColumn<int>("load");
        QTest::addColumn<QString>("tone");
        // The rows sit on both sides of each border: up to 59 is accent, 60 to 84 is warn, and
        // from 85 on it is danger.
        QTest::newRow("0") << 0 << "accent";
        QTest::newRow("59") << 59 << "accent";
        QTest::newRow("60") << 60 << "warn";
        QTest::newRow("84") << 84 << "warn";
        QTest::newRow("85") << 85 << "danger";
        QTest::newRow("100") << 100 << "danger";
    }
    void loadTones()
    {
        QFETCH(int, load);
        QTEST(loadTone(load), "tone");
    }

    void defaultServerAfterLoadOnlyWithoutSelection_data()
    {
        QTest::addColumn<bool>("selectedBefore");
        QTest::addColumn<QString>("selectedId");
        QTest::newRow("nothing selected: least loaded") << false << "jp-tyo";
        QTest::newRow("selection kept") << true << "fr-par";
    }
    void defaultServerAfterLoadOnlyWithoutSelection()
    {
        QFETCH(bool, selectedBefore);
        World w;
        // This first load and selection happen before the listener exists, so the selection is
        // already in the state when the listener sees its first load.
        if (selectedBefore) {
            w.load();
            w.bloc->add(SelectServer{w.bloc->state().vpnServers()->at(1)});
            settle(*w.bloc);
        }
        // Created before the load below, since it is the load finishing that makes it ask for a
        // default server.
        DefaultServerListener listener(*w.bloc);
        w.load();
        settle(*w.bloc); // the default-server rule runs after the load has settled
        QVERIFY(w.bloc->state().selectedServer());
        // Without a selection the lowest load, 10, wins, which is jp-tyo. A kept fr-par has load
        // 20, so the result shows that the choice was not replaced by the least loaded server.
        QTEST(w.bloc->state().selectedServer()->id(), "selectedId");
    }

    // The counterpart of the test above: loading alone selects nothing, so a default choice comes
    // from the listener and not from the holder.
    void noDefaultServerWithoutAListener()
    {
        World w;
        w.load();
        QVERIFY(!w.bloc->state().selectedServer());
    }
};

QTEST_GUILESS_MAIN(TestLocationList)
#include "tst_location_list.moc"
