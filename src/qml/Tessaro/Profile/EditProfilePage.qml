import QtQuick
import Tessaro.Theme
import Tessaro.Controls
import Tessaro.App

// Changes the display name and the country; the e-mail address is shown, not edited.
AccountScreen {
    id: root
    title: "Edit profile"
    initialFocus: nameField.input

    readonly property ProfileEditor editor: AppState.createProfileEditor(root)

    Item { width: 1; height: 16 }
    Column {
        width: parent.width
        spacing: 18

        BrandTextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            label: "Display name"
            placeholder: "How you want to be addressed"
            leadingIcon: "person"
            maximumLength: 120
            inputMethodHints: Qt.ImhNoPredictiveText
            errorText: root.editor.nameError
            text: root.editor.name
            onTextChanged: root.editor.name = text
            onSubmitted: root.editor.save()
        }
        BrandTextField {
            id: countryField
            objectName: "countryField"
            width: parent.width
            label: "Country"
            placeholder: "Two-letter code, e.g. US"
            leadingIcon: "public"
            maximumLength: 2
            inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhLatinOnly
            validator: RegularExpressionValidator { regularExpression: /[A-Za-z]{0,2}/ }
            errorText: root.editor.countryError
            text: root.editor.country
            onTextChanged: root.editor.country = text
            onSubmitted: root.editor.save()
        }
        StyledText {
            objectName: "emailNote"
            width: parent.width
            textStyle: AppTheme.styles.bodySmall
            wrapMode: Text.WordWrap
            text: root.editor.emailNote
        }
        PillButton {
            objectName: "saveButton"
            width: parent.width
            expand: true
            ring: false
            label: "Save changes"
            variant: PillVariant.Primary
            size: PillSize.Lg
            loading: root.editor.busy
            onClicked: root.editor.save()
        }
    }
}
