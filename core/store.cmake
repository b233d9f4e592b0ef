# The person store: the persons database and the data source registry.
list(APPEND core_HEADERS
    personmanager.h
    merging.h
    personpluginmanager.h)
list(APPEND core_SOURCES
    personmanager.cpp
    personmanager_p.h
    merging.cpp
    personpluginmanager.cpp)
