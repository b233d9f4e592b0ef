/*
 * Shows a person as a fixed header above a form that is thrown away and rebuilt on every change.
 * The constructor sets up the header, an empty field area and the list of factories, built-in ones
 * first and plugins after them. setPerson() moves the change connection to the new person and
 * calls reload(), which is also the slot for later changes. reload() swaps in a fresh field area,
 * fills the header and asks each factory in turn for a widget.
 */
#include "persondetailsview.h"
#include "persondetailsview_p.h"

#include "abstractfieldwidgetfactory.h"
#include "corefieldsplugin_p.h"
#include "emailfieldsplugin_p.h"
#include "widgets_debug.h"

#include <persondata.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

using namespace Sorevan;

namespace
{
constexpr int AvatarSize = 96;
constexpr int PresenceIconSize = 32;

// The instances are created without a parent; the caller takes them over, and the view's
// destructor deletes them.
QList<AbstractFieldWidgetFactory *> loadFieldPlugins()
{
    QList<AbstractFieldWidgetFactory *> factories;
    const QList<VyPluginMetaData> plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/widgets"));
    for (const VyPluginMetaData &data : plugins) {
        const auto result = VyPluginFactory::instantiatePlugin<AbstractFieldWidgetFactory>(data);
        if (result.plugin) {
            factories << result.plugin;
        } else {
            // Left out; the other fields still show.
            qCWarning(LX_PEOPLE_WIDGETS) << "skipping field plugin" << data.fileName() << result.errorText;
        }
    }
    return factories;
}
}

PersonDetailsView::PersonDetailsView(QWidget *parent)
    : QWidget(parent)
    , d(new PersonDetailsViewPrivate)
{
    auto *layout = new QVBoxLayout(this);
    d->fieldArea = new QWidget(this);

    auto *headerWidget = new QWidget;
    d->header.setupUi(headerWidget);
    layout->addWidget(headerWidget);
    layout->addWidget(d->fieldArea);
    // Takes up the spare height, so that header and fields stay at the top.
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));

    // Rows appear in the order of this list; fieldWeight() is not consulted.
    d->factories << new CoreFieldsPlugin(QStringLiteral("name"));
    d->factories << new CoreFieldsPlugin(QStringLiteral("all-email"));
    d->factories << new EmailFieldsPlugin;
    d->factories << loadFieldPlugins();
}

PersonDetailsView::~PersonDetailsView()
{
    qDeleteAll(d->factories);
}

void PersonDetailsView::setPerson(PersonData *person)
{
    if (d->person) {
        // Without this, a person shown earlier would go on triggering rebuilds, and setting the
        // same person twice would rebuild twice per change.
        disconnect(d->person, &PersonData::dataChanged, this, &PersonDetailsView::reload);
    }
    d->person = person;
    if (person) {
        connect(person, &PersonData::dataChanged, this, &PersonDetailsView::reload);
    }
    reload();
}

void PersonDetailsView::reload()
{
    auto *viewLayout = qobject_cast<QVBoxLayout *>(layout());
    Q_ASSERT(viewLayout);
    // The layout holds header, field area and spacer, so this is 1; inserting the new area at the
    // same index keeps it between the other two.
    const int at = viewLayout->indexOf(d->fieldArea);
    Q_ASSERT(at >= 0);
    viewLayout->removeWidget(d->fieldArea);
    // Hidden now, gone later: a rebuild may run inside a handler of the old fields.
    d->fieldArea->hide();
    d->fieldArea->deleteLater();
    d->fieldArea = new QWidget(this);
    viewLayout->insertWidget(at, d->fieldArea);

    auto *form = new QFormLayout(d->fieldArea);
    form->setSpacing(4);

    PersonData *person = d->person;
    if (!person) {
        d->header.avatarPixmapLabel->setPixmap(QPixmap());
        d->header.presencePixmapLabel->setPixmap(QPixmap());
        d->header.nameLabel->clear();
        // The new field area stays empty, which clears the fields of the previous person.
        return;
    }

    // The proportions are kept: a 200 x 100 photo becomes 96 x 48.
    d->header.avatarPixmapLabel->setPixmap(person->photo().scaled(AvatarSize, AvatarSize, Qt::KeepAspectRatio, Qt::FastTransformation));
    d->header.presencePixmapLabel->setPixmap(QIcon::fromTheme(person->presenceIconName()).pixmap(PresenceIconSize, PresenceIconSize));
    d->header.nameLabel->setText(person->name());

    const QString personUri = person->personUri();
    for (const AbstractFieldWidgetFactory *factory : std::as_const(d->factories)) {
        const QString label = factory->fieldLabel() + QLatin1Char(':');
        QWidget *widget = nullptr;
        {
            // Each factory gets its own PersonData, which is gone after this block, so a widget
            // must not keep a reference to it.
            const PersonData current(personUri);
            widget = factory->createFieldWidget(current, this);
        }
        if (!widget) {
            continue;
        }
        QFont font = widget->font();
        // A font set on a container also reaches its child labels, so the listed e-mail addresses
        // turn bold too.
        font.setWeight(QFont::Bold);
        widget->setFont(font);
        // addRow() moves both widgets into the field area, so they are deleted with it on the next
        // rebuild.
        form->addRow(new QLabel(label, this), widget);
    }
}
