# Person data: the object that follows one person, and the sort/filter proxy.
list(APPEND core_HEADERS
    persondata.h
    personssortfilterproxymodel.h
)
list(APPEND core_SOURCES
    persondata.cpp
    persondata_p.h
    personssortfilterproxymodel.cpp
)
