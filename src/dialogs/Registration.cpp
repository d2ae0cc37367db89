#include "dialogs/Registration.h"

void fnRegisterProgID() {}

void showFileAssociationOffer() {}
