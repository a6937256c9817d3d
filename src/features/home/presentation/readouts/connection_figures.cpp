/*
 * Turns the home state and the address lookup's outcome into ready-made texts and tone names. The
 * functions are static and store nothing, so a caller asks again whenever its state changes. Both
 * rate texts go through rateText, and the two address lines share one order of cases: failure
 * first, then what the record holds, then a fallback.
 */
#include "features/home/presentation/readouts/connection_figures.h"

#include "core/helpers/helpers.h"

#include <QStringList>

QString ConnectionFigures::timerText(const HomeState& state)
{
    return state.vpnStatus ? state.vpnStatus->duration() : VpnStatus::idle().duration();
}

QString ConnectionFigures::stageText(const HomeState& state)
{
    return stageLabel(state.vpnStage.value_or(VpnStage::Disconnected));
}

QString ConnectionFigures::stageTone(const HomeState& state)
{
    const VpnStage stage = state.vpnStage.value_or(VpnStage::Disconnected);
    if (stage == VpnStage::Connected)
        return QStringLiteral("accent");
    if (isBusy(stage))
        return QStringLiteral("warn");
    if (stage == VpnStage::Error || stage == VpnStage::Denied || stage == VpnStage::Blocked)
        return QStringLiteral("danger");
    return QStringLiteral("neutral");
}

QString ConnectionFigures::rateText(std::optional<qint64> bytesPerSecond)
{
    // Presence is tested, not the value: a rate of 0 is still formatted, and only an empty
    // optional gives the dash.
    return bytesPerSecond ? Helpers::bytes(*bytesPerSecond) + QStringLiteral("/s") : noFigure;
}

QString ConnectionFigures::downloadText(const HomeState& state)
{
    // No status and a status without a rate both arrive as an empty optional, so rateText has one
    // case to handle.
    return rateText(state.vpnStatus ? state.vpnStatus->rxRate() : std::nullopt);
}

QString ConnectionFigures::uploadText(const HomeState& state)
{
    return rateText(state.vpnStatus ? state.vpnStatus->txRate() : std::nullopt);
}

QString ConnectionFigures::addressText(const std::optional<NetworkInfoEntity>& info, bool failed)
{
    if (failed)
        return QStringLiteral("Unavailable");
    if (info && info->query && !info->query->isEmpty())
        return *info->query;
    return noFigure;
}

QString ConnectionFigures::addressDetail(const std::optional<NetworkInfoEntity>& info, bool failed)
{
    if (failed)
        return QStringLiteral("Tap to try again");
    QStringList place;
    if (info) {
        // Empty parts are left out so the join leaves no stray comma: city "Oslo" with an empty
        // country gives "Oslo".
        for (const auto& part : {info->city, info->country})
            if (part && !part->isEmpty())
                place << *part;
    }
    if (!place.isEmpty())
        return place.join(QStringLiteral(", "));
    // The provider's name stands in only when neither city nor country is known.
    if (info && info->isp && !info->isp->isEmpty())
        return *info->isp;
    return QStringLiteral("Looking up your address…");
}
