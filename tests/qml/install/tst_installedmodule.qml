import QtQuick
import QtTest
import org.xol.people 1.0

TestCase {
    name: "InstalledModule"
    when: windowShown
    visible: true

    PersonsModel {
        id: persons
    }

    PersonData {
        id: person
    }

    Image {
        id: photo

        sourceSize.width: 24
        sourceSize.height: 24
        cache: false
    }

    function test_installedModule() {
        compare(ActionType.OtherAction, 100)
        tryCompare(persons, "isInitialized", true, 10000)
        compare(persons.rowCount(), 1)
        // 256: the person URI role.
        person.personUri = persons.get(0, 256)
        compare(person.person.name, "Ada Installed")
        photo.source = person.photoImageProviderUri
        tryCompare(photo, "status", Image.Ready)
        compare(photo.implicitWidth, 24)
        verify(!PersonPluginManager.addContact({}))
    }
}
