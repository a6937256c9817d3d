#include "config/app_shutdown.h"

#include "config/bloc/app_state.h"
#include "core/error/error_text.h"
#include "core/storage/local_store.h"
#include "core/utils/logging.h"

QCoro::Task<> shutDown(std::unique_ptr<TessaroApp> root, std::chrono::milliseconds settleLimit)
{
    try {
        if (root && !co_await root->state().closeAndSettle(settleLimit))
            qCWarning(lcApp) << "App: state holders still busy at quit; they are left unfinished";
    } catch (...) {
        qCWarning(lcApp).noquote() << "App: closing the state holders failed," << errorText(std::current_exception());
    }
    // A handler left unfinished resumes on a holder that is gone only through guarded(),
    // which ends it there.
    LocalStore::close();
    root.reset();
}
