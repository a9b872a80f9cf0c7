// Settings read from the environment, each with a plain default.
#include <cstdlib>
#include <string>

#include "viewer/settings.h"

namespace {

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string application_title() { return setting("ORVELANTO_APPLICATION_TITLE", "Orvelanto"); }

std::string contact_phone() { return setting("ORVELANTO_CONTACT_PHONE", "0000 000 00 00"); }
