import QtQuick
import Tessaro

GlassCard {
    radius: Tokens.radiusTile
    lime: false
}
