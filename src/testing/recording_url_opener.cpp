#include "testing/recording_url_opener.h"

#include "testing/bridge_log.h"

bool RecordingUrlOpener::openUrl(const QUrl& url)
{
    // The address may carry one-time values; only its scheme reaches the log.
    qCInfo(lcBridge).noquote() << "Bridge: an address was handed to the opener, scheme" << url.scheme();
    _last = url;
    return true;
}
