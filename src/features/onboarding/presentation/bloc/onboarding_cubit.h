#pragma once

#include "core/bloc/cubit.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

// Whether the user has seen the onboarding page; false until known. Asks at creation.
class OnboardingCubit : public Cubit<bool> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("OnboardingCubit is created by the application")
    Q_PROPERTY(bool state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool known READ isKnown NOTIFY knownChanged)

public:
    explicit OnboardingCubit(QObject* parent = nullptr);

    // Emits the stored flag, or false on failure; `known` turns true afterwards.
    QCoro::Task<> userAlreadyOnboarded();
    // Stores the flag; emits true, or false on failure.
    Q_INVOKABLE void userIsOnboarded();
    QCoro::Task<> markOnboarded();

    bool isKnown() const { return _known; }

signals:
    void knownChanged();

private:
    bool _known = false;
};
