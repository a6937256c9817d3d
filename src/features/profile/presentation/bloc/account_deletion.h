#pragma once

#include "config/routes/shown_page.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

class AccountActions;

// The account deletion screen's state: the typed confirmation, whether it is the word
// that allows deletion, and whether the deletion runs. Made by the screen through
// AppState.createAccountDeletion and dropped with it.
class AccountDeletion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AppState.createAccountDeletion")
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    static constexpr QLatin1String confirmationWord{"DELETE"};

    AccountDeletion(AccountActions& account, AppRouter& router, QObject* parent = nullptr);

    QString confirmation() const { return _confirmation; }
    // The confirmation, trimmed and in any case, is the word.
    bool confirmed() const { return _confirmation.trimmed().toUpper() == confirmationWord; }
    bool busy() const { return _busy; }
    void setConfirmation(const QString& text);

    // Deletes the account (the tunnel goes down first) once the word is typed, then ends on
    // the sign-in screen.
    Q_INVOKABLE QCoro::QmlTask deleteAccount();
    QCoro::Task<> deleteNow();

signals:
    void changed();

private:
    AccountActions& _account;
    ShownPage _page;
    QString _confirmation;
    bool _busy = false;
};
