#include "abstractcardcontact.h"

using namespace Sorevan;

AbstractCardContact::AbstractCardContact() = default;
AbstractCardContact::~AbstractCardContact() = default;
