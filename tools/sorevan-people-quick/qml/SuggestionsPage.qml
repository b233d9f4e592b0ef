pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// The review lane: pairs of persons that look like one human being, with
// what speaks for it, to merge or to keep apart.
Pane {
    id: page

    required property DuplicateSuggestions suggestions
    property bool showBack: false

    signal back

    // The page's first control; Tab goes on to each suggestion's buttons.
    function focusFirstControl() {
        refresh.forceActiveFocus(Qt.TabFocusReason);
    }

    objectName: "suggestionsPage"
    focusPolicy: Qt.ClickFocus
    Keys.onEscapePressed: page.back()

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ToolButton {
                objectName: "suggestionsBack"
                // Text as well: not every platform has the icon.
                text: qsTr("‹ Back")
                Accessible.name: qsTr("Back")
                onClicked: page.back()
            }

            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: qsTr("Suggestions")
                font.pixelSize: 20
                elide: Text.ElideRight
            }

            BusyIndicator {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                running: page.suggestions.running
                visible: running
            }

            Button {
                id: refresh

                objectName: "refreshSuggestions"
                text: qsTr("Search again")
                enabled: !page.suggestions.running
                onClicked: page.suggestions.refresh()
            }
        }

        Label {
            objectName: "suggestionsError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: page.suggestions.lastError
            color: "#c62828"
            wrapMode: Text.WordWrap
        }

        ListView {
            id: lane

            objectName: "suggestionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: page.suggestions
            ScrollBar.vertical: ScrollBar {}

            delegate: Frame {
                id: card

                required property int index
                required property string firstName
                required property string secondName
                required property string firstPersonUri
                required property string secondPersonUri
                required property bool strong
                required property string strengthText
                required property var evidence

                objectName: "suggestion"
                width: ListView.view.width - 12
                // Tab goes to the buttons inside.
                focusPolicy: Qt.NoFocus

                ColumnLayout {
                    width: parent.width
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Label {
                            objectName: "suggestionNames"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: qsTr("%1 and %2").arg(card.firstName).arg(card.secondName)
                            font.bold: true
                            elide: Text.ElideRight
                        }

                        Label {
                            objectName: "suggestionStrength"
                            text: card.strengthText
                            padding: 2
                            leftPadding: 6
                            rightPadding: 6
                            color: "white"
                            background: Rectangle {
                                radius: 3
                                color: card.strong ? "#2e7d32" : "#ef6c00"
                            }
                        }
                    }

                    Repeater {
                        model: card.evidence

                        Label {
                            required property string modelData

                            Layout.fillWidth: true
                            text: modelData
                            elide: Text.ElideRight
                            opacity: 0.85
                        }
                    }

                    RowLayout {
                        spacing: 8

                        Button {
                            id: merge

                            objectName: "mergeButton"
                            text: qsTr("Merge")
                            highlighted: card.strong
                            onClicked: page.suggestions.merge(card.index)
                        }

                        Button {
                            objectName: "separateButton"
                            text: qsTr("Not the same person")
                            onClicked: page.suggestions.separate(card.index)
                        }
                    }
                }
            }

            Label {
                objectName: "noSuggestions"
                anchors.centerIn: parent
                width: parent.width - 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: lane.count === 0
                opacity: 0.7
                text: page.suggestions.running ? qsTr("Looking for people who may be one person…") : qsTr("No suggestions: nobody looks like anyone else.")
            }
        }
    }
}
