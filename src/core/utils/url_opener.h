#pragma once

#include <QUrl>

// Hands an address to the system's default browser (or mail client). A seam: the product
// uses the desktop's handler; tests put in an opener that plays the browser themselves.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the address was handed over; the page loads on its own afterwards.
    virtual bool openUrl(const QUrl& url) = 0;

    // The application's own, held by AppServices.
    static UrlOpener& instance();
};

// The desktop's handler for addresses (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};
