/*
 * Reads and writes one boolean in the local store to remember that onboarding was viewed. Both
 * operations turn thrown errors into a logged LocalDatabaseFailure, so callers check the result
 * instead of catching.
 */
#include "features/onboarding/data/datasources/onboarding_local_datasource_impl.h"

#include "core/async/detached.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"

#include <exception>

namespace {
// Shared by the read and the write; under another key a flag stored earlier would read as not
// onboarded.
const QString kOnboardKey = QStringLiteral("onboard");

LocalDatabaseFailure failure(const QString& what)
{
    qCWarning(lcApp).noquote() << "Onboard Local Datasource" << what;
    return LocalDatabaseFailure(what);
}
} // namespace

QCoro::Task<Result<bool>> OnboardingLocalDatasourceImpl::alreadyOnboarded()
{
    try {
        const QJsonValue stored = LocalStore::instance().get(kOnboardKey);
        qCDebug(lcApp) << "Onboarded User";
        // No stored flag is the normal first run, so it answers false and not a failure.
        if (stored.isUndefined() || stored.isNull())
            co_return false;
        // Checked because toBool gives false for other types, which would pass a damaged entry off
        // as a first run.
        if (!stored.isBool())
            co_return failure(QStringLiteral("the stored onboarding flag is not a bool"));
        co_return stored.toBool();
    } catch (const Failure& error) {
        co_return failure(error.message());
    } catch (const std::exception& error) {
        co_return failure(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<Result<bool>> OnboardingLocalDatasourceImpl::userIsOnboarded()
{
    try {
        // The write is not awaited: the true below says that it was started, not that it has
        // finished.
        startDetached(LocalStore::instance().put(kOnboardKey, true), lcApp(), "Onboard Local Datasource");
        qCDebug(lcApp) << "User viewed onboard.";
        co_return true;
    } catch (const Failure& error) {
        co_return failure(error.message());
    } catch (const std::exception& error) {
        co_return failure(QString::fromUtf8(error.what()));
    }
}
