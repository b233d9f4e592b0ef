/*
 * Gives field factories their shared base, with an ordering weight of 100 for those that do not
 * override it.
 */
#include "abstractfieldwidgetfactory.h"

using namespace Sorevan;

AbstractFieldWidgetFactory::AbstractFieldWidgetFactory(QObject *parent)
    : QObject(parent)
{
}

AbstractFieldWidgetFactory::~AbstractFieldWidgetFactory() = default;

int AbstractFieldWidgetFactory::fieldWeight() const
{
    return 100;
}
