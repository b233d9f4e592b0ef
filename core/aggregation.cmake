# Person aggregation: meta contacts, the persons model and its roles, the
# presence mapping and the placeholder photo resource.
list(APPEND core_HEADERS
    personsmodel.h
    presence.h
)
list(APPEND core_SOURCES
    metacontact.cpp
    metacontact_p.h
    personrows.cpp
    personrows_p.h
    personsmodel.cpp
    personsmodel_p.h
    presence.cpp
)
list(APPEND core_RESOURCES
    resources/lx6people_resources.qrc
)
