/*
 * Builds a state holder the first time its type is looked up and hands out that same one
 * afterwards. A lookup tries the built holders first, then the provider list, whose create
 * function makes the holder a child of the scope. The current scope is one static pointer, which
 * has to be set before C++ or QML asks for it.
 */
#include "config/bloc/app_bloc_providers.h"

#include "core/theme/theme_cubit.h"

#include <QQmlEngine>

#include <stdexcept>

QList<BlocProvider> AppBlocProviders::providers()
{
    return {
        BlocProvider::of<ThemeCubit>(),
        // OnboardingCubit, HomeBloc, ServersBloc, NetworkInfoBloc and SpeedTestBloc join here.
    };
}

namespace {
BlocScope*& currentScope()
{
    static BlocScope* scope = nullptr;
    return scope;
}
} // namespace

BlocScope::BlocScope(QList<BlocProvider> providers, QObject* parent) : QObject(parent), _providers(std::move(providers))
{
}

BlocScope::~BlocScope()
{
    // Runs before QObject deletes its children, so the holders still exist here.
    for (auto& [type, holder] : _built)
        holder->close();
    // Another scope made current in the meantime stays current.
    if (currentScope() == this)
        currentScope() = nullptr;
}

BlocScope& BlocScope::current()
{
    if (!currentScope())
        throw std::logic_error("state holders looked up outside the application");
    return *currentScope();
}

void BlocScope::setCurrent(BlocScope* scope) { currentScope() = scope; }

BlocScope* BlocScope::create(QQmlEngine*, QJSEngine*)
{
    QQmlEngine::setObjectOwnership(&current(), QQmlEngine::CppOwnership);
    return &current();
}

StateHolder* BlocScope::lookup(std::type_index type)
{
    if (auto found = _built.find(type); found != _built.end())
        return found->second;
    for (const BlocProvider& provider : _providers) {
        if (provider.type == type) {
            StateHolder* holder = provider.create(this);
            _built.emplace(type, holder);
            return holder;
        }
    }
    throw std::logic_error(std::string("no state holder provided for ") + type.name());
}

ThemeCubit* BlocScope::themeCubit() { return &get<ThemeCubit>(); }
