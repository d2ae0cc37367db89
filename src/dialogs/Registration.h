#pragma once

// Registers the program and the album extension with the desktop. Stand-in: the desktop
// registration is not built yet, so this does nothing.
void fnRegisterProgID();

// Offers the file associations (shown once, at the first start without a file).
// Stand-in: the association dialog is not built yet, so nothing is shown.
void showFileAssociationOffer();
