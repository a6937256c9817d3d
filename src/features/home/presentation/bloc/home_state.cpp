/*
 * Derives a new state from an old one and picks out a failure worth announcing; neither method
 * alters the state it is called on.
 */
#include "features/home/presentation/bloc/home_state.h"

HomeState HomeState::copyWith(const Changes& changes) const
{
    HomeState next = *this;
    if (changes.clearMessage) {
        next.message.reset();
        next.errorCode.reset();
    } else {
        if (changes.message)
            next.message = changes.message;
        if (changes.errorCode)
            next.errorCode = changes.errorCode;
    }
    if (changes.status)
        next.status = *changes.status;
    if (changes.vpnIsConnected)
        next.vpnIsConnected = *changes.vpnIsConnected;
    // An absent optional means "keep", so a status or stage once set cannot be emptied through
    // here.
    if (changes.vpnStatus)
        next.vpnStatus = changes.vpnStatus;
    if (changes.vpnStage)
        next.vpnStage = changes.vpnStage;
    return next;
}

std::optional<QString> HomeState::failureNotice(const HomeState& previous) const
{
    // A repeated text stays silent until a state without it, such as one made with clearMessage,
    // comes between.
    if (status != Status::Error || !message || message == previous.message || vpnStage == VpnStage::Connected)
        return std::nullopt;
    return message;
}
