import QtQuick
import QtTest
import org.xol.people 1.0

TestCase {
    id: test

    name: "Elements"
    when: windowShown
    // Test cases are hidden by default; the avatar must be drawn to be grabbed.
    visible: true
    width: 200
    height: 200

    PersonData {
        id: ada
    }

    SignalSpy {
        id: photoChanges
        target: ada
        signalName: "photoImageProviderUriChanged"
    }

    Image {
        id: photo

        width: 48
        height: 48
        source: ada.photoImageProviderUri
        sourceSize: Qt.size(48, 48)
        cache: false
    }

    PersonActions {
        id: actions
        personUri: ada.personUri
    }

    Repeater {
        id: rows

        model: actions
        delegate: Item {
            required property string display
            required property var actionType
            property string text: display
        }
    }

    function initTestCase() {
        fixture.setContact("memory:/ada", "Ada", "#ff0000")
        fixture.setContact("memory:/plain", "Plain", "")
        ada.personUri = "memory:/ada"
    }

    function test_enumeration() {
        compare(ActionType.TextChatAction, 0)
        compare(ActionType.SendFileAction, 4)
        compare(ActionType.OtherAction, 100)
    }

    function test_avatarScaledToTheSourceSize() {
        tryCompare(photo, "status", Image.Ready)
        // 120 x 80 asked for at 48 x 48: exactly that, aspect ratio ignored.
        compare(photo.implicitWidth, 48)
        compare(photo.implicitHeight, 48)
        compare(ada.person.name, "Ada")
    }

    function test_avatarFollowsThePicture() {
        tryCompare(photo, "status", Image.Ready)
        tryVerify(() => Qt.colorEqual(grabImage(photo).pixel(24, 24), "#ff0000"))
        const before = photo.source
        const changes = photoChanges.count
        fixture.setContact("memory:/ada", "Ada", "#0000ff")
        compare(photoChanges.count, changes + 1)
        verify(photo.source !== before)
        tryCompare(photo, "status", Image.Ready)
        tryVerify(() => Qt.colorEqual(grabImage(photo).pixel(24, 24), "#0000ff"))
        compare(ada.person.name, "Ada")
    }

    function test_noPictureNoImage() {
        ignoreWarning(/Failed to get image from provider/)
        const plain = createTemporaryQmlObject("import QtQuick; import org.xol.people 1.0;"
            + "Image { property PersonData data: PersonData { personUri: 'memory:/plain' }"
            + " source: data.photoImageProviderUri; sourceSize: Qt.size(16, 16) }", test)
        tryCompare(plain, "status", Image.Error)
    }

    function test_actions() {
        compare(actions.count, 3)
        compare(rows.count, 3)
        compare(rows.itemAt(0).actionType, ActionType.TextChatAction)
        compare(rows.itemAt(1).actionType, ActionType.SendEmailAction)
        compare(rows.itemAt(2).actionType, ActionType.OtherAction)
        ignoreWarning("no action in row 3 . Actions available: 3")
        actions.triggerAction(actions.count)
    }

    function test_personActionsSignals() {
        const model = createTemporaryQmlObject("import org.xol.people 1.0; PersonActions {}", test)
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'personChanged' }", test)
        spy.target = model
        compare(model.count, 0)
        model.personUri = "memory:/ada"
        model.personUri = "memory:/ada"
        compare(spy.count, 1)
        compare(model.count, 3)
        model.personUri = ""
        compare(spy.count, 2)
        compare(model.count, 0)
        model.personUri = "memory:/plain"
        compare(spy.count, 3)
        compare(model.count, 3)
    }

    PersonsSortFilterProxyModel {
        id: proxy

        property int requiredCount: requiredProperties.length
        sourceModel: PersonsModel {}
    }

    function test_requiredPropertiesNotifies() {
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: 'requiredPropertiesChanged' }", test)
        spy.target = proxy
        proxy.requiredProperties = ["email", "phoneNumber"]
        compare(proxy.requiredCount, 2)
        proxy.requiredProperties = ["email", "phoneNumber"]
        compare(spy.count, 1)
        proxy.requiredProperties = []
        compare(proxy.requiredCount, 0)
        compare(spy.count, 2)
    }

    function test_singleton() {
        verify(!PersonPluginManager.deleteContact("nobody:/x"))
    }
}
