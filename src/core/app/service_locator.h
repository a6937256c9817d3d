#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

// The registry of the data layer, keyed by type. An eager registration holds an object
// built at registration; a lazy one builds its object at the first lookup and returns
// that same object afterwards.
class ServiceLocator {
public:
    template <typename T>
    void registerSingleton(std::shared_ptr<T> object)
    {
        _entries[typeid(T)] = Entry{std::move(object), {}};
    }

    template <typename T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> factory)
    {
        _entries[typeid(T)] =
            Entry{nullptr, [factory = std::move(factory)] { return std::shared_ptr<void>(factory()); }};
    }

    template <typename T>
    bool isRegistered() const
    {
        return _entries.count(typeid(T)) > 0;
    }

    template <typename T>
    T& get()
    {
        const auto found = _entries.find(typeid(T));
        if (found == _entries.end())
            throw std::logic_error(std::string("service locator: not registered: ") + typeid(T).name());
        Entry& entry = found->second;
        if (!entry.object)
            entry.object = entry.factory();
        return *static_cast<T*>(entry.object.get());
    }

    // Drops every registration (tests).
    void reset() { _entries.clear(); }

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::function<std::shared_ptr<void>()> factory;
    };
    std::unordered_map<std::type_index, Entry> _entries;
};

// The process-wide registry. The composition root fills it (initServiceLocator()).
inline ServiceLocator sl;
