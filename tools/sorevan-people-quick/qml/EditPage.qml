pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// A new contact, or a person's card changed field by field.
Pane {
    id: page

    // The person to edit; empty for a new contact.
    property string personUri
    readonly property alias editor: editor

    signal back
    // Saved: the text says what, for the undo bar.
    signal done(string text)

    function focusFirstControl() {
        nameField.forceActiveFocus(Qt.TabFocusReason);
    }

    // Ready for another contact: @p uri the person, or empty for a new one.
    function start(uri) {
        editor.personUri = uri;
        editor.contactUri = uri.length > 0 ? editor.contactUri : "";
        editor.reload();
        page.personUri = uri;
        photoFile.text = "";
        page.showValues();
    }

    // The editor's values in the fields, over what was typed before.
    function showValues() {
        nameField.text = editor.name;
        birthdayField.text = editor.birthday;
        organizationField.text = editor.organization;
        titleField.text = editor.title;
        noteField.text = editor.note;
    }

    function usePhoto() {
        editor.setPhoto(photoFile.text.startsWith("/") ? "file://" + photoFile.text : photoFile.text);
    }

    function saveAndClose() {
        // What is being typed counts too.
        editor.name = nameField.text;
        if (editor.save()) {
            page.done(editor.isNew ? qsTr("Added %1").arg(nameField.text) : qsTr("Saved %1").arg(nameField.text));
        } else if (editor.inConflict) {
            conflict.focusFirstControl();
        }
    }

    objectName: "editPage"
    focusPolicy: Qt.ClickFocus
    Keys.onEscapePressed: page.back()

    ContactEditor {
        id: editor
    }

    // Over the form while a save waits for the choice between two versions.
    ConflictPage {
        id: conflict

        anchors.fill: parent
        visible: page.editor.inConflict
        editor: page.editor
        onKeptMine: page.done(qsTr("Saved %1").arg(page.editor.name))
        onKeptTheirs: {
            page.showValues();
            page.focusFirstControl();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        // Hidden, so that keys reach only the choice.
        visible: !page.editor.inConflict
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Button {
                objectName: "cancelButton"
                flat: true
                text: qsTr("Cancel")
                onClicked: page.back()
            }

            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: page.personUri.length > 0 ? qsTr("Edit contact") : qsTr("New contact")
                font.pixelSize: 20
                elide: Text.ElideRight
            }

            Button {
                objectName: "saveButton"
                text: qsTr("Save")
                highlighted: true
                onClicked: page.saveAndClose()
            }
        }

        Label {
            objectName: "editError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: editor.lastError
            color: "#c62828"
            wrapMode: Text.WordWrap
        }

        ScrollView {
            id: scroll

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            Column {
                width: scroll.availableWidth
                spacing: 6

                Label {
                    text: qsTr("Name")
                }

                TextField {
                    id: nameField

                    objectName: "nameField"
                    width: parent.width
                    text: editor.name
                    placeholderText: qsTr("Name")
                    onTextEdited: editor.name = text
                    Keys.onReturnPressed: page.saveAndClose()
                }

                Repeater {
                    model: editor

                    delegate: Column {
                        id: value

                        required property int index
                        required property string field
                        required property string label
                        required property string value
                        required property var parts

                        objectName: "valueEntry"
                        width: parent.width
                        spacing: 4

                        Label {
                            text: value.label
                        }

                        RowLayout {
                            width: parent.width

                            TextField {
                                objectName: "valueField"
                                Layout.fillWidth: true
                                visible: value.field !== "ADR"
                                text: value.value
                                inputMethodHints: value.field === "TEL" ? Qt.ImhDialableCharactersOnly : (value.field === "EMAIL" ? Qt.ImhEmailCharactersOnly : Qt.ImhNone)
                                onTextEdited: editor.setValue(value.index, text)
                            }

                            Column {
                                Layout.fillWidth: true
                                visible: value.field === "ADR"
                                spacing: 4

                                Repeater {
                                    // Street, city, postal code, country.
                                    model: [{ part: 2, name: qsTr("Street") }, { part: 3, name: qsTr("City") },
                                            { part: 5, name: qsTr("Postal code") }, { part: 6, name: qsTr("Country") }]

                                    TextField {
                                        required property var modelData

                                        objectName: "addressField"
                                        // Without a parent while the row goes.
                                        width: parent ? parent.width : 0
                                        placeholderText: modelData.name
                                        text: value.parts.length > modelData.part ? value.parts[modelData.part] : ""
                                        onTextEdited: editor.setPart(value.index, modelData.part, text)
                                    }
                                }
                            }

                            Button {
                                objectName: "removeValueButton"
                                text: qsTr("Remove")
                                onClicked: editor.removeValue(value.index)
                            }
                        }
                    }
                }

                Flow {
                    width: parent.width
                    spacing: 6

                    Button {
                        objectName: "addPhoneButton"
                        text: qsTr("Add phone")
                        onClicked: editor.addValue("TEL", "", ["cell"])
                    }

                    Button {
                        objectName: "addEmailButton"
                        text: qsTr("Add e-mail")
                        onClicked: editor.addValue("EMAIL", "", [])
                    }

                    Button {
                        objectName: "addAddressButton"
                        text: qsTr("Add address")
                        onClicked: editor.addValue("ADR", "", ["home"])
                    }

                    Button {
                        objectName: "addWebSiteButton"
                        text: qsTr("Add web site")
                        onClicked: editor.addValue("URL", "", [])
                    }
                }

                Label {
                    text: qsTr("Birthday (YYYY-MM-DD)")
                }

                TextField {
                    id: birthdayField

                    objectName: "birthdayField"
                    width: parent.width
                    text: editor.birthday
                    placeholderText: "1815-12-10"
                    onTextEdited: editor.birthday = text
                }

                Label {
                    text: qsTr("Organization")
                }

                TextField {
                    id: organizationField

                    objectName: "organizationField"
                    width: parent.width
                    text: editor.organization
                    onTextEdited: editor.organization = text
                }

                Label {
                    text: qsTr("Title")
                }

                TextField {
                    id: titleField

                    objectName: "titleField"
                    width: parent.width
                    text: editor.title
                    onTextEdited: editor.title = text
                }

                Label {
                    text: qsTr("Note")
                }

                TextArea {
                    id: noteField

                    objectName: "noteField"
                    width: parent.width
                    // A box like the fields': the style draws none for a text area.
                    background: Rectangle {
                        color: page.palette.base
                        border.color: page.palette.mid
                        radius: 2
                    }
                    text: editor.note
                    wrapMode: TextEdit.Wrap
                    onTextChanged: {
                        if (activeFocus) {
                            editor.note = text;
                        }
                    }
                }

                Label {
                    text: editor.hasPhoto ? qsTr("Photo (a picture file replaces it)") : qsTr("Photo: a picture file")
                }

                RowLayout {
                    width: parent.width

                    TextField {
                        id: photoFile

                        objectName: "photoField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("/home/me/Pictures/portrait.jpg")
                        Keys.onReturnPressed: page.usePhoto()
                    }

                    Button {
                        objectName: "usePhotoButton"
                        text: qsTr("Use")
                        enabled: photoFile.text.length > 0
                        onClicked: page.usePhoto()
                    }

                    Button {
                        objectName: "removePhotoButton"
                        visible: editor.hasPhoto
                        text: qsTr("Remove")
                        onClicked: editor.removePhoto()
                    }
                }
            }
        }
    }
}
