// A factory that registers no class, so every create() yields null.
#include <vypluginfactory.h>

VY_PLUGIN_FACTORY_WITH_JSON(NullFactory, "nullfactory.json", )

#include "nullfactory.moc"
