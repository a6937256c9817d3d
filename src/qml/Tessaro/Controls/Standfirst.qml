import QtQuick
import Tessaro

StyledText {
    textStyle: AppTheme.styles.bodyMedium
    color: AppTheme.colors.textSecondary
    wrapMode: Text.WordWrap
}
