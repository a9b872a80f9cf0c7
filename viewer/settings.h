// The texts of the program's boxes that belong to whoever ships it, read from the environment.
#pragma once

#include <string>

// The program's own title (message-box titles); $ORVELANTO_APPLICATION_TITLE, default "Orvelanto".
std::string application_title();

// The telephone number that the start-up error box asks the user to call; $ORVELANTO_CONTACT_PHONE,
// default a plain placeholder.
std::string contact_phone();
