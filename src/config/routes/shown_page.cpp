/*
 * Identifies a page by its key, so moving between shell locations still counts as shown.
 */
#include "config/routes/shown_page.h"

#include "config/routes/app_router.h"

ShownPage::ShownPage(AppRouter& router)
    : _router(&router), _key(router.stack().isEmpty() ? QString() : router.stack().last().key)
{
}

bool ShownPage::isShown() const
{
    return !_key.isEmpty() && !_router->stack().isEmpty() && _router->stack().last().key == _key;
}
