import QtQuick
import Tessaro.Theme

StyledText {
    textStyle: AppTheme.styles.bodyMedium
    color: AppTheme.colors.textSecondary
    wrapMode: Text.WordWrap
}
