#pragma once

#include "core/utils/url_opener.h"

// Keeps the last address instead of opening a browser, so that whole-app tests can read
// where a link would have gone.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
    QUrl lastUrl() const { return _last; }

private:
    QUrl _last;
};
