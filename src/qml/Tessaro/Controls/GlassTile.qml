import QtQuick
import Tessaro.Theme

GlassCard {
    radius: 16 * ScreenUtil.radiusScale
    lime: false
}
