// The two texts of the viewer's error boxes that belong to whoever ships the program.
#pragma once

#include <string>

// The telephone number that the start-up error box asks the user to call; $ORVELANTO_CONTACT_PHONE,
// default a plain placeholder.
std::string contact_phone();
