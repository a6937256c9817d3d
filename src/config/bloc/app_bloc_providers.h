#pragma once

#include "core/bloc/state_holder.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

class QQmlEngine;
class QJSEngine;
#include "core/theme/theme_cubit.h"

// One entry of the application's state holders: its type and how to build it.
struct BlocProvider {
    std::type_index type;
    std::function<StateHolder*(QObject* parent)> create;

    template <typename T>
    static BlocProvider of()
    {
        return BlocProvider{typeid(T), [](QObject* parent) -> StateHolder* { return new T(parent); }};
    }
};

// The ordered list of the application's state holders. A new one joins by one line here.
class AppBlocProviders {
public:
    static QList<BlocProvider> providers();
};

// The state holders placed above the whole application: each is built the first time it
// is looked up and closed when the scope goes. Screens look them up by type (C++) or by
// property (QML singleton `Blocs`).
class BlocScope : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Blocs)
    QML_SINGLETON
    Q_PROPERTY(ThemeCubit* themeCubit READ themeCubit CONSTANT)
public:
    explicit BlocScope(QList<BlocProvider> providers, QObject* parent = nullptr);
    ~BlocScope() override;

    // The scope of the running application (set by the root component).
    static BlocScope& current();
    static void setCurrent(BlocScope* scope);
    static BlocScope* create(QQmlEngine*, QJSEngine*);

    template <typename T>
    T& get()
    {
        return *static_cast<T*>(lookup(typeid(T)));
    }
    bool isBuilt(std::type_index type) const { return _built.count(type) > 0; }

    ThemeCubit* themeCubit();

private:
    StateHolder* lookup(std::type_index type);

    QList<BlocProvider> _providers;
    std::unordered_map<std::type_index, StateHolder*> _built;
};
