/*
 * Rethrows the stored exception to recover its type; Failure needs its own branch because it
 * doesn't derive from std::exception.
 */
#include "core/error/error_text.h"

#include "core/error/failure.h"

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.describe();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
